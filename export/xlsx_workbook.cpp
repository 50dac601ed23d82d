/*
 * Turns the bytes of an .xlsx file into an XlsxWorkbook that keeps each sheet's non-empty cells as
 * UTF-8 text. XlsxWorkbook::parse runs one XlsxReading. It opens the zip archive, follows the root
 * relations to the workbook part and lists its sheets and date system. It then reads the
 * workbook's relations, the styles, the shared strings and finally each listed worksheet.
 * cellValue turns a cell into text through dateStyles_ and sharedStrings_, so both must be
 * complete before any sheet is read. Everything kept is charged to one Budget sized from the
 * file's length. Exceeding it, like running out of memory, refuses the whole file with kTooLarge.
 */
#include "export/xlsx_workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "export/biff_bytes.h"
#include "export/xml_pieces.h"
#include "export/zip_archive.h"

namespace gloss::xls {
namespace {

// Longer than any cell's text (32,767 characters, each escaped as "_xHHHH_" at worst).
constexpr std::size_t kMaxTextBytes = std::size_t(256) << 10;
// What a kept cell or string costs beyond its text.
constexpr std::size_t kCellCost = 64;

// Only A to Z change, so findSheet tells apart names that differ only in the case of non-ASCII
// letters.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "dir/x.xml" + "../y.xml" -> "y.xml"; "/xl/a.xml" is taken from the archive's root.
std::string resolvePart(std::string_view folder, std::string_view target) {
    // A target starting with "/" is taken from the root; any other is appended to folder before
    // normalizing. Example: folder "xl/" and "worksheets/../sheet1.xml" give "xl/sheet1.xml".
    std::string path =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
    std::vector<std::string> parts;
    std::size_t from = 0;
    // from <= size lets the last segment be taken when no slash follows it. Empty and "." segments
    // vanish, and ".." at the root is dropped rather than failing.
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string part = path.substr(from, slash - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string folderOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    // The result keeps its trailing slash, so it joins directly: "xl/workbook.xml" gives "xl/",
    // and a name without a slash gives an empty folder.
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string relsOf(std::string_view part) {
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". For a name without a slash, rfind's
    // npos plus 1 wraps to 0, so "a.xml" gives "_rels/a.xml.rels".
    return folderOf(part) + "_rels/" + std::string(part.substr(part.rfind('/') + 1)) + ".rels";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters XML cannot carry are written "_xHHHH_" (and a literal "_x" as "_x005F_x").
std::string unescapeText(const std::string& text) {
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs '_', 'x', four hex digits and '_' inside the text. Example: "_x0041_"
        // becomes "A", and "_x005F_x0041_" becomes "_" followed by the literal "x0041_".
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int code = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int d = hexDigit(text[i + k]);
                hex = hex && d >= 0;
                code = code * 16 + std::max(d, 0);
            }
            if (hex && (code < 0xD800 || code > 0xDFFF)) {
                out += utf8FromUtf16(std::u16string(1, char16_t(code)));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<double> parseNumber(std::string_view text) {
    // Blanks, tabs and newlines are trimmed at both ends and one leading '+' is dropped, because
    // from_chars accepts neither.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole remaining text must be the number, so "1.5x" and an empty text both give nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A serial day count (days since 1899-12-30, or 1904-01-01) as "YYYY-MM-DD hh:mm:ss".
std::optional<std::string> serialDateText(double serial, bool from1904) {
    // Negative, non-finite and larger serials give nullopt; cellValue then shows the plain number.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return std::nullopt;
    // Rounding to whole seconds comes first, so a fraction just short of a day, such as 0.9999999,
    // becomes the next day's 00:00:00 rather than 24:00:00.
    long long seconds = std::llround(serial * 86400.0);
    // The 1900 system counts a 29th of February 1900 that never was: serials before it are a day later.
    if (!from1904 && serial < 61)
        seconds += 86400;
    // The 1904 system is moved onto the 1900 one by its 1462-day offset. Example: serial 25569.5
    // in the 1900 system gives days 25569, inDay 43200 and the time 12:00:00.
    long long days = seconds / 86400 + (from1904 ? 1462 : 0);
    const long long inDay = seconds % 86400;
    // Days since 1899-12-30 to a civil date (H. Hinnant's algorithm, shifted to 1970).
    long long z = days - 25569 + 719468;
    // z counts days from the algorithm's origin, so days 25569 gives z 719468. era and doe split z
    // into 400-year cycles of 146097 days, with floor division for a negative z.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, inDay / 3600,
                  inDay / 60 % 60, inDay % 60);
    return std::string(buf);
}

// Whether a number format shows a date or a time.
bool isDateFormatCode(std::string_view code) {
    // "General" in any ASCII case shows no date and is answered before the scan.
    if (lowerAscii(code) == "general")
        return false;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // Quoted literal text is skipped, so a quoted "days" is not read as the letters d, a, y
        // and s.
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            // A backslash escapes the next character, '_' reserves its width and '*' repeats it.
            // In each case that character is literal and is skipped.
            ++i;
        } else if (c == '[') {
            // Bracketed text marks a date only for elapsed-time codes such as [h] or [mm]. Others,
            // such as [Red], are skipped up to the ']', and a '[' that never closes ends the scan
            // as no date.
            const std::size_t close = code.find(']', i);
            const std::string_view inside =
                code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inside.empty() && std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos)
                return true;  // elapsed time, [h]:mm
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
            // Any unquoted, unescaped d, m, y, h or s in either case marks a date: "yyyy-mm-dd"
            // does, "0.00" and "#,##0" do not.
            return true;
        }
    }
    return false;
}

bool isBuiltInDateFormat(long id) {
    // Built-in format ids in these ranges show dates. readStyles uses this only for ids that have
    // no formatCode of their own in the styles part.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A cell reference "AB12" as (row, column) from 0; nullopt when it is no reference within a worksheet.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseReference(std::string_view ref) {
    std::size_t i = 0;
    std::uint64_t column = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // The letters form a base-26 column counted from 1, in either case. Example: "AB12" gives
        // column 1 × 26 + 2 = 28 and row 12, returned as (11, 27).
        column = column * 26 + std::uint64_t((ref[i] | 0x20) - 'a' + 1);
        if (column > kXlsxMaxColumns)
            return std::nullopt;
        ++i;
    }
    std::uint64_t row = 0;
    const std::size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        row = row * 10 + std::uint64_t(ref[i] - '0');
        if (row > kXlsxMaxRows)
            return std::nullopt;
        ++i;
    }
    // No letters, no digits, or anything after the digits, as in "A1:B2" or "$A$1", gives nullopt.
    if (column == 0 || row == 0 || i == digits || i != ref.size())
        return std::nullopt;
    return std::pair{std::uint32_t(row - 1), std::uint32_t(column - 1)};
}

class Budget {
public:
    explicit Budget(std::size_t bytes) : left_(bytes) {}
    bool take(std::size_t bytes) {
        if (bytes > left_)
            return false;
        left_ -= bytes;
        return true;
    }

private:
    std::size_t left_;
};

constexpr const char* kTooLarge =
    "The workbook needs more memory than its size allows; it is damaged or hostile.";

}  // namespace

// One reading of a workbook: the archive, the budget and what the shared parts give the sheets.
class XlsxReading {
public:
    XlsxReading(std::span<const std::uint8_t> file, std::string& error)
        : file_(file), error_(error), budget_(workbookMemoryBudget(file.size())) {}

    std::optional<XlsxWorkbook> read() {
        // The archive gets a budget of the same size for its own use; budget_ counts only what
        // this reading keeps.
        zip_ = ZipArchive::open(file_, workbookMemoryBudget(file_.size()), error_);
        if (!zip_)
            return std::nullopt;
        std::string workbookPart = "xl/workbook.xml";
        Relations root;
        // Without root relations, or without one whose type ends in officeDocument, the workbook
        // is read from xl/workbook.xml. With several such relations, whichever the map yields last
        // wins.
        if (zip_->contains("_rels/.rels")) {
            if (!readRelations("_rels/.rels", "", root))
                return std::nullopt;
            for (const auto& [id, rel] : root) {
                if (endsWith(rel.type, "/officeDocument"))
                    workbookPart = rel.target;
            }
        }
        struct Listed {
            std::string name, id;
        };
        std::vector<Listed> listed;
        bool from1904 = false;
        XmlPieces::Handlers h;
        h.start = [&](std::string_view name, const char** a) {
            if (name == "sheet") {
                const char* sheetName = XmlPieces::attribute(a, "name");
                const char* id = XmlPieces::attribute(a, "id");
                // The sheet count is capped at kMaxSheets. A sheet without a name or an id keeps
                // an empty one.
                if (listed.size() >= kMaxSheets) {
                    error_ = "The workbook lists more than 1,024 sheets.";
                    return false;
                }
                listed.push_back({sheetName ? sheetName : "", id ? id : ""});
            } else if (name == "workbookPr") {
                const char* date1904 = XmlPieces::attribute(a, "date1904");
                from1904 = date1904 != nullptr &&
                           (std::string_view(date1904) == "1" || std::string_view(date1904) == "true");
            }
            return true;
        };
        if (!parsePart(workbookPart, std::move(h)))
            return std::nullopt;
        from1904_ = from1904;

        Relations relations;
        const std::string relsPart = relsOf(workbookPart);
        // A missing relations part is allowed and leaves every sheet without a worksheet. A
        // relations part that exists but fails to read fails the workbook.
        if (zip_->contains(relsPart) && !readRelations(relsPart, folderOf(workbookPart), relations))
            return std::nullopt;
        // The two loops fix the order: every styles part is read before any shared-strings part.
        for (const auto& [id, rel] : relations) {
            if (endsWith(rel.type, "/styles") && !readStyles(rel.target))
                return std::nullopt;
        }
        for (const auto& [id, rel] : relations) {
            if (endsWith(rel.type, "/sharedStrings") && !readSharedStrings(rel.target))
                return std::nullopt;
        }

        XlsxWorkbook book;
        // Every listed sheet is kept in workbook order, even one whose relation is missing or is
        // not a worksheet, such as a chart sheet; that sheet stays empty with worksheet false.
        for (const Listed& l : listed) {
            XlsxWorkbook::Sheet sheet;
            sheet.name = l.name;
            const auto rel = relations.find(l.id);
            if (rel != relations.end() && endsWith(rel->second.type, "/worksheet")) {
                sheet.worksheet = true;
                if (!readSheet(rel->second.target, sheet))
                    return std::nullopt;
            }
            if (!budget_.take(kCellCost + sheet.name.size())) {
                error_ = kTooLarge;
                return std::nullopt;
            }
            book.sheets_.push_back(std::move(sheet));
        }
        return book;
    }

private:
    struct Relation {
        std::string type, target;
    };
    using Relations = std::unordered_map<std::string, Relation>;

    bool parsePart(const std::string& part, XmlPieces::Handlers handlers) {
        XmlPieces xml(std::move(handlers));
        // The part is streamed piece by piece into the XML parser, and both the archive read and
        // the parser's finish must succeed.
        return zip_->read(
                   part, [&](std::string_view piece) { return xml.feed(piece, error_); }, error_) &&
               xml.finish(error_);
    }

    bool readRelations(const std::string& part, const std::string& folder, Relations& out) {
        XmlPieces::Handlers h;
        h.start = [&](std::string_view name, const char** a) {
            if (name != "Relationship")
                return true;
            const char* id = XmlPieces::attribute(a, "Id");
            const char* type = XmlPieces::attribute(a, "Type");
            const char* target = XmlPieces::attribute(a, "Target");
            const char* mode = XmlPieces::attribute(a, "TargetMode");
            // Relations that lack an id, a type or a target are ignored, and so are external ones.
            if (id == nullptr || type == nullptr || target == nullptr ||
                (mode != nullptr && std::string_view(mode) == "External"))
                return true;
            if (!budget_.take(kCellCost + std::string_view(type).size() + std::string_view(target).size())) {
                error_ = kTooLarge;
                return false;
            }
            // Targets are resolved against the folder of the part the relations describe. When two
            // relations share an id, try_emplace keeps the first.
            out.try_emplace(id, Relation{type, resolvePart(folder, target)});
            return true;
        };
        return parsePart(part, std::move(h));
    }

    bool readStyles(const std::string& part) {
        std::unordered_map<long, bool> dateFormats;
        int depthInCellXfs = 0;
        XmlPieces::Handlers h;
        h.start = [&](std::string_view name, const char** a) {
            if (name == "numFmt") {
                const char* id = XmlPieces::attribute(a, "numFmtId");
                const char* code = XmlPieces::attribute(a, "formatCode");
                if (id != nullptr && code != nullptr) {
                    if (!budget_.take(kCellCost)) {
                        error_ = kTooLarge;
                        return false;
                    }
                    // Each numFmt maps its id to whether its code shows a date; a later numFmt
                    // with the same id replaces the earlier one.
                    dateFormats[std::strtol(id, nullptr, 10)] = isDateFormatCode(code);
                }
            } else if (name == "cellXfs") {
                ++depthInCellXfs;
            } else if (name == "xf" && depthInCellXfs > 0) {
                const char* id = XmlPieces::attribute(a, "numFmtId");
                const long format = id != nullptr ? std::strtol(id, nullptr, 10) : 0;
                const auto custom = dateFormats.find(format);
                if (!budget_.take(1)) {
                    error_ = kTooLarge;
                    return false;
                }
                dateStyles_.push_back(custom != dateFormats.end() ? custom->second
                                                                  : isBuiltInDateFormat(format));
            }
            return true;
        };
        h.end = [&](std::string_view name) {
            if (name == "cellXfs")
                --depthInCellXfs;
            return true;
        };
        return parsePart(part, std::move(h));
    }

    // Collects character data of <t> elements, leaving out phonetic runs.
    struct TextCollector {
        std::string text;
        int inT = 0, inPhonetic = 0;
        // Counters let nested or repeated elements balance, and text of a <t> inside <rPh> is left
        // out.
        bool start(std::string_view name) {
            if (name == "t")
                ++inT;
            else if (name == "rPh")
                ++inPhonetic;
            return true;
        }
        void end(std::string_view name) {
            if (name == "t")
                --inT;
            else if (name == "rPh")
                --inPhonetic;
        }
        bool add(std::string_view piece) {
            if (inT > 0 && inPhonetic == 0)
                text.append(piece);
            // The answer turns false once the collected text exceeds kMaxTextBytes.
            return text.size() <= kMaxTextBytes;
        }
    };

    bool readSharedStrings(const std::string& part) {
        TextCollector collector;
        bool inItem = false;
        XmlPieces::Handlers h;
        h.start = [&](std::string_view name, const char**) {
            // Each <si> starts a fresh collector. The runs of a rich-text item are joined, since
            // every <t> inside it adds its text.
            if (name == "si") {
                inItem = true;
                collector = TextCollector{};
            }
            return collector.start(name);
        };
        h.end = [&](std::string_view name) {
            collector.end(name);
            if (name == "si" && inItem) {
                inItem = false;
                if (!budget_.take(kCellCost + collector.text.size())) {
                    error_ = kTooLarge;
                    return false;
                }
                // Entries are appended in document order, so the value of an s-type cell is an
                // index into this vector.
                sharedStrings_.push_back(unescapeText(collector.text));
            }
            return true;
        };
        h.text = [&](std::string_view piece) {
            if (inItem && !collector.add(piece)) {
                error_ = "The workbook holds a text longer than a cell holds.";
                return false;
            }
            return true;
        };
        return parsePart(part, std::move(h));
    }

    bool readSheet(const std::string& part, XlsxWorkbook::Sheet& sheet) {
        std::int64_t row = -1, column = -1;
        bool inCell = false, inValue = false;
        std::string type, value;
        long style = 0;
        TextCollector inlineText;
        XmlPieces::Handlers h;
        h.start = [&](std::string_view name, const char** a) {
            if (name == "row") {
                const char* r = XmlPieces::attribute(a, "r");
                // A row without r follows the previous one. row starts at -1, so the first such
                // row is number 1 with index 0. Numbers outside 1 to kXlsxMaxRows are refused.
                const long long n = r != nullptr ? std::strtoll(r, nullptr, 10) : row + 2;
                if (n < 1 || n > kXlsxMaxRows) {
                    error_ = "A row of the workbook lies outside the 1,048,576 rows a worksheet holds.";
                    return false;
                }
                row = n - 1;
                // The column restarts with each row, so the first cell without r in it lands in
                // column 0.
                column = -1;
            } else if (name == "c") {
                const char* r = XmlPieces::attribute(a, "r");
                if (r != nullptr) {
                    const auto place = parseReference(r);
                    if (!place) {
                        error_ = "A cell of the workbook has no valid reference.";
                        return false;
                    }
                    row = place->first;
                    column = place->second;
                } else {
                    // A cell without r sits one column right of the previous cell. A cell with r
                    // also moves row, so later cells follow from it.
                    ++column;
                }
                if (row < 0 || column >= kXlsxMaxColumns) {
                    error_ = "A cell of the workbook lies outside the 16,384 columns a worksheet holds.";
                    return false;
                }
                const char* t = XmlPieces::attribute(a, "t");
                const char* s = XmlPieces::attribute(a, "s");
                // A missing t means a number, and a missing s means style 0.
                type = t != nullptr ? t : "n";
                style = s != nullptr ? std::strtol(s, nullptr, 10) : 0;
                value.clear();
                inlineText = TextCollector{};
                inCell = true;
            } else if (name == "v" && inCell) {
                inValue = true;
            } else if (inCell) {
                // Other elements inside the cell go to the inline collector, which keeps only text
                // inside <t>, so formula text in <f> is ignored.
                inlineText.start(name);
            }
            return true;
        };
        h.text = [&](std::string_view piece) {
            if (inValue) {
                value.append(piece);
                if (value.size() > kMaxTextBytes) {
                    error_ = "The workbook holds a text longer than a cell holds.";
                    return false;
                }
            } else if (inCell && !inlineText.add(piece)) {
                error_ = "The workbook holds a text longer than a cell holds.";
                return false;
            }
            return true;
        };
        h.end = [&](std::string_view name) {
            if (name == "v") {
                inValue = false;
            } else if (name == "c" && inCell) {
                inCell = false;
                // An empty <c/>, or a cell whose value gives nullopt, still reaches keepCell and
                // is counted in the sheet's area.
                return keepCell(sheet, std::uint32_t(row), std::uint32_t(column),
                                cellValue(type, value, inlineText.text, style));
            } else if (inCell) {
                inlineText.end(name);
            }
            return true;
        };
        return parsePart(part, std::move(h));
    }

    std::optional<std::string> cellValue(const std::string& type, const std::string& value,
                                         const std::string& inlineText, long style) const {
        if (type == "inlineStr")
            return unescapeText(inlineText);
        if (value.empty())
            return std::nullopt;
        // A shared-string index must parse as a number inside the table. Example: with five
        // strings, "3" gives the fourth and "7" gives an empty cell.
        if (type == "s") {
            const auto index = parseNumber(value);
            if (!index || *index < 0 || *index >= double(sharedStrings_.size()))
                return std::nullopt;
            return sharedStrings_[std::size_t(*index)];
        }
        if (type == "str")
            return unescapeText(value);
        if (type == "b")
            return std::string(value == "1" || value == "true" ? "TRUE" : "FALSE");
        if (type == "e")
            return std::nullopt;  // an error value reads as empty
        if (type == "d") {
            // An ISO date keeps its first 19 characters with the 'T' at index 10 made a blank, so
            // any fraction or zone beyond them is dropped.
            std::string text = value.substr(0, 19);
            if (text.size() > 10 && text[10] == 'T')
                text[10] = ' ';
            return text;
        }
        const auto number = parseNumber(value);
        if (!number)
            return std::nullopt;
        // A number under a date style becomes date text when its serial is in range. Any other
        // number, or a style index past the end of dateStyles_, uses numberText.
        if (style >= 0 && std::size_t(style) < dateStyles_.size() && dateStyles_[std::size_t(style)]) {
            if (auto date = serialDateText(*number, from1904_))
                return date;
        }
        return numberText(*number);
    }

    bool keepCell(XlsxWorkbook::Sheet& sheet, std::uint32_t row, std::uint32_t column,
                  std::optional<std::string> text) {
        // Every cell is charged, even an empty one, so a sheet of blank cells still uses up the
        // budget.
        if (!budget_.take(kCellCost + (text ? text->size() : 0))) {
            error_ = kTooLarge;
            return false;
        }
        CellArea& area = sheet.area;
        if (area.empty) {
            area = {row, row, column, column, false};
        } else {
            area.firstRow = std::min(area.firstRow, row);
            area.lastRow = std::max(area.lastRow, row);
            area.firstColumn = std::min(area.firstColumn, column);
            area.lastColumn = std::max(area.lastColumn, column);
        }
        // column is below kXlsxMaxColumns, so row × kXlsxMaxColumns + column is distinct for every
        // place on the sheet.
        const std::uint64_t key = std::uint64_t(row) * kXlsxMaxColumns + column;
        // An empty or absent value erases any earlier cell with the same reference, so the last
        // occurrence wins.
        if (text && !text->empty())
            sheet.cells[key] = std::move(*text);
        else
            sheet.cells.erase(key);
        return true;
    }

    std::span<const std::uint8_t> file_;
    std::string& error_;
    Budget budget_;
    std::unique_ptr<ZipArchive> zip_;
    std::vector<std::string> sharedStrings_;
    std::vector<bool> dateStyles_;
    bool from1904_ = false;
};

std::optional<XlsxWorkbook> XlsxWorkbook::parse(std::span<const std::uint8_t> file, std::string& error) {
    // The reading keeps to its budget; should memory still run out, the
    // workbook is refused like a damaged one rather than ending the program.
    try {
        return XlsxReading(file, error).read();
    } catch (const std::bad_alloc&) {
        error = kTooLarge;
    } catch (const std::length_error&) {
        error = kTooLarge;
    }
    return std::nullopt;
}

int XlsxWorkbook::findSheet(std::string_view utf8Name) const {
    // Names are compared ignoring ASCII case; the first match wins, and no match gives -1.
    const std::string wanted = lowerAscii(utf8Name);
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (lowerAscii(sheets_[i].name) == wanted)
            return int(i);
    }
    return -1;
}

bool XlsxWorkbook::isWorksheet(int sheet) const {
    return sheet >= 0 && sheet < sheetCount() && sheets_[std::size_t(sheet)].worksheet;
}

CellArea XlsxWorkbook::usedArea(int sheet) const {
    return sheet >= 0 && sheet < sheetCount() ? sheets_[std::size_t(sheet)].area : CellArea{};
}

std::optional<std::string> XlsxWorkbook::cellText(int sheet, std::uint32_t row, std::uint32_t column) const {
    // Positions outside the worksheet limits are refused before the key is formed, so they cannot
    // alias a real cell.
    if (sheet < 0 || sheet >= sheetCount() || row >= kXlsxMaxRows || column >= kXlsxMaxColumns)
        return std::nullopt;
    const auto& cells = sheets_[std::size_t(sheet)].cells;
    const auto cell = cells.find(std::uint64_t(row) * kXlsxMaxColumns + column);
    if (cell == cells.end())
        return std::nullopt;
    return cell->second;
}

}  // namespace gloss::xls
