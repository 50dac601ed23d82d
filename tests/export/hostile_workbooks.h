#pragma once
// Workbook streams made to exhaust a reader's memory: a long sheet list whose
// entries all lead to little, each costing the reader far more than the bytes
// it takes in the file. Used by the tests and, through write_workbook_seeds,
// for the fuzz corpus.
#include <string>

#include "export/biff_workbook.h"

namespace gloss::xls::testing {

enum class HostileSheetList {
    OneWorksheetForAll,  // every entry points at one worksheet with a ROW record for row 65,535
    WorksheetEach,       // the same, with a worksheet of its own for each entry
    AtTheGlobals,        // every entry points at offset 0, the workbook globals
};

inline const char* hostileName(HostileSheetList kind) {
    switch (kind) {
        case HostileSheetList::OneWorksheetForAll:
            return "one_worksheet_for_all";
        case HostileSheetList::WorksheetEach:
            return "worksheet_each";
        default:
            return "at_the_globals";
    }
}

inline Bytes hostileWorkbookStream(HostileSheetList kind, int entries) {
    auto bof = [](std::uint16_t substream) {
        Bytes d;
        ByteWriter w(d);
        for (std::uint32_t v : {0x0600u, std::uint32_t(substream), 0x0DBBu, 0x07CCu, 0u, 0u, 6u, 0u})
            w.u16(v);
        return d;
    };
    Bytes out;
    ByteWriter w(out);
    w.record(rec::kBof, bof(0x0005));
    std::vector<std::size_t> offsetAt;
    for (int k = 0; k < entries; ++k) {
        // The first two carry the names a data workbook needs, so only the list's length is wrong.
        const std::string name = k == 0 ? "Sheet1" : k == 1 ? "Sheet2" : "S" + std::to_string(k);
        Bytes d(4, 0);
        ByteWriter b(d);
        b.u8(0);
        b.u8(0);
        b.u8(std::uint32_t(name.size()));
        b.u8(0);
        b.bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
        offsetAt.push_back(out.size() + 4);
        w.record(rec::kBoundSheet, d);
    }
    w.record(rec::kEof, {});
    auto worksheet = [&] {
        const std::uint32_t at = std::uint32_t(out.size());
        w.record(rec::kBof, bof(0x0010));
        Bytes row;
        ByteWriter r(row);
        for (std::uint32_t v : {65535u, 0u, 1u, 0x00FFu, 0u, 0u}) r.u16(v);
        r.u32(0x000F0100);
        w.record(rec::kRow, row);
        w.record(rec::kEof, {});
        return at;
    };
    std::uint32_t shared = 0;
    if (kind == HostileSheetList::OneWorksheetForAll)
        shared = worksheet();
    for (std::size_t at : offsetAt) {
        if (kind == HostileSheetList::WorksheetEach)
            put32(&out[at], worksheet());
        else if (kind == HostileSheetList::OneWorksheetForAll)
            put32(&out[at], shared);
    }
    return out;
}

}  // namespace gloss::xls::testing
