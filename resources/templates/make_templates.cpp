// Writes the three workbook templates (Template/Excel01.xls, Excel01_en.xls,
// Excel01_TW.xls): a title, the summary, model and record-count cells, the
// column titles of the data rows in the template's language, column widths,
// borders and fills, and an empty "Sheet2". Columns carry the data-cell format,
// so rows written below the template's last row look like the rows above.
// Usage: make_templates OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "export/biff_workbook.h"
#include "export/compound_file.h"
#include "measure/atomic_file.h"

using namespace gloss::xls;

namespace {

struct Language {
    const char* file;
    const char* fontName;
    int charset;
    const char* title;
    const char* model;
    const char* records;
    const char* columns[9];
};

const Language kLanguages[] = {
    {"Excel01_en.xls",
     "Arial",
     0,
     "Gloss Test Data",
     "Model",
     "Records",
     {"Name / No.", "Test time", "20°", "20° diff.", "60°", "60° diff.", "85°", "85° diff.", "Tolerance"}},
    {"Excel01.xls",
     "宋体",
     134,
     "光泽度测试数据",
     "型号",
     "记录数",
     {"名称/序号", "测试时间", "20度", "20度差值", "60度", "60度差值", "85度", "85度差值", "容差"}},
    {"Excel01_TW.xls",
     "新細明體",
     136,
     "光澤度測試資料",
     "型號",
     "記錄數",
     {"名稱/序號", "測試時間", "20度", "20度差值", "60度", "60度差值", "85度", "85度差值", "容差"}},
};

// Cell formats of ours, after the 16 the format reserves for styles and the default cell.
enum Xf : std::uint16_t { kTitle = 16, kLabel, kHeader, kData, kValue };

Record record(std::uint16_t type, const Bytes& data) {
    return Record{type, data};
}

Bytes u16s(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    ByteWriter w(b);
    for (auto v : values) w.u16(v);
    return b;
}

Bytes unicodeString8(const std::u16string& text) {  // ShortXLUnicodeString, always wide
    Bytes b;
    ByteWriter w(b);
    w.u8(std::uint32_t(text.size()));
    w.u8(1);
    for (char16_t c : text) w.u16(c);
    return b;
}

Bytes font(int twips, bool bold, const Language& language) {
    Bytes b;
    ByteWriter w(b);
    w.u16(twips);
    w.u16(0);       // not italic, not struck out
    w.u16(0x7FFF);  // automatic colour
    w.u16(bold ? 700 : 400);
    w.u16(0);  // no super- or subscript
    w.u8(0);   // no underline
    w.u8(language.charset == 0 ? 2 : 0);
    w.u8(std::uint32_t(language.charset));
    w.u8(0);
    w.bytes(unicodeString8(utf16FromUtf8(language.fontName)));
    return b;
}

// horizontal: 1 left, 2 centre; vertical always centred.
Bytes xf(std::uint16_t fontIndex, bool style, int horizontal, bool border, int fill) {
    Bytes b;
    ByteWriter w(b);
    w.u16(fontIndex);
    w.u16(0);                                  // General number format
    w.u16(style ? 0xFFF5 : 0x0001);            // locked; a style has no parent, a cell's parent is style 0
    w.u8(std::uint32_t(horizontal | 1 << 4));  // vertically centred
    w.u8(0);
    w.u8(0);
    w.u8(style ? 0xF4 : 0xFC);  // which attributes the format sets
    const std::uint32_t thin = border ? 1 : 0;
    w.u32(thin | thin << 4 | thin << 8 | thin << 12 | (border ? 8u << 16 | 8u << 23 : 0u));
    w.u32((border ? 8u | 8u << 7 : 0u) | (fill ? 1u << 26 : 0u));
    w.u16(fill ? std::uint32_t(fill) | 65u << 7 : 64u | 65u << 7);
    return b;
}

std::vector<Record> globals(const Language& language) {
    std::vector<Record> g;
    g.push_back(record(rec::kBof, u16s({0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0, 6, 0})));
    g.push_back(record(0x00E1, u16s({0x04B0})));  // INTERFACEHDR: UTF-16
    g.push_back(record(0x00C1, u16s({0})));       // MMS
    g.push_back(record(0x00E2, {}));              // INTERFACEEND
    g.push_back(record(0x0042, u16s({0x04B0})));  // CODEPAGE
    g.push_back(record(0x0161, u16s({0})));       // DSF
    g.push_back(record(0x013D, u16s({1, 2})));    // TABID
    g.push_back(record(0x0019, u16s({0})));       // WINDOWPROTECT
    g.push_back(record(0x0012, u16s({0})));       // PROTECT
    g.push_back(record(0x0013, u16s({0})));       // PASSWORD
    g.push_back(record(0x0040, u16s({0})));       // BACKUP
    g.push_back(record(0x008D, u16s({0})));       // HIDEOBJ
    g.push_back(record(0x003D, u16s({0x0168, 0x001E, 0x3A98, 0x2328, 0x0038, 0, 0, 1, 0x0258})));  // WINDOW1
    g.push_back(record(0x0022, u16s({0})));  // DATEMODE: 1900
    g.push_back(record(0x000E, u16s({1})));  // PRECISION
    g.push_back(record(0x00DA, u16s({0})));  // BOOKBOOL
    // Fonts 0-3 are the normal font (index 4 is never used), 5 bold, 6 the title.
    for (int i = 0; i < 4; ++i) g.push_back(record(0x0031, font(200, false, language)));
    g.push_back(record(0x0031, font(200, true, language)));
    g.push_back(record(0x0031, font(320, true, language)));
    // Style formats 0-14, the default cell format 15, then ours.
    g.push_back(record(0x00E0, xf(0, true, 0, false, 0)));
    for (int i = 1; i < 15; ++i)
        g.push_back(record(0x00E0, xf(i <= 2 ? 1 : i <= 4 ? 2 : 0, true, 0, false, 0)));
    g.push_back(record(0x00E0, xf(0, false, 0, false, 0)));
    g.push_back(record(0x00E0, xf(6, false, 2, false, 0)));  // kTitle
    g.push_back(record(0x00E0, xf(5, false, 1, false, 0)));  // kLabel
    g.push_back(record(0x00E0, xf(5, false, 2, true, 44)));  // kHeader: pale blue
    g.push_back(record(0x00E0, xf(0, false, 2, false, 0)));  // kData
    g.push_back(record(0x00E0, xf(0, false, 1, false, 0)));  // kValue
    g.push_back(record(0x0293, {0x00, 0x80, 0x00, 0xFF}));   // STYLE: "Normal" is style format 0
    g.push_back(record(rec::kBoundSheet, {}));
    g.push_back(record(rec::kBoundSheet, {}));
    g.push_back(record(0x008C, u16s({86, 86})));  // COUNTRY
    g.push_back(record(rec::kSst, {}));
    g.push_back(record(rec::kEof, {}));
    return g;
}

Bytes window2(bool active) {
    Bytes b = u16s({active ? 0x06B6u : 0x00B6u, 0, 0, 64, 0, 0, 0, 0, 0});
    return b;
}

Bytes colInfo(int first, int last, int widthChars, std::uint16_t format) {
    return u16s({std::uint32_t(first), std::uint32_t(last), std::uint32_t(widthChars * 256), format, 0, 0});
}

Bytes rowRecord(int index, int twips) {
    Bytes b = u16s({std::uint32_t(index), 0, 0, std::uint32_t(twips), 0, 0});
    ByteWriter(b).u32(0x000F0140);  // height set by hand (fUnsynced)
    return b;
}

Sheet sheetShell(const std::u16string& name, bool active, bool withColumns) {
    Sheet s;
    s.name = name;
    s.hasCells = true;
    s.head.push_back(record(rec::kBof, u16s({0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0, 6, 0})));
    s.head.push_back(record(0x000D, u16s({1})));                                         // CALCMODE automatic
    s.head.push_back(record(0x000C, u16s({100})));                                       // CALCCOUNT
    s.head.push_back(record(0x000F, u16s({1})));                                         // REFMODE A1
    s.head.push_back(record(0x0011, u16s({0})));                                         // ITERATION off
    s.head.push_back(record(0x0010, {0xFC, 0xA9, 0xF1, 0xD2, 0x4D, 0x62, 0x50, 0x3F}));  // DELTA 0.001
    s.head.push_back(record(0x005F, u16s({1})));                                         // SAVERECALC
    s.head.push_back(record(0x002A, u16s({0})));                                         // PRINTHEADERS
    s.head.push_back(record(0x002B, u16s({0})));                                         // PRINTGRIDLINES
    s.head.push_back(record(0x0082, u16s({1})));                                         // GRIDSET
    s.head.push_back(record(0x0080, u16s({0, 0, 0, 0})));                                // GUTS
    s.head.push_back(record(0x0225, u16s({0, 0x0118})));  // DEFAULTROWHEIGHT 14 pt
    s.head.push_back(record(0x0081, u16s({0x05C1})));     // WSBOOL: fit to the page when printed
    // SETUP: A4, landscape, one page wide.
    Bytes setup = u16s({9, 100, 1, 1, 0, 0, 600, 600});
    setup.insert(setup.end(), {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F});
    ByteWriter(setup).u16(1);
    s.head.push_back(record(0x00A1, setup));
    s.head.push_back(record(rec::kDefColWidth, u16s({10})));
    if (withColumns) {
        s.head.push_back(record(rec::kColInfo, colInfo(0, 0, 11, kData)));
        s.head.push_back(record(rec::kColInfo, colInfo(1, 1, 20, kData)));
        s.head.push_back(record(rec::kColInfo, colInfo(2, 8, 10, kData)));
        s.head.push_back(record(rec::kColInfo, colInfo(9, 9, 8, kDefaultCellXf)));
    }
    s.head.push_back(record(rec::kDimensions, {}));  // rebuilt from the cells
    s.tail.push_back(record(0x023E, window2(active)));
    return s;
}

void placeBlank(Sheet& s, std::uint32_t row, std::uint16_t column, std::uint16_t format) {
    Cell cell;
    cell.record.type = rec::kBlank;
    cell.record.data = u16s({row, column, format});
    s.rows[row].cells[column] = cell;
}

Bytes buildWorkbook(const Language& language) {
    Sheet data = sheetShell(u"Sheet1", true, true);
    data.rows[0].rowRecord = rowRecord(0, 600);
    data.rows[4].rowRecord = rowRecord(4, 400);
    for (std::uint16_t c = 0; c < 9; ++c) placeBlank(data, 0, c, kTitle);
    for (std::uint16_t c : {1, 9}) placeBlank(data, 1, c, c == 1 ? std::uint16_t(kLabel) : kDefaultCellXf);
    placeBlank(data, 2, 1, kLabel);
    placeBlank(data, 2, 2, kValue);
    placeBlank(data, 3, 1, kLabel);
    placeBlank(data, 3, 2, kValue);
    for (std::uint16_t c = 0; c < 9; ++c) placeBlank(data, 4, c, kHeader);
    // The title spans the data columns.
    data.tail.push_back(record(0x00E5, u16s({1, 0, 0, 0, 8})));  // MERGECELLS A1:I1
    data.tail.push_back(record(rec::kEof, {}));

    Sheet second = sheetShell(u"Sheet2", false, false);
    second.tail.push_back(record(rec::kEof, {}));

    Workbook book = Workbook::assemble(globals(language), {data, second});
    book.setCellText(0, 0, 0, language.title);
    book.setCellText(0, 2, 1, language.model);
    book.setCellText(0, 3, 1, language.records);
    for (std::uint32_t c = 0; c < 9; ++c) book.setCellText(0, 4, c, language.columns[c]);
    return book.serialize();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    for (const Language& language : kLanguages) {
        std::string error;
        const auto file = makeCompoundFile(buildWorkbook(language), error);
        const std::string path = std::string(argv[1]) + "/" + language.file;
        if (!file || !gloss::replaceFileAtomically(path, *file)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), file ? "cannot write" : error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
