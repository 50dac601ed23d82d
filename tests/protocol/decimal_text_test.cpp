// Typed and stored decimals read the same whatever the process locale.
#include "protocol/decimal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LeadingDecimal, ReadsTheNumberAtTheStartLikeAtofInTheCLocale) {
    struct Case {
        std::string text;
        double want;
    };
    // As the rows show, a comma ends the number ("51,26" gives 51), an exponent without digits is
    // left out ("7e" gives 7), and "inf", "nan", hexadecimal, an overflowing "1e999" and a sign
    // without digits all give 0.
    const std::vector<Case> cases = {
        {"51.26", 51.26}, {"  -0.57x", -0.57}, {"+12.", 12.0}, {".5", 0.5},    {"-.25", -0.25},
        {"1e2", 100.0},   {"2.5E-1GU", 0.25},  {"7e", 7.0},    {"\t3\n", 3.0}, {"51,26", 51.0},
        {"", 0.0},        {"-", 0.0},          {".", 0.0},     {"+-1", 0.0},   {"abc", 0.0},
        {"inf", 0.0},     {"nan", 0.0},        {"1e999", 0.0}, {"0x10", 0.0},  {"- 1", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(gloss::leadingDecimal(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
