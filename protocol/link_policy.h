#pragma once
// Where Lumetra and Nivora treat the same frames differently. There is one
// link engine; each deliverable passes its policy value.
#include <cstddef>
#include <cstdint>

#include "protocol/frame.h"
#include "protocol/memory_read_plan.h"

namespace gloss {

// Asking again for an answer lost on the line (a weak Bluetooth link, a USB
// hiccup) instead of waiting for the answer time-out. After a silence of
// `silenceAnswerTimes` times the answer time this link has shown (smoothed,
// or the last one when longer; never less than `minSilenceMs`) the awaited
// request is sent again, at most `maxRepeats` times; when the last repeat
// stays unanswered for one more silence, the link is lost. Only requests the
// meter can take twice are repeated: the queries for version, identification
// and capacity, block reads and upload frames (the meter writes the same slot
// again). A measurement is repeated when `repeatMeasurement` is set, after at
// least `measurementSilenceMs`: the sample is still under the head and the
// reading never arrived, so the meter measuring again gives the one reading
// asked for (a late first answer is dropped as a surplus). A calibration is
// never repeated and waits for the answer time-out. maxRepeats 0: never asked
// again.
struct RerequestPolicy {
    int maxRepeats;
    std::uint32_t minSilenceMs;
    std::uint32_t silenceAnswerTimes;
    std::uint32_t measurementSilenceMs;
    bool repeatMeasurement;

    bool enabled() const { return maxRepeats > 0; }
};

struct LinkPolicy {
    MeasurementLimits measurementLimits;  // Lumetra zeroes odd 20°/85° values
    TenthCut tenthCut;                    // Nivora keeps its hosts' double-precision cut
    bool zeroNanSideAngles;               // Lumetra lists missing 20°/85° as 0.0
    bool kindFollowsVk300;                // Nivora marks items of vk300 instruments
    bool versionPullsIdentification;      // Lumetra's connect sequence
    bool identificationPullsCapacity;     // Lumetra's connect sequence
    bool identificationPullsVersion;      // Nivora asks for the version after each identification
    bool endCallClearsUploadFlag;         // Lumetra's early end also ends the upload-active flag
    int initialRetryBudget;               // before any upload starts (each upload sets 0)
    std::uint64_t maxImageBytes;          // largest memory image the deliverable holds
    std::uint32_t answerTimeoutMs;        // timer 888
    // Nivora's hosts count one progress message per block of the image;
    // Lumetra reads only the blocks its list of standards is built from.
    MemoryReadOrder memoryRead;
    // Lumetra asks again; Nivora's hosts see each lost answer as its time-out
    // (and may ask for a lost block again themselves).
    RerequestPolicy rerequest;

    static constexpr LinkPolicy lumetra();
    static constexpr LinkPolicy nivora();
};

constexpr LinkPolicy LinkPolicy::lumetra() {
    return LinkPolicy{MeasurementLimits::SideAngles,
                      TenthCut::SinglePrecision,
                      true,
                      false,
                      true,
                      true,
                      false,
                      true,
                      0,
                      std::uint64_t(65536) * 32,  // block indexes are 16 bits
                      5'000'000,                  // the outer limit: repeats end a silent link long before
                      MemoryReadOrder::FlaggedSlotsOnly,
                      RerequestPolicy{3, 400, 4, 2'000, true}};
}

constexpr LinkPolicy LinkPolicy::nivora() {
    return LinkPolicy{MeasurementLimits::None,
                      TenthCut::DoublePrecision,
                      false,
                      true,
                      false,
                      false,
                      true,
                      false,
                      10,
                      std::uint64_t(314) * 4096,  // Nivora's fixed image buffer
                      10'000,
                      MemoryReadOrder::EveryBlock,
                      RerequestPolicy{0, 0, 0, 0, false}};
}

}  // namespace gloss
