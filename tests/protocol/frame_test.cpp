/*
 * Checks the protocol's request and answer frames, whose byte 0 is the head 0xAA, byte 36 the tail
 * 0xFF and byte 37 the checksum. The tests cover the exact bytes of the fixed requests and the two
 * requests that go out with no checksum and await no answer. They also cover acceptance of a
 * received frame by head and tail alone, the mapping of a new-standard answer to a result, the
 * conversion of a measurement answer's three gloss values under either limit mode, and how payload
 * text is cut.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/bytes.h"
#include "protocol/frame.h"

using namespace gloss;

namespace {

// One fixed request with its expected command byte, the two bytes after it and its checksum.
struct FixedFrameCase {
    const char* name;
    InstrumentFrame frame;
    std::uint8_t cmd, hi, lo;
    std::uint8_t checksum;
};

// The expected checksums agree with the low byte of the sum of bytes 0 to 36; for the version
// query 0xAA + 0x01 + 0x05 + 0xFF = 0x1AF gives 0xAF.
TEST(FrameTest, FixedRequestFramesCarryTheDocumentedChecksums) {
    const FixedFrameCase cases[] = {
        {"version", queryFrame(QUERY_VERSION), 0x01, 0x00, 0x05, 0xAF},
        {"identification", queryFrame(QUERY_IDENTIFY), 0x01, 0x00, 0x02, 0xAC},
        {"capacity", queryFrame(QUERY_CAPACITY), 0x01, 0x00, 0x07, 0xB1},
        {"measure", queryFrame(QUERY_MEASURE), 0x01, 0x00, 0x03, 0xAD},
        {"calibrate", queryFrame(QUERY_CALIBRATE), 0x01, 0x00, 0x04, 0xAE},
        {"block 0", blockReadFrame(0), 0x02, 0x00, 0x00, 0x00},
        {"block 0x0123", blockReadFrame(0x0123), 0x02, 0x01, 0x23, 0x24},
        {"end of standards", uploadEndFrame(CMD_WRITE_STANDARD), 0x04, 0xFF, 0xFF, 0xAB},
        {"end of standards with records", uploadEndFrame(CMD_WRITE_STANDARD_RECORDS), 0x07, 0xFF, 0xFF, 0xAE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& b = c.frame.bytes;
        EXPECT_EQ(b[0], 0xAA);
        EXPECT_EQ(b[1], c.cmd);
        EXPECT_EQ(b[2], c.hi);
        EXPECT_EQ(b[3], c.lo);
        // Only a block read carries READ_MARK in byte 4; every byte between it and the tail is
        // zero.
        EXPECT_EQ(b[4], c.cmd == CMD_READ_BLOCK ? READ_MARK : 0);
        for (std::size_t i = 5; i < 36; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
        EXPECT_EQ(b[36], 0xFF);
        EXPECT_EQ(b[37], c.checksum);
    }
}

TEST(FrameTest, ProbeAndNewStandardFramesGoOutWithoutChecksum) {
    std::array<std::uint8_t, 28> entry{};
    entry[0] = 1;
    entry[1] = 'A';
    EXPECT_EQ(newStandardFrame(entry).bytes[37], 0);
    EXPECT_EQ(probeFrame(7).bytes[37], 0);
    // The probe's argument lands in byte 3.
    EXPECT_EQ(probeFrame(7).bytes[3], 7);
    EXPECT_FALSE(commandAwaitsAnswer(CMD_PROBE_PORT));
    EXPECT_FALSE(commandAwaitsAnswer(CMD_NEW_STANDARD));
    EXPECT_TRUE(commandAwaitsAnswer(CMD_READ_BLOCK));
}

TEST(FrameTest, AcceptanceLooksAtHeadAndTailOnly) {
    InstrumentFrame f = queryFrame(QUERY_MEASURE);
    f.bytes[37] ^= 0x5A;  // wrong checksum
    // A wrong checksum alone does not stop acceptance.
    EXPECT_TRUE(f.isAccepted());
    InstrumentFrame badHead = f;
    badHead.bytes[0] = 0xAB;
    EXPECT_FALSE(badHead.isAccepted());
    InstrumentFrame badTail = f;
    badTail.bytes[36] = 0xFE;
    EXPECT_FALSE(badTail.isAccepted());
}

// Only the exact answers FFFF, 0002 and 0003 report failures; any other pair, such as 0102 or
// FF00, counts as success.
TEST(FrameTest, NewStandardAnswersMapToResults) {
    const struct {
        std::uint8_t hi, lo;
        NewStandardResult result;
    } cases[] = {
        {0xFF, 0xFF, NewStandardResult::MemoryFull},       {0x00, 0x02, NewStandardResult::NameConflict},
        {0x00, 0x03, NewStandardResult::FlashWriteFailed}, {0x00, 0x01, NewStandardResult::Success},
        {0x01, 0x02, NewStandardResult::Success},          {0xFF, 0x00, NewStandardResult::Success},
    };
    for (const auto& c : cases) {
        InstrumentFrame answer = buildFrame(CMD_NEW_STANDARD, std::uint16_t(c.hi << 8 | c.lo));
        EXPECT_EQ(newStandardResultOf(answer), c.result) << int(c.hi) << " " << int(c.lo);
    }
}

// The three values go in little-endian at payload offsets 0, 4 and 8, in the order 20°, 60°, 85°.
InstrumentFrame measurementAnswer(float a, float b, float c) {
    Payload p{};
    writeF32le(p.data(), a);
    writeF32le(p.data() + 4, b);
    writeF32le(p.data() + 8, c);
    return buildFrame(CMD_QUERY, QUERY_MEASURE, p);
}

TEST(FrameTest, MeasurementConversionPerDeliverable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Reading sent;
        Reading lumetra;
        Reading nivora;
    } cases[] = {
        {"limits", {250.0f, 1234.5f, -3.0f}, {0.0f, 1234.5f, 0.0f}, {250.0f, 1234.5f, -3.0f}},
        {"truncation", {12.38f, 250.0f, -0.57f}, {12.3f, 250.0f, -0.5f}, {12.3f, 250.0f, -0.5f}},
        {"limit edges", {199.99f, 0.0f, -1.0f}, {199.9f, 0.0f, -1.0f}, {199.9f, 0.0f, -1.0f}},
        {"just below -1", {-1.05f, 5.0f, -1.1f}, {-1.0f, 5.0f, 0.0f}, {-1.0f, 5.0f, -1.1f}},
        {"beyond int32 after x10", {3e9f, 3e9f, -3e9f}, {0.0f, 3e9f, 0.0f}, {3e9f, 3e9f, -3e9f}},
        {"infinities", {inf, -inf, inf}, {0.0f, -inf, 0.0f}, {inf, -inf, inf}},
    };
    // Both modes cut to one decimal toward zero (12.38 becomes 12.3, -0.57 becomes -0.5), while
    // values whose tenfold exceeds int32, and infinities, pass unchanged. SideAngles also zeroes
    // 20° and 85° readings outside their span: 250 and 3e9 at 20°, -3 and -1.1 at 85°. Meanwhile
    // 199.99 and -1.0 survive as 199.9 and -1.0, and the 60° value is kept in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = measurementAnswer(c.sent.gloss20, c.sent.gloss60, c.sent.gloss85);
        EXPECT_EQ(convertMeasurement(frame, MeasurementLimits::SideAngles), c.lumetra);
        EXPECT_EQ(convertMeasurement(frame, MeasurementLimits::None), c.nivora);
    }

    // Single-angle instruments send NaN for 20° and 85°: Lumetra shows 0.0,
    // Nivora hands the NaN on; a NaN 60° stays NaN in both.
    const auto nanFrame = measurementAnswer(nan, nan, nan);
    const Reading l = convertMeasurement(nanFrame, MeasurementLimits::SideAngles);
    EXPECT_EQ(l.gloss20, 0.0f);
    EXPECT_EQ(l.gloss85, 0.0f);
    EXPECT_TRUE(std::isnan(l.gloss60));
    const Reading n = convertMeasurement(nanFrame, MeasurementLimits::None);
    EXPECT_TRUE(std::isnan(n.gloss20) && std::isnan(n.gloss60) && std::isnan(n.gloss85));
}

TEST(FrameTest, PayloadTextStopsAtNulOrField) {
    const std::uint8_t full[4] = {'V', '8', '.', '1'};
    EXPECT_EQ(payloadText(full, 4), "V8.1");
    // Text ends at the first NUL, so the "x" after it is dropped; without a NUL all four bytes are
    // read.
    const std::uint8_t shortText[4] = {'T', 'R', 0, 'x'};
    EXPECT_EQ(payloadText(shortText, 4), "TR");
}

}  // namespace
