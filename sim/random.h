#pragma once
// A small seeded generator (SplitMix64) with its own mapping to ranges, so the
// same seed gives the same memory and readings on every platform and library.
#include <cstdint>

namespace gloss::sim {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    double uniform(double low, double high) { return low + (high - low) * double(next() >> 11) * 0x1.0p-53; }
    std::uint32_t below(std::uint32_t bound) { return bound ? std::uint32_t(next() % bound) : 0; }

private:
    std::uint64_t state_;
};

}  // namespace gloss::sim
