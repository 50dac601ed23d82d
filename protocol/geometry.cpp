/*
 * Maps a version string to an instrument generation, and a generation to a memory layout. V6 and
 * V7 layouts are constants. V8 sizes come from the capacity answer, and its upload maximum is
 * capped at kMaxUploadStandards.
 */
#include "protocol/geometry.h"

#include <algorithm>

namespace gloss {

std::optional<Generation> generationOf(std::string_view version) {
    if (version.find("V6") != std::string_view::npos)
        return Generation::V6;
    if (version.find("V7") != std::string_view::npos)
        return Generation::V7;
    if (version.find("V8") != std::string_view::npos)
        return Generation::V8;
    return std::nullopt;
}

std::optional<Geometry> geometryFor(Generation generation, Capacity capacity) {
    switch (generation) {
        case Generation::V6:
            return Geometry{Generation::V6, 29, 1024, 28, 30, 29 * 1024, 29};
        case Generation::V7:
            return Geometry{Generation::V7, 100, 4096, 28, 100, 100 * 4096, 100};
        case Generation::V8:
            // With 300 standards, the image is 300 × 4096 = 1,228,800 bytes and uploads stop at
            // 256; a zero capacity gives a zero-size image.
            return Geometry{Generation::V8,
                            capacity.standards,
                            4096,
                            32,
                            capacity.recordsPerStandard,
                            std::uint64_t(capacity.standards) * 4096,
                            std::min(capacity.standards, kMaxUploadStandards)};
    }
    // Reached only for a Generation value outside the three enumerators.
    return std::nullopt;
}

std::optional<Geometry> geometryFor(std::string_view version, Capacity capacity) {
    auto g = generationOf(version);
    if (!g)
        return std::nullopt;
    return geometryFor(*g, capacity);
}

}  // namespace gloss
