#pragma once
// Where Lumetra and Nivora treat the same frames differently. There is one
// link engine; each deliverable passes its policy value.
#include <cstddef>
#include <cstdint>

#include "frame.h"
#include "memory_read_plan.h"

namespace gloss {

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
                      5'000'000,
                      MemoryReadOrder::FlaggedSlotsOnly};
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
                      MemoryReadOrder::EveryBlock};
}

}  // namespace gloss
