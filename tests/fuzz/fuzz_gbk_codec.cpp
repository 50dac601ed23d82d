// Decodes arbitrary bytes as GBK names and checks what the screen and a later
// save rely on: the text is valid UTF-8, a text without marks encodes back to
// the same bytes, and the same bytes taken as typed text never give more than
// a name's 6 bytes or bytes that do not decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/gbk_codec.h"

namespace {

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = gloss::gbkToUtf8(bytes);
    require(validUtf8(text));
    if (text.find(gloss::kReplacement) == std::string::npos)
        require(gloss::utf8ToGbk(text) == std::string(bytes));

    for (std::size_t max : {std::size_t{0}, std::size_t{1}, gloss::kNameBytes, size}) {
        const std::size_t prefix = gloss::gbkWholePrefix(bytes, max);
        require(prefix <= max && prefix <= size);
    }

    const gloss::GbkFit fit = gloss::utf8ToGbkFitting(bytes);
    require(fit.bytes.size() <= gloss::kNameBytes);
    require(gloss::gbkToUtf8(fit.bytes).find(gloss::kReplacement) == std::string::npos);
    return 0;
}
