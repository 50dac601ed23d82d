/*
 * Converts between GBK bytes and UTF-8 with iconv, writing a replacement where input does not
 * convert rather than failing. Converter holds one descriptor for one call, and gbkFromUtf8 feeds
 * it one character at a time so that its byte limit falls between characters.
 */
#include "gbk_text.h"

#include <iconv.h>

#include <cerrno>

#include "biff_bytes.h"

namespace gloss::xls {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }

    // Converts in; on a byte that cannot be converted appends replacement and
    // goes on after that byte.
    std::string run(std::string_view in, std::string_view replacement) {
        std::string out;
        auto* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char buffer[256];
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, std::size_t(dst - buffer));
            // E2BIG only means the buffer is full, and the loop goes on. Any other failure costs
            // one input byte and one replacement, and then the conversion state is reset.
            if (r == std::size_t(-1) && errno != E2BIG) {
                out += replacement;
                ++src;
                --left;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string utf8FromGbk(std::string_view gbk) {
    Converter c("UTF-8", "GBK");
    return c.ok() ? c.run(gbk, "\xEF\xBF\xBD") : std::string();
}

std::string gbkFromUtf8(std::string_view utf8, std::size_t maxBytes) {
    Converter c("GBK", "UTF-8");
    if (!c.ok())
        return {};
    // Character by character, so the cut never splits one.
    const std::u16string units = utf16FromUtf8(utf8);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::size_t n = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) ? 2 : 1;
        const std::string one = utf8FromUtf16(std::u16string_view(units).substr(i, n));
        i += n - 1;
        std::string converted = c.run(one, "?");
        if (converted.size() > 2)
            converted = "?";  // one replacement per character
        // Stops at the first character that does not fit: with maxBytes 3, "a中b" keeps "a中" and
        // drops 'b'.
        if (out.size() + converted.size() > maxBytes)
            break;
        out += converted;
    }
    return out;
}

}  // namespace gloss::xls
