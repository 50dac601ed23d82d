/*
 * Writes and reads the shared one-sheet layout through CExcel. WorkbookWriter opens the language's
 * template from memory. Each writer then puts the standards summary into (1, 1) before writeCounts
 * appends the samples summary to it, and saves only after every step has succeeded. The standard,
 * when there is one, takes kStandardRow and the records follow it, so a record's row depends on
 * whether a standard was written. readTestWorkbook walks the same cells back: whether there is a
 * standard comes from the number that starts (1, 1), and the record count from the text after its
 * ", ".
 */
#include "export/workbook_layouts.h"

#include <cstdlib>
#include <cstring>

#include "export/biff_bytes.h"
#include "export/cexcel.h"
#include "export/data_rows.h"
#include "measure/atomic_file.h"
#include "measure/local_time.h"
#include "protocol/decimal_text.h"
#include "protocol/gbk_codec.h"

namespace gloss::xls {
namespace {

// The row of the standard. Records begin on the row after it, or on this row when there is no
// standard.
constexpr int kStandardRow = 5;

// Replaces every "<r>" with the number, and resumes the search after the inserted digits so they
// are never scanned again. Example: "<r> of <r>" with 3 gives "3 of 3".
std::string withNumber(std::string text, long long number) {
    const std::string value = std::to_string(number);
    for (std::size_t at = text.find("<r>"); at != std::string::npos; at = text.find("<r>", at + value.size()))
        text.replace(at, 3, value);
    return text;
}

// Writes one workbook: the template is loaded, filled by fill() and saved
// only when fill() succeeded.
class WorkbookWriter {
public:
    WorkbookWriter(const std::string& path, const WorkbookWriteContext& context)
        : context_(context), book_(path, "Sheet1", context.messages.engineError) {}

    // 1, or 0 after the template or the workbook failed to open.
    int open() {
        // The template is read whole and refused beyond 64 MiB (64 << 20 bytes). Any read error is
        // reported as a missing template, through its message when one is set.
        const ReadFileResult file = readWholeFile(context_.templatePath, std::size_t(64) << 20);
        if (file.error) {
            if (context_.messages.templateMissing)
                context_.messages.templateMissing();
            return 0;
        }
        return book_.openFrom(file.bytes) == 1 ? 1 : 0;
    }
    bool set(int r, int c, const std::string& text) { return book_.setCell(r, c, text) == 1; }
    bool get(int r, int c, std::string& text) { return book_.getCell(r, c, text) == 1; }
    int save() { return book_.save(); }

    bool writeStandardRow(const StandardRecord& s) {
        const DataRow cells = standardRowCells(s, context_.model);
        for (int c = 0; c < kDataColumns; ++c) {
            if (!set(kStandardRow, c, cells[c]))
                return false;
        }
        return true;
    }

    // row and k come separately because callers choose where records start (after the standard or
    // on kStandardRow), while k is the record's own index in its list.
    bool writeRecordRow(int row, int k, const TestRecord& record, const StandardRecord* standard) {
        const DataRow cells = recordRowCells(k, record, standard, context_.model);
        for (int c = 0; c + 1 < kDataColumns; ++c) {  // a record has no tolerance cell
            if (!set(row, c, cells[c]))
                return false;
        }
        return true;
    }

    // The model and count cells and the whole summary; false when the summary failed.
    bool writeCounts(long long count) {
        // Only reading (1, 1) back and rewriting it decide the result; the label, model and count
        // cells are set whatever they answer.
        const WorkbookTexts& t = context_.texts;
        set(2, 1, t.modelLabel);
        set(3, 1, t.recordCountLabel);
        std::string summary;
        // (1, 1) must already hold the standards summary. With the texts "<r> std" and "<r> smp"
        // and a count of 40 it becomes "1 std, 40 smp", and readTestWorkbook splits on that ", ".
        if (!get(1, 1, summary))
            return false;
        set(2, 2, context_.model);
        set(3, 2, std::to_string(count));
        return set(1, 1, summary + ", " + withNumber(t.samplesSummary, count));
    }

private:
    const WorkbookWriteContext& context_;
    CExcel book_;
};

// The leading integer of a text, as atoi reads it.
long long leadingInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

double decimal(const std::string& text) {
    return gloss::leadingDecimal(text);
}

}  // namespace

std::uint32_t workbookRecordLimit(const WorkbookInstrument& instrument) {
    if (!instrument.linked)
        return 10000;
    // The test is a prefix match, so "V6.0" and "v7x" match and "6" does not. Any other linked
    // version uses recordsPerStandard as it is, even 0.
    for (const char* prefix : {"V6", "v6", "V7", "v7"}) {
        if (instrument.version.rfind(prefix, 0) == 0)
            return 100;
    }
    return instrument.recordsPerStandard;
}

std::string workbookNameBytes(std::string_view utf8) {
    // Works on UTF-16 units so that a high surrogate with a unit after it is converted together
    // with that unit as one character; i then skips the second unit.
    const std::u16string units = utf16FromUtf8(utf8);
    std::string marked;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size();
        const std::string one = utf8FromUtf16(std::u16string_view(units).substr(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
        // A character that utf8ToGbk cannot convert becomes '?' before the whole text is cut to
        // kNameBytes GBK bytes.
        marked += utf8ToGbk(one) ? one : std::string("?");
    }
    return utf8ToGbkFitting(marked, kNameBytes).bytes;
}

std::string templateFileName(int languageIndex) {
    switch (languageIndex) {
        case 0:
            return "Excel01_en.xls";
        case 1:
            return "Excel01.xls";
        default:
            return "Excel01_TW.xls";
    }
}

int writeInstrumentWorkbook(const StandardList& list, int index, const std::string& path,
                            const WorkbookWriteContext& context) {
    const StandardItem* item = nullptr;
    int records = 0;
    // getStand and getRecordCount report success with 0. A bad index, a failing call or a null
    // item gives 0 before the template is opened or any file is written.
    if (index < 0 || index >= list.count() || list.getStand(index, &item) != 0 || item == nullptr ||
        list.getRecordCount(index, &records) != 0) {
        return 0;
    }
    WorkbookWriter book(path, context);
    if (!book.open())
        return 0;
    const StandardRecord standard = StandardRecord::fromEntry(std::span(item->entry, 32));
    // The standards summary goes in first with 1, because writeCounts reads (1, 1) back and
    // appends to it.
    if (!book.set(1, 1, withNumber(context.texts.standardsSummary, 1)) || !book.writeStandardRow(standard) ||
        !book.writeCounts(records)) {
        return 0;
    }
    // Record i always goes to row kStandardRow + 1 + i. A record that cannot be fetched is skipped
    // and its row stays blank; later records do not move up.
    for (int i = 0; i < records; ++i) {
        const std::uint8_t* record = nullptr;
        if (list.getRecord(index, i, &record) != 0 || record == nullptr)
            continue;
        if (!book.writeRecordRow(kStandardRow + 1 + i, i, TestRecord::fromEntry(std::span(record, 32)),
                                 &standard))
            return 0;
    }
    return book.save();
}

int writeTestWorkbook(const std::string& path, const StandardRecord* standard,
                      std::span<const TestRecord> samples, const WorkbookWriteContext& context) {
    WorkbookWriter book(path, context);
    if (!book.open())
        return 0;
    if (!book.set(1, 1, withNumber(context.texts.standardsSummary, standard ? 1 : 0)))
        return 0;
    int row = kStandardRow;
    if (standard != nullptr) {
        if (!book.writeStandardRow(*standard))
            return 0;
        ++row;
    }
    if (!book.writeCounts((long long)samples.size()))
        return 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (!book.writeRecordRow(row + int(k), int(k), samples[k], standard))
            return 0;
    }
    return book.save();
}

LocalSeconds parseWorkbookDate(const std::string& text) {
    // The search starts at index 1, so a '-' in the first place is not taken as the first
    // separator.
    const std::size_t dash1 = text.find('-', 1);
    if (dash1 == std::string::npos)
        return 0;
    const std::size_t dash2 = text.find('-', dash1 + 1);
    const std::size_t blank = dash2 == std::string::npos ? std::string::npos : text.find(' ', dash2 + 1);
    const std::size_t colon1 = blank == std::string::npos ? std::string::npos : text.find(':', blank + 1);
    const std::size_t colon2 = colon1 == std::string::npos ? std::string::npos : text.find(':', colon1 + 1);
    // Reads from from up to to. A missing start gives 0, and a number beyond ±100,000 gives -1 so
    // that the conversion to int cannot overflow.
    auto field = [&](std::size_t from, std::size_t to) -> int {
        if (from == std::string::npos || from >= text.size())
            return 0;
        const std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        const long v = std::strtol(part.c_str(), nullptr, 10);
        return v < -100000 || v > 100000 ? -1 : int(v);
    };
    CalendarTime t;
    t.year = field(0, dash1);
    t.month = field(dash1 + 1, dash2);
    t.day = dash2 == std::string::npos ? 0 : field(dash2 + 1, blank);
    t.hour = blank == std::string::npos ? 0 : field(blank + 1, colon1);
    t.minute = colon1 == std::string::npos ? 0 : field(colon1 + 1, colon2);
    t.second = colon2 == std::string::npos ? 0 : field(colon2 + 1, std::string::npos);
    // A calendar time that toLocalSecondsChecked rejects gives no value, and then 0.
    return toLocalSecondsChecked(t).value_or(0);
}

int readTestWorkbook(const std::string& path, const WorkbookInstrument& instrument,
                     TestWorkbookContent& content, const WorkbookMessages& messages) {
    // content is reset first. A failure therefore returns whatever was read before it, and cleared
    // stays false only when the file never opened.
    content = TestWorkbookContent{};
    CExcel book(path, "Sheet1", messages.engineError);
    if (book.open() == 0)
        return 0;
    content.cleared = true;
    const std::uint32_t limit = workbookRecordLimit(instrument);

    std::string summary;
    if (!book.getCell(1, 1, summary))
        return 0;
    const bool hasStandard = leadingInteger(summary) != 0;
    const int firstRecordRow = hasStandard ? kStandardRow + 1 : kStandardRow;
    if (hasStandard) {
        content.standard = StandardRecord{};
        StandardRecord& s = *content.standard;
        std::string model, count;
        if (book.getCell(2, 2, model) && book.getCell(3, 2, count)) {
            content.fileModel = model;
            const long long records = leadingInteger(count);
            // A linked instrument of another model, or more records than the limit, sets the
            // mismatch and leaves the standard all zero. Reading still goes on to the samples.
            if ((instrument.linked && model != instrument.model) || records > (long long)limit) {
                content.modelMismatch = true;
                if (messages.modelMismatch)
                    messages.modelMismatch();
            } else {
                std::string cells[9];
                // Cells are read left to right until the first one CExcel cannot give, so a short
                // row fills only the fields whose columns were read.
                int read = 0;
                while (read < 9 && book.getCell(kStandardRow, read, cells[read])) ++read;
                if (read > 0)
                    s.setName(workbookNameBytes(cells[0]));
                if (read > 1)
                    s.setTime(parseWorkbookDate(cells[1]));
                Reading g{};
                // Columns 2, 4 and 6 hold the three angles' values. Columns 3, 5 and 7 hold
                // differences and are not read, and column 8 is the tolerance.
                if (read > 2)
                    g.gloss20 = float(decimal(cells[2]));
                if (read > 4)
                    g.gloss60 = float(decimal(cells[4]));
                if (read > 6)
                    g.gloss85 = float(decimal(cells[6]));
                s.setReading(g);
                if (read > 8)
                    s.setTolerance(float(decimal(cells[8])));
            }
        }
    }

    summary.clear();
    // (1, 1) is read again because the sample count comes from its text after ", ". A summary
    // without that separator fails.
    if (!book.getCell(1, 1, summary))
        return 0;
    const std::size_t comma = summary.find(", ");
    if (comma == std::string::npos)
        return 0;
    const long long m = leadingInteger(summary.substr(comma + 2));
    std::string counter;
    if (!book.getCell(1, 9, counter))
        return 0;
    content.sampleCounter = int(leadingInteger(counter));
    if (m > (long long)limit)
        return 0;

    for (long long i = 0; i < m; ++i) {
        std::string model;
        if (!book.getCell(2, 2, model) || (instrument.linked && model != instrument.model))
            return 0;
        std::string cells[7];
        const int row = firstRecordRow + int(i);
        if (!book.getCell(row, 1, cells[1]) || !book.getCell(row, 2, cells[2]) ||
            !book.getCell(row, 4, cells[4]) || !book.getCell(row, 6, cells[6])) {
            return 0;
        }
        TestRecord record;
        record.setTime(parseWorkbookDate(cells[1]));
        record.setReading(
            Reading{float(decimal(cells[2])), float(decimal(cells[4])), float(decimal(cells[6]))});
        content.samples.push_back(record);
    }
    return 1;
}

}  // namespace gloss::xls
