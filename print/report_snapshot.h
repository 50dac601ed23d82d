#pragma once
// Everything the printed report shows, copied from the test page when the
// report is made: the list's headings, cell texts, marks and starred rows,
// the current tolerance, the four header entries and the trend graph. The
// report never reads the live page, so the page may go on changing while a
// preview is open.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/capability.h"
#include "measure/chart/trend_chart.h"

namespace lumetra {

struct ReportRow {
    static constexpr int kColumns = 9;
    std::array<QString, kColumns> cells;
    std::uint16_t marks = 0;  // one bit per column: out of tolerance
    bool starred = false;     // the record's flag byte is 1: "* " before the number
    bool marked(int column) const { return column >= 0 && column < 16 && ((marks >> column) & 1u) != 0; }
};

// The four header entries under the title, in the order sender, tester,
// instrument, test date. A value is empty when its entry is omitted.
struct ReportHeader {
    static constexpr int kEntries = 4;
    std::array<QString, kEntries> labels;  // strings 32830 … 32833
    std::array<QString, kEntries> values;
};

struct ReportSnapshot {
    std::array<QString, ReportRow::kColumns> headings;
    std::vector<ReportRow> rows;
    double tolerance = 0.0;
    bool singleAngle = false;  // instrument model "tr300": only columns 0, 4, 5 and 8 are printed
    ReportHeader header;
    TrendChart graph;
    // The capability page after the list's pages, when the print settings ask
    // for it or the capability window prints; listPages false prints it alone.
    std::optional<gloss::CapabilitySelection> capability;
    bool listPages = true;
};

}  // namespace lumetra
