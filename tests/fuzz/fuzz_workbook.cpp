// Reads arbitrary bytes as a workbook: as a compound file when they carry its
// signature, otherwise as a bare workbook stream. Whatever parses is read cell
// by cell, written to, rebuilt, and must parse again with the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "export/biff_workbook.h"
#include "export/compound_file.h"

using namespace gloss::xls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    static const std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::string error;
    std::vector<std::uint8_t> stream;
    if (size >= 8 && std::equal(kSignature, kSignature + 8, data)) {
        auto read = readWorkbookStream(input, error);
        if (!read)
            return 0;
        stream = std::move(*read);
    } else {
        stream.assign(data, data + size);
    }
    auto book = Workbook::parse(stream, error);
    if (!book)
        return 0;
    for (int s = 0; s < book->sheetCount(); ++s) {
        const CellArea area = book->sheet(s).usedArea();
        if (area.empty)
            continue;
        for (std::uint32_t r = area.firstRow; r <= area.lastRow && r < area.firstRow + 64; ++r) {
            for (std::uint32_t c = area.firstColumn; c <= area.lastColumn; ++c) (void)book->cellText(s, r, c);
        }
        book->setCellText(s, area.lastRow + 1, area.firstColumn, "fuzz 光泽");
    }
    const Bytes rebuilt = book->serialize();
    auto again = Workbook::parse(rebuilt, error);
    if (!again)
        std::abort();  // what we write must read
    for (int s = 0; s < book->sheetCount(); ++s) {
        const CellArea area = book->sheet(s).usedArea();
        if (area.empty || !book->sheet(s).hasCells)
            continue;
        if (again->cellText(s, area.lastRow, area.firstColumn) !=
            book->cellText(s, area.lastRow, area.firstColumn))
            std::abort();
    }
    return 0;
}
