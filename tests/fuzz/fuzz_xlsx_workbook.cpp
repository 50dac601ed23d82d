// Reads arbitrary bytes as an ".xlsx" workbook: the zip archive, its XML parts,
// shared strings, styles and cells. Whatever opens must answer for every cell
// of its used area without reading outside it; the memory limits of the run
// (-rss_limit_mb, -malloc_limit_mb) catch a reader that trusts a claimed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "export/xlsx_workbook.h"

using namespace gloss::xls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto book = XlsxWorkbook::parse(std::span(data, size), error);
    if (!book) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    for (int s = 0; s < book->sheetCount(); ++s) {
        const CellArea area = book->usedArea(s);
        if (area.empty)
            continue;
        if (area.firstRow > area.lastRow || area.firstColumn > area.lastColumn ||
            area.lastRow >= kXlsxMaxRows || area.lastColumn >= kXlsxMaxColumns)
            std::abort();
        // The first rows and columns, as the test page reads them.
        for (std::uint32_t r = area.firstRow; r <= area.lastRow && r < area.firstRow + 64; ++r) {
            for (std::uint32_t c = area.firstColumn; c <= area.lastColumn && c < area.firstColumn + 16; ++c)
                (void)book->cellText(s, r, c);
        }
        if (book->cellText(s, area.lastRow + 1, area.firstColumn))
            std::abort();  // nothing lies below the used area
    }
    return 0;
}
