/*
 * Copies a BIFF workbook's sheets into an .xlsx file through libxlsxwriter, carrying over each
 * cell's text, merged ranges, fonts, number formats, alignment, borders, fills, column widths, row
 * heights and page setup. Formats reads the font, number-format and XF records from the workbook
 * globals once, then builds an lxw_format for an XF index only when a cell, row or column first
 * asks for it. writeTo sets C-locale numbers for the thread and opens the output in
 * constant-memory mode. For each sheet that has cells, writeSheet describes the sheet and then
 * writes its rows and cells. writeXlsxWorkbook runs writeTo on a temporary path given by
 * replaceFileAtomicallyBy.
 */
#include "export/xlsx_writer.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "measure/atomic_file.h"

namespace gloss::xls {
namespace {

namespace grec {
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kMergeCells = 0x00E5;
constexpr std::uint16_t kSetup = 0x00A1;
constexpr std::uint16_t kWsBool = 0x0081;
constexpr std::uint16_t kDefaultRowHeight = 0x0225;
}  // namespace grec

// The colours a BIFF8 workbook names by index 8 to 63 when it has no palette of its own.
constexpr std::array<std::uint32_t, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Index 8 is the first palette entry, so index 10 gives kDefaultPalette[2]; anything below 8 or
// above 63 gives nullopt and the caller leaves that colour unset.
std::optional<lxw_color_t> paletteColour(std::uint32_t index) {
    if (index < 8 || index >= 8 + kDefaultPalette.size())
        return std::nullopt;  // automatic or a system colour
    return lxw_color_t(kDefaultPalette[index - 8]);
}

// Reads little-endian, and a read past the end of the record gives 0, so a truncated record reads
// as zeros instead of overrunning; le32 joins two such halves.
std::uint32_t le16(const Bytes& d, std::size_t at) {
    return at + 2 <= d.size() ? std::uint32_t(d[at] | d[at + 1] << 8) : 0;
}

std::uint32_t le32(const Bytes& d, std::size_t at) {
    return at + 4 <= d.size() ? le16(d, at) | le16(d, at + 2) << 16 : 0;
}

// An XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count) at `at`.
std::string unicodeText(const Bytes& d, std::size_t at, bool shortCount) {
    // The count takes one byte or two, and the byte after it has bit 0 set for 16-bit characters.
    // The loop stops at the end of the data, so a count larger than the record yields a shorter
    // string: a count of 3 with flag byte 0 reads three single bytes, each widened to char16_t.
    const std::size_t count = shortCount ? (at < d.size() ? d[at] : 0) : le16(d, at);
    at += shortCount ? 1 : 2;
    if (at >= d.size())
        return {};
    const bool wide = d[at++] & 1;
    std::u16string text;
    for (std::size_t i = 0; i < count && at + (wide ? 2 : 1) <= d.size(); ++i) {
        text.push_back(char16_t(wide ? le16(d, at) : d[at]));
        at += wide ? 2 : 1;
    }
    return utf8FromUtf16(text);
}

// Filled only from FONT records, with sizes in twentieths of a point, so 240 becomes 12.0 points;
// family and charset stay 0 when the record gives 0, and describe then skips them.
struct Font {
    double points = 10;
    bool bold = false, italic = false;
    std::optional<lxw_color_t> colour;
    std::uint8_t family = 0, charset = 0;
    std::string name;
};

// The workbook's fonts, number formats and cell formats, turned into libxlsxwriter formats on demand.
class Formats {
public:
    // Records shorter than each kind needs are skipped. fonts_ and xfs_ keep record order, so a
    // vector position is the record's number among records of its kind. A repeated FORMAT index
    // keeps the later string.
    Formats(lxw_workbook* out, const Workbook& book) : out_(out) {
        for (const Record& r : book.globals()) {
            const Bytes& d = r.data;
            if (r.type == grec::kFont && d.size() >= 15) {
                Font f;
                f.points = le16(d, 0) / 20.0;
                f.italic = le16(d, 2) & 2;
                f.colour = paletteColour(le16(d, 4));
                f.bold = le16(d, 6) >= 700;
                f.family = d[11];
                f.charset = d[12];
                f.name = unicodeText(d, 14, true);
                fonts_.push_back(f);
            } else if (r.type == grec::kFormat && d.size() >= 5) {
                numberFormats_[le16(d, 0)] = unicodeText(d, 2, false);
            } else if (r.type == grec::kXf && d.size() >= 20) {
                xfs_.push_back(d);
            }
        }
    }

    // An XF index past the records gives nullptr, which libxlsxwriter treats as the default
    // format. Every result is cached, a nullptr from workbook_add_format included, so each index
    // is built at most once; the formats belong to out_ and last until workbook_close.
    lxw_format* get(std::uint32_t xfIndex) {
        if (xfIndex >= xfs_.size())
            return nullptr;
        const auto made = made_.find(xfIndex);
        if (made != made_.end())
            return made->second;
        lxw_format* f = workbook_add_format(out_);
        if (f != nullptr)
            describe(f, xfs_[xfIndex]);
        made_[xfIndex] = f;
        return f;
    }

private:
    void describe(lxw_format* f, const Bytes& xf) {
        // Font index 4 does not exist in the format: the fifth font record is number 5.
        const std::uint32_t fontIndex = le16(xf, 0);
        // Indices 0 to 3 map straight to records, and from 5 on they shift down by one: index 6
        // uses fonts_[5].
        const std::uint32_t fontRecord = fontIndex < 4 ? fontIndex : fontIndex - 1;
        if (fontRecord < fonts_.size()) {
            const Font& font = fonts_[fontRecord];
            if (!font.name.empty())
                format_set_font_name(f, font.name.c_str());
            format_set_font_size(f, font.points);
            if (font.bold)
                format_set_bold(f);
            if (font.italic)
                format_set_italic(f);
            if (font.colour)
                format_set_font_color(f, *font.colour);
            if (font.family)
                format_set_font_family(f, font.family);
            if (font.charset)
                format_set_font_charset(f, font.charset);
        }
        // A FORMAT record's string takes precedence over a built-in index. Index 0 is left unset,
        // and a built-in index of 164 or more with no matching FORMAT record is dropped.
        const std::uint32_t numberFormat = le16(xf, 2);
        if (const auto custom = numberFormats_.find(numberFormat); custom != numberFormats_.end())
            format_set_num_format(f, custom->second.c_str());
        else if (numberFormat != 0 && numberFormat < 164)
            format_set_num_format_index(f, std::uint8_t(numberFormat));

        // Bits 0 to 2 hold the horizontal alignment, bit 3 wrap, and bits 4 to 6 the vertical
        // alignment. With alignment 0x21, horizontal is 1 and vertical is 2, which maps to BOTTOM;
        // bottom is skipped as libxlsxwriter's default.
        const std::uint32_t alignment = xf[6];
        const std::uint32_t horizontal = alignment & 7;  // the same numbers as LXW_ALIGN_NONE ... DISTRIBUTED
        if (horizontal != 0)
            format_set_align(f, std::uint8_t(horizontal));
        static constexpr std::uint8_t kVertical[] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                                     LXW_ALIGN_VERTICAL_BOTTOM, LXW_ALIGN_VERTICAL_JUSTIFY,
                                                     LXW_ALIGN_VERTICAL_DISTRIBUTED};
        const std::uint32_t vertical = alignment >> 4 & 7;
        if (vertical < 5 && kVertical[vertical] != LXW_ALIGN_VERTICAL_BOTTOM)
            format_set_align(f, kVertical[vertical]);
        if (alignment & 8)
            format_set_text_wrap(f);

        // Border line styles use the same numbers in both formats.
        const std::uint32_t lines = le32(xf, 10), colours = le32(xf, 14);
        const std::uint8_t left = lines & 15, right = lines >> 4 & 15, top = lines >> 8 & 15,
                           bottom = lines >> 12 & 15;
        format_set_left(f, left);
        format_set_right(f, right);
        format_set_top(f, top);
        format_set_bottom(f, bottom);
        if (auto c = paletteColour(lines >> 16 & 0x7F); c && left)
            format_set_left_color(f, *c);
        if (auto c = paletteColour(lines >> 23 & 0x7F); c && right)
            format_set_right_color(f, *c);
        if (auto c = paletteColour(colours & 0x7F); c && top)
            format_set_top_color(f, *c);
        if (auto c = paletteColour(colours >> 7 & 0x7F); c && bottom)
            format_set_bottom_color(f, *c);
        // fill holds the pattern's foreground colour in bits 0 to 6 and its background in bits 7
        // to 13. For the solid pattern 1, only the foreground is used.
        const std::uint32_t pattern = colours >> 26 & 0x3F;
        const std::uint32_t fill = le16(xf, 18);
        if (pattern != 0) {
            format_set_pattern(f, std::uint8_t(pattern));
            // A solid fill shows its foreground colour, which libxlsxwriter takes as the background.
            if (auto c = paletteColour(fill & 0x7F))
                pattern == 1 ? format_set_bg_color(f, *c) : format_set_fg_color(f, *c);
            if (auto c = paletteColour(fill >> 7 & 0x7F); c && pattern != 1)
                format_set_bg_color(f, *c);
        }
    }

    lxw_workbook* out_;
    std::vector<Font> fonts_;
    std::map<std::uint32_t, std::string> numberFormats_;
    std::vector<Bytes> xfs_;
    std::map<std::uint32_t, lxw_format*> made_;
};

// Bounds are inclusive, zero-based row and column numbers.
struct Merge {
    std::uint32_t firstRow, lastRow, firstColumn, lastColumn;
};

// Each MERGECELLS record is a 16-bit count followed by 8-byte ranges. Reading stops at the
// record's end, so a record of 18 bytes that claims 5 ranges yields 2. Reversed ranges and
// single-cell ranges are dropped.
std::vector<Merge> mergesOf(const Sheet& sheet) {
    std::vector<Merge> merges;
    for (const Record& r : sheet.tail) {
        if (r.type != grec::kMergeCells)
            continue;
        const std::size_t count = le16(r.data, 0);
        for (std::size_t i = 0; i < count && 2 + 8 * (i + 1) <= r.data.size(); ++i) {
            const std::size_t at = 2 + 8 * i;
            Merge m{le16(r.data, at), le16(r.data, at + 2), le16(r.data, at + 4), le16(r.data, at + 6)};
            if (m.firstRow <= m.lastRow && m.firstColumn <= m.lastColumn &&
                (m.firstRow != m.lastRow || m.firstColumn != m.lastColumn))
                merges.push_back(m);
        }
    }
    return merges;
}

// The sheet's column widths, default row height and page setup.
void describeSheet(lxw_worksheet* ws, const Sheet& sheet, Formats& formats) {
    // fitToPage holds only what WSBOOL records seen so far set, so it applies to a SETUP record
    // that comes after them in sheet.head.
    bool fitToPage = false;
    for (const Record& r : sheet.head) {
        const Bytes& d = r.data;
        if (r.type == rec::kColInfo && d.size() >= 10) {
            const std::uint32_t first = le16(d, 0), last = le16(d, 2);
            // Column ranges that are reversed or reach past kMaxColumns are skipped. Widths are in
            // 1/256 of a character, so 2560 becomes 10.0, and bit 0 of the word at offset 8 hides
            // the columns.
            if (first > last || last >= kMaxColumns)
                continue;
            lxw_row_col_options options{};
            options.hidden = le16(d, 8) & 1;
            worksheet_set_column_opt(ws, lxw_col_t(first), lxw_col_t(last), le16(d, 4) / 256.0,
                                     formats.get(le16(d, 6)), &options);
        } else if (r.type == grec::kDefaultRowHeight && d.size() >= 4) {
            // The height is in twentieths of a point: 300 gives 15.0.
            worksheet_set_default_row(ws, le16(d, 2) / 20.0, LXW_FALSE);
        } else if (r.type == grec::kWsBool && d.size() >= 2) {
            fitToPage = le16(d, 0) & 0x100;
        } else if (r.type == grec::kSetup && d.size() >= 12) {
            // Flag bit 2 marks the paper and orientation fields as unset. A paper size of 0 or of
            // 256 and above is left alone, and a clear bit 1 means landscape. The fit width and
            // height come from offsets 6 and 8.
            const std::uint32_t flags = le16(d, 10);
            if (!(flags & 4)) {  // the printer fields are valid
                if (le16(d, 0) != 0 && le16(d, 0) < 256)
                    worksheet_set_paper(ws, std::uint8_t(le16(d, 0)));
                if (!(flags & 2))
                    worksheet_set_landscape(ws);
            }
            if (fitToPage)
                worksheet_fit_to_pages(ws, std::uint16_t(le16(d, 6)), std::uint16_t(le16(d, 8)));
        }
    }
}

bool writeSheet(lxw_worksheet* ws, const Workbook& book, int index, Formats& formats, std::string& error) {
    const Sheet& sheet = book.sheet(index);
    describeSheet(ws, sheet, formats);
    const std::vector<Merge> merges = mergesOf(sheet);
    // A linear scan of every merge for each cell, so the cost grows with merges times cells.
    auto mergeAt = [&](std::uint32_t row, std::uint32_t column) -> const Merge* {
        for (const Merge& m : merges) {
            if (row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn)
                return &m;
        }
        return nullptr;
    };
    for (const auto& [r, row] : sheet.rows) {
        // Flag 0x40 marks a set height, stored in twentieths with bit 15 masked off. Flag 0x80
        // gives the row a format whose XF index sits in flag bits 16 to 27.
        if (row.rowRecord && row.rowRecord->size() >= 16) {
            const Bytes& d = *row.rowRecord;
            const std::uint32_t flags = le32(d, 12);
            if (flags & 0x40)  // a height set by hand
                worksheet_set_row(ws, lxw_row_t(r), (le16(d, 6) & 0x7FFF) / 20.0,
                                  (flags & 0x80) ? formats.get(flags >> 16 & 0x0FFF) : nullptr);
        }
        for (const auto& [c, cell] : row.cells) {
            // The XF index sits at offset 4 of the cell record; a record shorter than 6 bytes
            // falls back to kDefaultCellXf.
            const std::uint32_t xf =
                cell.record.data.size() >= 6 ? le16(cell.record.data, 4) : kDefaultCellXf;
            lxw_format* format = formats.get(xf);
            const std::string text = book.cellText(index, r, c).value_or(std::string());
            lxw_error written = LXW_NO_ERROR;
            // Only the top-left cell of a merge writes the whole range, with its own text and
            // format; the other cells inside it write nothing and leave written as LXW_NO_ERROR.
            // An empty text outside a merge is written as blank so the cell keeps its format.
            if (const Merge* m = mergeAt(r, c)) {
                if (r == m->firstRow && c == m->firstColumn)
                    written = worksheet_merge_range(ws, lxw_row_t(m->firstRow), lxw_col_t(m->firstColumn),
                                                    lxw_row_t(m->lastRow), lxw_col_t(m->lastColumn),
                                                    text.c_str(), format);
            } else if (text.empty()) {
                written = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), format);
            } else {
                written = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.c_str(), format);
            }
            // The first failing cell ends the sheet, and the error gives its zero-based row and
            // column.
            if (written != LXW_NO_ERROR) {
                error = "Cell (" + std::to_string(r) + ", " + std::to_string(c) +
                        ") cannot be written: " + lxw_strerror(written) + ".";
                return false;
            }
        }
    }
    return true;
}

// libxlsxwriter prints widths and heights with printf: in a ',' locale (a
// desktop that Qt put in force) "11,71" would spoil the XML. This thread
// writes in the C locale's numbers while it lives; other threads are untouched.
class PointDecimals {
public:
    // Only LC_NUMERIC is replaced. If newlocale fails, the thread's locale stays as it was and the
    // destructor does nothing.
    PointDecimals() : c_(newlocale(LC_NUMERIC_MASK, "C", locale_t(0))) {
        if (c_ != locale_t(0))
            previous_ = uselocale(c_);
    }
    ~PointDecimals() {
        if (c_ != locale_t(0)) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    PointDecimals(const PointDecimals&) = delete;
    PointDecimals& operator=(const PointDecimals&) = delete;

private:
    locale_t c_;
    locale_t previous_ = locale_t(0);
};

bool writeTo(const Workbook& book, const std::string& path, std::string& error) {
    // Lives until writeTo returns, so it also covers workbook_close.
    const PointDecimals pointDecimals;
    // Rows go out as they are written (inline strings), so memory stays flat however many rows there are.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* out = workbook_new_opt(path.c_str(), &options);
    if (out == nullptr) {
        error = "The workbook " + path + " cannot be created.";
        return false;
    }
    Formats formats(out, book);
    bool ok = true;
    // Sheets without cells are not added, so output sheet positions may differ from the book's;
    // the loop stops at the first failure.
    for (int i = 0; ok && i < book.sheetCount(); ++i) {
        const Sheet& sheet = book.sheet(i);
        if (!sheet.hasCells)
            continue;
        const std::string name = utf8FromUtf16(sheet.name);
        lxw_worksheet* ws = workbook_add_worksheet(out, name.c_str());
        if (ws == nullptr) {
            error = "The sheet name \"" + name + "\" cannot be used in an .xlsx workbook.";
            ok = false;
            break;
        }
        ok = writeSheet(ws, book, i, formats, error);
    }
    // Called even after a failure so that out is released. Its error is reported only when nothing
    // failed before, so an earlier message is kept.
    const lxw_error closed = workbook_close(out);
    if (ok && closed != LXW_NO_ERROR) {
        error = "The workbook " + path + " cannot be written: " + lxw_strerror(closed) + ".";
        ok = false;
    }
    return ok;
}

}  // namespace

bool writeXlsxWorkbook(const Workbook& book, const std::string& path, std::string& error) {
    // Cleared so that any message left comes from this call; the generic message below covers a
    // failure where no step set one.
    error.clear();
    const bool written =
        replaceFileAtomicallyBy(path, [&](const std::string& temp) { return writeTo(book, temp, error); });
    if (!written && error.empty())
        error = "The workbook " + path + " cannot be written.";
    return written;
}

}  // namespace gloss::xls
