#pragma once
// Hand-made BIFF8 streams and small workbooks for the tests.
#include <string>
#include <vector>

#include "export/biff_workbook.h"

namespace gloss::xls::testing {

inline Bytes le16(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    ByteWriter w(b);
    for (auto v : values) w.u16(v);
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes u32le(std::uint32_t v) {
    Bytes b;
    ByteWriter(b).u32(v);
    return b;
}

// A workbook stream as another program might write it: globals with the given
// shared-string records (SST and CONTINUE) and sheets with the given records
// between BOF and EOF, under the given names.
inline Bytes handMadeStream(const std::vector<Record>& sstRecords,
                            const std::vector<std::pair<std::string, std::vector<Record>>>& sheets) {
    Bytes out;
    ByteWriter w(out);
    w.record(rec::kBof, le16({0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
    w.record(0x0042, le16({0x04B0}));  // CODEPAGE: FreeXL needs it to read the sheet names
    for (int i = 0; i < 5; ++i)        // FONT: 10 pt Arial
        w.record(0x0031,
                 cat({le16({200, 0, 0x7FFF, 400, 0}), Bytes{0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'}}));
    // Formats up to 45, so that every format index the tests use exists (FreeXL checks them).
    for (int i = 0; i < 46; ++i)
        w.record(0x00E0, cat({le16({0, 0, i < 15 ? 0xFFF5u : 1u, 0x20}), Bytes(12, 0)}));
    std::vector<std::size_t> offsets;
    for (const auto& [name, records] : sheets) {
        offsets.push_back(out.size() + 4);
        Bytes d = cat({u32le(0), Bytes{0, 0, std::uint8_t(name.size()), 0}, Bytes(name.begin(), name.end())});
        w.record(rec::kBoundSheet, d);
    }
    for (const Record& r : sstRecords) w.record(r.type, r.data);
    w.record(rec::kEof, {});
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        put32(&out[offsets[i]], std::uint32_t(out.size()));
        w.record(rec::kBof, le16({0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
        for (const Record& r : sheets[i].second) w.record(r.type, r.data);
        w.record(0x023E, le16({0x00B6, 0, 0, 64, 0, 0, 0, 0, 0}));  // WINDOW2: FreeXL wants one per sheet
        w.record(rec::kEof, {});
    }
    return out;
}

// An SST record holding narrow strings (no CONTINUE).
inline Record simpleSst(const std::vector<std::string>& strings) {
    Bytes d = cat({u32le(std::uint32_t(strings.size())), u32le(std::uint32_t(strings.size()))});
    for (const std::string& s : strings) {
        d = cat({d, le16({std::uint32_t(s.size())}), Bytes{0}, Bytes(s.begin(), s.end())});
    }
    return Record{rec::kSst, d};
}

inline Record cellRecord(std::uint16_t type, std::uint32_t row, std::uint32_t column, std::uint16_t xf,
                         const Bytes& rest) {
    return Record{type, cat({le16({row, column, xf}), rest})};
}

}  // namespace gloss::xls::testing
