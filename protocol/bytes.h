/*
 * Reads and writes 16-bit and 32-bit integers and 32-bit floats at a byte pointer in a fixed byte
 * order, whatever the host's order is.
 */
#pragma once
// Explicit little/big-endian access to raw instrument bytes. Entries are never
// cast to structs: their layout is the instrument's, not the compiler's.
#include <bit>
#include <cstdint>
#include <cstring>

namespace gloss {

// Example: the bytes 01 02 03 04 read as 0x04030201; readU32be reads them as 0x01020304.
inline std::uint32_t readU32le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint32_t readU32be(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
inline void writeU32le(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void writeU32be(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
// bit_cast reuses the integer's 32 bits unchanged as the float's bit pattern; no numeric
// conversion happens.
inline float readF32le(const std::uint8_t* p) {
    return std::bit_cast<float>(readU32le(p));
}
inline void writeF32le(std::uint8_t* p, float v) {
    writeU32le(p, std::bit_cast<std::uint32_t>(v));
}

// The bytes are promoted to int before shifting, so p[0] << 8 keeps its high bits until the cast
// to 16 bits.
inline std::uint16_t readU16be(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint16_t readU16le(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline void writeU16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace gloss
