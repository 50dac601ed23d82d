#pragma once
// Byte access and the text forms of BIFF8 workbooks: records are read and
// written on plain bytes (little-endian, through protocol/bytes.h), strings are
// UTF-16 inside the file and UTF-8 everywhere else in the suite.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"

namespace gloss::xls {

using Bytes = std::vector<std::uint8_t>;

// The short names the record code reads best with.
inline std::uint16_t u16(const std::uint8_t* p) {
    return readU16le(p);
}
inline std::uint32_t u32(const std::uint8_t* p) {
    return readU32le(p);
}
inline void put16(std::uint8_t* p, std::uint32_t v) {
    writeU16le(p, std::uint16_t(v));
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    writeU32le(p, v);
}

// Appends to a growing byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}
    void u8(std::uint32_t v) { out_.push_back(std::uint8_t(v)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void bytes(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    void bytes(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // One record: type, length and data (the caller keeps data within 8,224 bytes).
    void record(std::uint16_t type, const Bytes& data) {
        u16(type);
        u16(std::uint32_t(data.size()));
        bytes(data);
    }
    std::size_t size() const { return out_.size(); }

private:
    Bytes& out_;
};

// UTF-8 <-> UTF-16. Invalid UTF-8 bytes and lone surrogates become U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

// Whether every unit fits in one byte (the compressed string form).
bool fitsLatin1(std::u16string_view text);

// A number as a spreadsheet shows it in a text cell: integers without a
// point, others with up to 15 significant digits.
std::string numberText(double value);

// The value of an RK number (RkNumber: 30-bit integer or high half of a
// double, optionally divided by 100).
double rkValue(std::uint32_t rk);

}  // namespace gloss::xls
