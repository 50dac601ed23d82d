#include "protocol/decimal_text.h"

#include <charconv>
#include <cmath>

namespace gloss {

double leadingDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // from_chars takes neither a sign nor "inf"/"nan" words here: only a digit
    // or a point may start the number.
    if (at == text.size() || !((text[at] >= '0' && text[at] <= '9') || text[at] == '.'))
        return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

}  // namespace gloss
