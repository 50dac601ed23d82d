#include "protocol/gbk_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace gloss {
namespace {

// glibc's "GBK" is code page 936 (0x80 is the euro sign).
constexpr const char* kGbk = "GBK";

// One conversion descriptor per direction and thread: opening one costs more
// than converting a name.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void reset() { ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // Converts as much as it can; in and out advance past what was done.
    // Returns 0 when all of in was converted, else the errno that stopped it.
    int convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
        char* src = const_cast<char*>(in);  // iconv's signature; it does not write there
        const std::size_t r = ::iconv(cd_, &src, &inLeft, &out, &outLeft);
        in = src;
        return r == static_cast<std::size_t>(-1) ? errno : 0;
    }

private:
    iconv_t cd_;
};

Converter& decoder() {
    thread_local Converter c("UTF-8", kGbk);
    return c;
}

Converter& encoder() {
    thread_local Converter c(kGbk, "UTF-8");
    return c;
}

bool isLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Length in bytes of the UTF-8 sequence that starts with b (1 for a stray byte).
std::size_t utf8Length(unsigned char b) {
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2)
        return 2;
    return 1;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    std::string result;
    Converter& c = decoder();
    if (!c.ok()) {
        // No GBK tables installed: ASCII still reads, the rest is marked.
        for (unsigned char b : gbk) {
            if (b < 0x80)
                result.push_back(char(b));
            else
                result.append(kReplacement);
        }
        return result;
    }
    c.reset();
    // One GBK byte never gives more than 3 UTF-8 bytes (0x80 is U+20AC; pairs
    // stay in the basic plane; a replacement is 3 bytes for 1 or 2).
    result.resize(gbk.size() * 3);
    const char* in = gbk.data();
    std::size_t inLeft = gbk.size();
    char* out = result.data();
    std::size_t outLeft = result.size();
    while (inLeft > 0) {
        if (c.convert(in, inLeft, out, outLeft) == 0)
            break;
        // An undecodable byte or pair (or a lead byte cut off at the end).
        const auto lead = static_cast<unsigned char>(in[0]);
        const bool pair = isLead(lead) && inLeft >= 2 && static_cast<unsigned char>(in[1]) >= 0x80;
        const std::size_t skip = pair ? 2 : 1;
        for (char r : kReplacement) *out++ = r;
        outLeft -= kReplacement.size();
        in += skip;
        inLeft -= skip;
        c.reset();
    }
    result.resize(result.size() - outLeft);
    return result;
}

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    Converter& c = encoder();
    if (!c.ok())
        return std::nullopt;
    c.reset();
    // GBK is never longer than UTF-8: 1 byte for ASCII, 2 for the rest.
    std::string result(utf8.size(), '\0');
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* out = result.data();
    std::size_t outLeft = result.size();
    if (c.convert(in, inLeft, out, outLeft) != 0)
        return std::nullopt;
    result.resize(result.size() - outLeft);
    return result;
}

GbkFit utf8ToGbkFitting(std::string_view utf8, std::size_t maxBytes) {
    GbkFit fit;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t length =
            std::min(utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        const std::optional<std::string> bytes = utf8ToGbk(utf8.substr(at, length));
        at += length;
        if (!bytes) {
            fit.skipped = true;
            continue;
        }
        if (fit.bytes.size() + bytes->size() > maxBytes) {
            fit.cut = true;
            break;
        }
        fit.bytes += *bytes;
    }
    return fit;
}

std::size_t gbkWholePrefix(std::string_view gbk, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < gbk.size()) {
        const bool pair = isLead(static_cast<unsigned char>(gbk[at])) && at + 1 < gbk.size() &&
                          isTrail(static_cast<unsigned char>(gbk[at + 1]));
        const std::size_t next = at + (pair ? 2 : 1);
        if (next > maxBytes)
            break;
        at = next;
    }
    return at;
}

}  // namespace gloss
