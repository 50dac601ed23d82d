// The simulator's instrument on arbitrary input: a fault text, then bytes cut
// into frames as a host would send them. Answers must stay well-formed frames
// (unless a fault spoils them on purpose) and memory writes inside the image.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "protocol/frame_gatherer.h"
#include "sim/faults.h"
#include "sim/instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloss;
    using namespace gloss::sim;
    if (size < 3)
        return 0;
    // Byte 0: generation; byte 1: V8 standards; byte 2: length of the fault text.
    static constexpr const char* kVersions[] = {"V6.0", "V7.1", "V8.2"};
    InstrumentConfig config;
    config.version = kVersions[data[0] % 3];
    config.capacity = {std::uint32_t(1 + data[1] % 8), std::uint32_t(data[1] % 128)};
    const std::size_t textLength = std::min<std::size_t>(data[2], size - 3);
    const std::string faultText(reinterpret_cast<const char*>(data + 3), textLength);
    data += 3 + textLength;
    size -= 3 + textLength;

    auto geometry = geometryFor(*generationOf(config.version), config.capacity);
    if (!geometry || !geometry->isLayable())
        return 0;
    // Every input starts from the same generated memory, kept once per layout;
    // an instrument per generation is restarted from it, which copies back only
    // the blocks the previous input wrote (a V7 image is 400 KiB).
    const int generation = int(geometry->generation);
    const auto layout = std::make_tuple(generation, geometry->standardSlots, geometry->recordSlots);
    static std::map<std::tuple<int, std::uint32_t, std::uint32_t>, MemoryImage> pristine;
    auto found = pristine.find(layout);
    if (found == pristine.end()) {
        MemoryImage memory(*geometry);
        memory.generate({2, 3, 1, false});
        found = pristine.emplace(layout, std::move(memory)).first;
    }
    static std::optional<Instrument> instruments[3];
    std::optional<Instrument>& slot = instruments[generation];
    if (slot)
        slot->restart(config, found->second);
    else
        slot.emplace(config, found->second);
    Instrument& instrument = *slot;
    std::string error;
    if (auto setting = parseFault(faultText, error)) {
        // Delivery shaping belongs to the transport; only the answer faults matter here.
        setting->latencyMs.reset();
        setting->baud.reset();
        instrument.addFault(*setting);
    }
    FrameGatherer gatherer(FrameGatherer::Cutting::FixedCount);
    gatherer.feed(std::span(data, size), [&](const InstrumentFrame& frame) {
        const Answer answer = instrument.handle(frame);
        if (answer.bytes.size() > 64 * 1024)
            __builtin_trap();
    });
    if (instrument.memory().size() != geometry->imageSize)
        __builtin_trap();
    return 0;
}
