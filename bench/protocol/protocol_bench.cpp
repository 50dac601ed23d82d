// Speed of the shared core. The per-block cost of gathering and dispatching
// must stay far below one frame's time on the wire (about 40 ms at 9,600
// baud); the aim is under 1 µs per block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "protocol/link_core.h"

namespace {

using namespace gloss;

std::vector<std::uint8_t> fullV7Image() {
    const auto g = *geometryFor("V7", {});
    std::vector<std::uint8_t> image(g.imageSize, 0);
    for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
        image[g.standardOffset(s)] = 1;
        for (std::uint32_t m = 0; m < g.recordSlots; ++m) image[g.recordOffset(s, m)] = 1;
    }
    return image;
}

void BM_BuildListFullV7(benchmark::State& state) {
    const auto g = *geometryFor("V7", {});
    const auto pristine = fullV7Image();
    StandardList list;
    for (auto _ : state) {
        std::vector<std::uint8_t> image = pristine;
        list.buildFromImage(image, g, ListBuildOptions{true, kKindDefault});
        benchmark::DoNotOptimize(list.count());
    }
    state.counters["records"] = double(g.standardSlots * g.recordSlots);
}
BENCHMARK(BM_BuildListFullV7)->Unit(benchmark::kMillisecond);

void BM_BuildListEmptyV7(benchmark::State& state) {
    const auto g = *geometryFor("V7", {});
    std::vector<std::uint8_t> image(g.imageSize, 0);
    StandardList list;
    for (auto _ : state) {
        list.buildFromImage(image, g, ListBuildOptions{});
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_BuildListEmptyV7)->Unit(benchmark::kMicrosecond);

// The instrument side of a read, answering the last request at once.
struct LoopbackTransport : LinkTransport {
    InstrumentFrame lastRequest;
    void writeFrame(const InstrumentFrame& frame) override { lastRequest = frame; }
    void armAnswerTimeout() override {}
    void stopAnswerTimeout() override {}
};

void BM_GatherAndDispatchV7Read(benchmark::State& state) {
    LoopbackTransport transport;
    LinkListener listener;
    LinkCore core(LinkPolicy::lumetra(), transport, listener);
    Payload version{};
    std::memcpy(version.data(), "V7", 2);
    core.feed(buildFrame(CMD_QUERY, QUERY_VERSION, version).bytes);
    // Precomputed answers, delivered in two pieces each as a serial port would.
    std::vector<InstrumentFrame> answers(12800);
    for (std::uint32_t k = 0; k < answers.size(); ++k)
        answers[k] = buildFrame(CMD_READ_BLOCK, std::uint16_t(k));
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        core.startMemoryRead();
        while (core.isReading()) {
            const auto& a = answers[transport.lastRequest.argument()];
            core.feed(std::span(a.bytes).first(10));
            core.feed(std::span(a.bytes).subspan(10));
            ++blocks;
        }
    }
    state.counters["per_block"] =
        benchmark::Counter(double(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GatherAndDispatchV7Read)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
