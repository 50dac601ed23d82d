#pragma once
// Numbers typed by users and read from workbook cells are written with '.'
// decimals whatever the system's locale; Qt sets the process locale from the
// environment, so atof/strtod would read "51.3" as 51 under a ',' locale.
#include <string_view>

namespace gloss {

// The decimal number at the start of the text (after blanks, with an optional
// sign and exponent) as atof reads it in the "C" locale; 0 when there is none
// or it is not finite.
double leadingDecimal(std::string_view text);

}  // namespace gloss
