/*
 * Converts text between UTF-8 and UTF-16, tests whether UTF-16 text fits the one-byte compressed
 * string form, formats a number as a text cell shows it, and decodes RK numbers. The functions
 * share no state, and none of them depends on another.
 */
#include "export/biff_bytes.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gloss::xls {

// Decodes one sequence per step. A lead byte whose sequence is cut short, has a bad continuation
// byte, is overlong, lies above U+10FFFF or encodes a surrogate yields U+FFFD and consumes only
// that one byte, so the byte after it is tried as a new start. Example: "\xC3\xA9" gives need 2
// and v = 0x03 << 6 | 0x29 = 0xE9.
std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = std::uint8_t(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            const std::size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            std::uint32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            // Checked before the loop reads anything, so a sequence cut off by the end of the text
            // never reads past it.
            bool good = i + need <= text.size();
            for (std::size_t k = 1; good && k < need; ++k) {
                const auto t = std::uint8_t(text[i + k]);
                good = (t & 0xC0) == 0x80;
                v = v << 6 | (t & 0x3F);
            }
            // Rejects overlong forms: "\xC0\x80" decodes to 0, which is below 0x80, so the result
            // is U+FFFD.
            const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
            if (good && v >= least && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = need;
            }
        }
        i += len;
        // Code points above the BMP become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// A high surrogate is joined only with a low surrogate directly after it. Any other surrogate
// becomes U+FFFD and is written as three bytes.
std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | cp >> 6));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | cp >> 12));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | cp >> 18));
            out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Empty text fits.
bool fitsLatin1(std::u16string_view text) {
    for (char16_t c : text) {
        if (c > 0xFF)
            return false;
    }
    return true;
}

std::string numberText(double value) {
    if (std::isnan(value))
        return "#NUM!";
    // to_chars writes '.' whatever the process's locale: a station whose
    // desktop uses ',' decimals must still read 88.4 as 88.4, not 88.
    char buf[40];
    // Whole numbers below 1e15 in magnitude are printed in fixed form with no decimals, so 42.0
    // gives "42". Everything else takes the general form with 15 significant digits, so 88.4 gives
    // "88.4".
    const bool whole = std::fabs(value) < 1e15 && value == std::floor(value);
    const auto written = whole ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0)
                               : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, written.ptr);
}

// When bit 1 is set, the upper 30 bits are a signed integer, which the arithmetic shift recovers.
// Otherwise they become the top of a double's high word, and its low word is zero. Bit 0 divides
// by 100. Example: 101 << 2 | 2 = 0x196 gives 101, and 0x197 gives 1.01.
double rkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 2) {
        value = double(std::int32_t(rk) >> 2);
    } else {
        value = std::bit_cast<double>(std::uint64_t(rk & 0xFFFFFFFCu) << 32);
    }
    return (rk & 1) ? value / 100 : value;
}

}  // namespace gloss::xls
