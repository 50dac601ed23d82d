// Stray bytes on the line cost at most the answer they touch: the gatherer
// finds the next whole frame after them, whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame_gatherer.h"

using namespace gloss;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The seven bytes seen on a bench between two answers of a memory read.
const Bytes kBenchNoise{0x00, 0xAA, 0x13, 0xFF, 0x55, 0xAA, 0x01};

InstrumentFrame versionAnswer() {
    const std::string text = "V7.02";
    return buildFrame(CMD_QUERY, QUERY_VERSION,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Erased memory reads as 0xFF: every window that starts at a head byte inside
// the noise then finds a tail byte where it expects one.
InstrumentFrame erasedBlock() {
    Payload p;
    p.fill(0xFF);
    return buildFrame(CMD_READ_BLOCK, 5000, p);
}
InstrumentFrame measurementAnswer() {
    Payload p{};
    p[0] = 0xAA;  // head bytes inside a payload are no frame starts
    p[9] = 0xAA;
    return buildFrame(CMD_QUERY, QUERY_MEASURE, p);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes bytesOf(const InstrumentFrame& f) {
    return Bytes(f.bytes.begin(), f.bytes.end());
}
Bytes slice(const InstrumentFrame& f, std::size_t from, std::size_t to) {
    return Bytes(f.bytes.begin() + from, f.bytes.begin() + to);
}

// The stream fed whole, byte by byte, and in pieces that end inside frames.
std::vector<InstrumentFrame> gather(const Bytes& stream, std::size_t piece) {
    FrameGatherer gatherer;
    std::vector<InstrumentFrame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t n = std::min(piece, stream.size() - at);
        gatherer.feed(std::span(stream).subspan(at, n),
                      [&](const InstrumentFrame& f) { frames.push_back(f); });
    }
    return frames;
}

}  // namespace

TEST(FrameGathererTest, StrayBytesCostAtMostTheAnswerTheyTouch) {
    const InstrumentFrame version = versionAnswer();
    const InstrumentFrame block = erasedBlock();
    const InstrumentFrame measurement = measurementAnswer();
    InstrumentFrame wrongSum = version;
    wrongSum.bytes[37] ^= 0x01;
    const struct {
        const char* name;
        Bytes stream;
        std::vector<InstrumentFrame> frames;
    } cases[] = {
        {"noise before a frame", cat({kBenchNoise, bytesOf(version)}), {version}},
        {"noise before an erased block",
         cat({kBenchNoise, bytesOf(block), bytesOf(version)}),
         {block, version}},
        {"noise that starts with a head byte, before an erased block",
         cat({Bytes(kBenchNoise.begin() + 1, kBenchNoise.end()), bytesOf(block)}),
         {block}},
        {"noise between two frames",
         cat({bytesOf(version), kBenchNoise, bytesOf(measurement)}),
         {version, measurement}},
        {"noise after the last frame", cat({bytesOf(measurement), kBenchNoise}), {measurement}},
        {"noise inside a frame loses that frame only",
         cat({slice(block, 0, 20), kBenchNoise, slice(block, 20, 38), bytesOf(measurement)}),
         {measurement}},
        {"a frame cut short loses that frame only",
         cat({slice(version, 0, 30), bytesOf(block), bytesOf(measurement)}),
         {block, measurement}},
        {"a wrong checksum loses that frame only", cat({bytesOf(wrongSum), bytesOf(version)}), {version}},
        {"a run of head bytes", cat({Bytes(41, 0xAA), bytesOf(version)}), {version}},
        {"head and tail bytes alternating",
         cat({Bytes{0xAA, 0xFF, 0xAA, 0xFF, 0xFF, 0xAA}, bytesOf(block)}),
         {block}},
        {"one head byte before a frame", cat({Bytes{0xAA}, bytesOf(measurement)}), {measurement}},
        {"nothing but noise", cat({kBenchNoise, Bytes(80, 0xFF), kBenchNoise}), {}},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t(1000), std::size_t(1), std::size_t(10), std::size_t(37)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const auto frames = gather(c.stream, piece);
            ASSERT_EQ(frames.size(), c.frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(frames[i], c.frames[i]) << "frame " << i;
        }
    }
}

TEST(FrameGathererTest, HandlerThatEndsTheDeliveryDropsTheRestEvenAfterNoise) {
    const InstrumentFrame version = versionAnswer();
    const Bytes stream = cat({kBenchNoise, bytesOf(version), bytesOf(version), slice(version, 0, 12)});
    FrameGatherer gatherer;
    int frames = 0;
    gatherer.feed(stream, [&](const InstrumentFrame&) {
        ++frames;
        return false;
    });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(gatherer.pending(), 0u);
}

// The meter's side cuts requests by count: the probe and new-standard
// requests carry no checksum and must still arrive.
TEST(FrameGathererTest, FramesWithoutChecksum) {
    const InstrumentFrame probe = probeFrame(5);
    ASSERT_NE(probe.bytes[37], frameChecksum(probe.bytes));
    FrameGatherer gatherer(FrameGatherer::Cutting::FixedCount);
    std::vector<InstrumentFrame> frames;
    gatherer.feed(probe.bytes, [&](const InstrumentFrame& f) { frames.push_back(f); });
    EXPECT_EQ(frames, std::vector<InstrumentFrame>{probe});

    // Answers to those two may come without a checksum as well; any other
    // answer without its checksum is no frame.
    FrameGatherer answers;
    frames.clear();
    InstrumentFrame measurement = queryFrame(QUERY_MEASURE);
    measurement.bytes[37] = 0;
    const InstrumentFrame newStandard = buildFrame(CMD_NEW_STANDARD, 0x0002);
    for (const auto& f : {probe, measurement, newStandard})
        answers.feed(f.bytes, [&](const InstrumentFrame& got) { frames.push_back(got); });
    EXPECT_EQ(frames, (std::vector<InstrumentFrame>{probe, newStandard}));
}
