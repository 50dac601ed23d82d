/*
 * Turns a standard and its test records into nine cell texts per row, with two-decimal numbers
 * that do not depend on the locale and "-" where there is no 20° or 85° value for a single-angle
 * model or no difference applies.
 */
#include "export/data_rows.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "measure/local_time.h"
#include "protocol/gbk_codec.h"

namespace gloss::xls {

// Non-finite values go through snprintf, and finite ones through std::to_chars, which ignores the
// locale: 2.5 gives "2.50" and -0.004 gives "-0.00". If to_chars fails, the cell is "-".
std::string fixed2(double value) {
    if (!std::isfinite(value)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%1.2f", value);
        return buf;
    }
    char buf[400];  // DBL_MAX has 309 digits before the point
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buf, end) : std::string("-");
}

bool isSingleAngleModel(const std::string& model) {
    return model == "tr300";
}

DataRow standardRowCells(const StandardRecord& standard, const std::string& model) {
    const Reading g = standard.reading();
    const bool single = isSingleAngleModel(model);
    return {gbkToUtf8(standard.name()),
            formatLocalSeconds(standard.time()),
            single ? "-" : fixed2(g.gloss20),
            "-",
            fixed2(g.gloss60),
            "-",
            single ? "-" : fixed2(g.gloss85),
            "-",
            fixed2(standard.tolerance())};
}

DataRow recordRowCells(int k, const TestRecord& record, const StandardRecord* standard,
                       const std::string& model) {
    const Reading g = record.reading();
    const bool single = isSingleAngleModel(model);
    const Reading s = standard ? standard->reading() : Reading{};
    // Differences are taken in double from the float readings: 85.3f minus 84.1f is about
    // 1.1999969 and prints as "1.20". Without a standard, every difference is "-".
    auto diff = [&](float value, float reference, bool dash) {
        return dash || standard == nullptr ? std::string("-") : fixed2(double(value) - double(reference));
    };
    return {std::to_string(k + 1),
            formatLocalSeconds(record.time()),
            single ? "-" : fixed2(g.gloss20),
            diff(g.gloss20, s.gloss20, single),
            fixed2(g.gloss60),
            diff(g.gloss60, s.gloss60, false),
            single ? "-" : fixed2(g.gloss85),
            diff(g.gloss85, s.gloss85, single),
            std::string()};
}

}  // namespace gloss::xls
