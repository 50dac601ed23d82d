#pragma once
// Names of standards and records are double-byte Chinese text: the
// instrument, the test data file, workbooks and the standards library keep
// them as GBK (code page 936) bytes, at most 6 of them. This codec is the one
// place that turns those bytes into text for the screen and typed text back
// into bytes. The record layer itself stays byte-transparent: bytes that do
// not decode are shown as U+FFFD but are never rewritten by decoding.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gloss {

inline constexpr std::size_t kNameBytes = 6;                      // a name field holds 6 bytes and a NUL
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// GBK bytes as UTF-8. Each byte that does not start a known character, and
// each unknown pair of a lead byte (0x81-0xFE) and a byte of 0x80 or more,
// becomes one U+FFFD; an unknown pair whose second byte is ASCII gives U+FFFD
// and leaves the ASCII character standing.
std::string gbkToUtf8(std::string_view gbk);

// UTF-8 text as GBK bytes; nothing when the text is not valid UTF-8 or holds
// a character GBK has no code for.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// The GBK bytes of utf8's leading whole characters that fit in maxBytes.
// Characters GBK has no code for are left out (skipped tells so).
struct GbkFit {
    std::string bytes;
    bool skipped = false;  // a character had no GBK code
    bool cut = false;      // characters were left off at the end
};
GbkFit utf8ToGbkFitting(std::string_view utf8, std::size_t maxBytes = kNameBytes);

// The length of gbk's longest prefix of at most maxBytes that does not end
// inside a double-byte character.
std::size_t gbkWholePrefix(std::string_view gbk, std::size_t maxBytes = kNameBytes);

}  // namespace gloss
