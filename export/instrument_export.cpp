/*
 * Plans and writes the per-standard export files. planExportFiles turns each fetchable standard's
 * GBK name into a file-name stem through safeFileStem and makes the stems unique. instrumentCsv
 * builds CSV text from the shared data rows, with cells that look like formulas neutralised.
 * writeStandardFile copies the chosen standards into one list for the test-file writer.
 * FolderExport holds the plan and saves one file per saveNext call: it checks the folder once,
 * applies the existing-file policy, then writes CSV itself or hands workbooks to
 * writeInstrumentWorkbook.
 */
#include "export/instrument_export.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "measure/atomic_file.h"
#include "measure/test_document.h"
#include "protocol/gbk_codec.h"

namespace gloss::xls {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWindowsRefused = "/\\:*?\"<>|";

// The code point starting at text[at] (valid UTF-8, as the GBK codec gives)
// and its length in bytes.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    // The lead byte gives the length. A sequence cut off by the end of text counts as U+FFFD for
    // all the remaining bytes, which then become a single '_'.
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (at + length > text.size())
        return {U'\uFFFD', text.size() - at};
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return {c, length};
}

// Unsafe are C0 controls, DEL and the C1 range, U+FFFD (bytes the codec could not decode), and the
// ASCII characters in kWindowsRefused.
bool unsafeCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'\uFFFD' ||
           (c < 0x80 && kWindowsRefused.find(char(c)) != std::string_view::npos);
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// Compares the whole stem without regard to case: "Com3" and "NUL" match, while "com0" and "con1"
// do not.
bool windowsDeviceName(const std::string& stem) {
    const std::string lower = asciiLower(stem);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul")
        return true;
    return lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) &&
           lower[3] >= '1' && lower[3] <= '9';
}

// Every format other than Csv and XlsxWorkbook gets ".xls".
const char* extensionOf(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv:
            return ".csv";
        case ExportFormat::XlsxWorkbook:
            return ".xlsx";
        default:
            return ".xls";
    }
}

// A number as the data rows write it: an optional sign, digits, maybe a point and more digits.
bool isPlainNumber(const std::string& cell) {
    // The cell must not be empty, which startsLikeFormula checks first. "-1.20", "+.5" and "7."
    // pass; "-", ".", "1e5" and "1.2.3" do not.
    std::size_t at = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
    const std::size_t digitsFrom = at;
    while (at < cell.size() && cell[at] >= '0' && cell[at] <= '9') ++at;
    bool digits = at > digitsFrom;
    if (at < cell.size() && cell[at] == '.') {
        const std::size_t fractionFrom = ++at;
        while (at < cell.size() && cell[at] >= '0' && cell[at] <= '9') ++at;
        digits = digits || at > fractionFrom;
    }
    return digits && at == cell.size();
}

// Spreadsheet programs take a cell that starts with one of these for a
// formula, and a name from the meter may be "=1+2" or "@SUM": such a text
// starts with an apostrophe, which the program shows as text. Numbers and the
// lone "-" of an empty difference stay as they are.
bool startsLikeFormula(const std::string& cell) {
    // "=1+2" and "@SUM" get an apostrophe; "-0.35" and "-" do not; "-x" does.
    if (cell.empty() || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos)
        return false;
    return cell != "-" && !isPlainNumber(cell);
}

void appendCsvLine(std::string& out, const DataRow& cells) {
    for (int c = 0; c < kDataColumns; ++c) {
        if (c > 0)
            out += ',';
        appendCsvCell(out, cells[c]);
    }
    out += "\r\n";
}

}  // namespace

void appendCsvCell(std::string& out, const std::string& rawCell) {
    // The apostrophe is added before quoting is decided, and quotes inside are doubled: the cell
    // a"b,c is written as "a""b,c".
    const std::string cell = startsLikeFormula(rawCell) ? "'" + rawCell : rawCell;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string safeFileStem(std::string_view gbkName) {
    const std::string text = gbkToUtf8(gbkName);
    std::string stem;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        // Only the first character is checked for '-' or '.', and once a character is replaced the
        // stem is no longer empty: ".." gives "_." and "--a" gives "_-a".
        const bool leadingMark = stem.empty() && (c == U'-' || c == U'.');
        if (unsafeCharacter(c) || leadingMark)
            stem += '_';
        else
            stem.append(text, at, length);
        at += length;
    }
    if (stem.empty())
        return "_";
    if (windowsDeviceName(stem))
        stem += '_';
    return stem;
}

std::vector<PlannedFile> planExportFiles(const StandardList& list, std::span<const int> indexes,
                                         const std::string& folder, ExportFormat format) {
    std::vector<PlannedFile> plan;
    std::set<std::string> used;  // stems taken, compared without regard to ASCII case
    for (int index : indexes) {
        const StandardItem* item = nullptr;
        if (list.getStand(index, &item) != 0 || item == nullptr)
            continue;
        const StandardRecord standard = StandardRecord::fromEntry(std::span(item->entry, kEntryCopySize));
        const std::string base = safeFileStem(standard.name());
        std::string stem = base;
        // Later duplicates count up from 2 against the lowercase stems already used: the names
        // "A", "a", "A" give "A", "a (2)" and "A (3)".
        for (int n = 2; used.count(asciiLower(stem)) != 0; ++n) stem = base + " (" + std::to_string(n) + ")";
        used.insert(asciiLower(stem));
        plan.push_back({index, folder + "/" + stem + extensionOf(format)});
    }
    return plan;
}

std::string instrumentCsv(const StandardList& list, int index, const DataRow& headings,
                          const std::string& model) {
    const StandardItem* item = nullptr;
    if (list.getStand(index, &item) != 0 || item == nullptr)
        return {};
    const StandardRecord standard = StandardRecord::fromEntry(std::span(item->entry, kEntryCopySize));
    // A fetched standard always gets at least the byte-order mark, so an empty result means only
    // that the standard could not be fetched.
    std::string out = "\xEF\xBB\xBF";
    appendCsvLine(out, headings);
    appendCsvLine(out, standardRowCells(standard, model));
    const int records = list.recordCount(index);
    for (int k = 0; k < records; ++k) {
        // A record that cannot be read is left out, but each later record keeps its own k + 1, so
        // the numbering shows the gap.
        if (const std::uint8_t* record = list.record(index, k)) {
            appendCsvLine(out, recordRowCells(k, TestRecord::fromEntry(std::span(record, kEntryCopySize)),
                                              &standard, model));
        }
    }
    return out;
}

int writeInstrumentCsv(const StandardList& list, int index, const std::string& path, const DataRow& headings,
                       const std::string& model) {
    if (index < 0 || index >= list.count())
        return 0;
    const std::string text = instrumentCsv(list, index, headings, model);
    if (text.empty())
        return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return replaceFileAtomically(path, std::span(bytes, text.size())) ? 1 : 0;
}

std::optional<RecordCapExcess> recordCapExcess(const StandardList& list, std::span<const int> indexes,
                                               std::string_view version) {
    // A version without a cap never reports an excess; otherwise only the first selected standard
    // over the cap is reported, and indexes outside the list are passed over.
    const std::optional<int> cap = fileRecordCap(version);
    if (!cap)
        return std::nullopt;
    for (int index : indexes) {
        if (index >= 0 && index < list.count() && list.recordCount(index) > *cap)
            return RecordCapExcess{index, list.recordCount(index), *cap};
    }
    return std::nullopt;
}

TestFileResult writeStandardFile(const StandardList& list, std::span<const int> indexes,
                                 const std::string& path, const TestFileSource& source) {
    StandardList chosen;
    for (int index : indexes) {
        const StandardItem* item = nullptr;
        if (list.getStand(index, &item) != 0 || item == nullptr)
            continue;
        // The entry and each readable record are copied byte for byte into a fresh list;
        // appendRecords targets chosen.count() - 1, the entry just appended.
        EntryBytes entry{};
        std::memcpy(entry.data(), item->entry, entry.size());
        chosen.append(entry, item->kind);
        std::vector<EntryBytes> records;
        for (int k = 0; k < list.recordCount(index); ++k) {
            if (const std::uint8_t* record = list.record(index, k)) {
                EntryBytes bytes{};
                std::memcpy(bytes.data(), record, bytes.size());
                records.push_back(bytes);
            }
        }
        chosen.appendRecords(chosen.count() - 1, records);
    }
    return writeTestFile(path, chosen, source);
}

// plan_ is built from settings_ rather than the moved-from settings; this works because settings_
// is declared, and so initialised, before plan_.
FolderExport::FolderExport(const StandardList& list, std::span<const int> indexes,
                           FolderExportSettings settings, AskOverwrite askOverwrite)
    : list_(list),
      settings_(std::move(settings)),
      askOverwrite_(std::move(askOverwrite)),
      plan_(planExportFiles(list, indexes, settings_.folder, settings_.format)) {}

// Only while !finished(), since reports_.size() indexes plan_. The returned reference points into
// reports_ and stays valid only until the next saveNext.
const FileReport& FolderExport::saveNext() {
    reports_.push_back(save(plan_[reports_.size()]));
    return reports_.back();
}

// The folder is created and checked on the first call only, and that result is reused for every
// later file, so a missing folder fails each file with the same reason. ENOTDIR is reported when
// the path is not a directory but no error code was set.
bool FolderExport::folderReady(std::string& reason) {
    if (!folderChecked_) {
        folderChecked_ = true;
        std::error_code error;
        fs::create_directories(fs::path(settings_.folder), error);
        if (!fs::is_directory(fs::path(settings_.folder)))
            folderError_ = error ? error.message() : std::strerror(ENOTDIR);
    }
    reason = folderError_;
    return folderError_.empty();
}

FileReport FolderExport::save(const PlannedFile& file) {
    FileReport report{file.index, file.path, FileOutcome::Written, FileFailure::None, {}};
    auto fail = [&](FileFailure failure, std::string detail) {
        report.outcome = FileOutcome::Failed;
        report.failure = failure;
        report.detail = std::move(detail);
        return report;
    };
    std::string reason;
    if (!folderReady(reason))
        return fail(FileFailure::FolderNotMade, reason);

    std::error_code error;
    // The error_code overload keeps a missing path from throwing; such a path is neither existing
    // nor a regular file and goes straight to writing.
    const fs::file_status status = fs::status(fs::path(file.path), error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return fail(FileFailure::NotAFile, {});
    if (fs::is_regular_file(status)) {
        // Ask without a callback counts as a no, so the file is skipped.
        const bool write =
            settings_.policy == ExistingFilePolicy::Overwrite ||
            (settings_.policy == ExistingFilePolicy::Ask && askOverwrite_ && askOverwrite_(file.path));
        if (!write) {
            report.outcome = FileOutcome::Skipped;
            return report;
        }
    }

    if (settings_.format == ExportFormat::Csv) {
        // errno is cleared so that only a failure inside this write supplies the detail; otherwise
        // the detail is empty.
        errno = 0;
        if (writeInstrumentCsv(list_, file.index, file.path, settings_.csvHeadings, settings_.model) != 1)
            return fail(FileFailure::CannotWrite, errno != 0 ? std::strerror(errno) : std::string());
        return report;
    }
    WorkbookWriteContext context;
    context.templatePath = settings_.templatePath;
    context.model = settings_.model;
    context.texts = settings_.texts;
    // WorkbookError is assumed unless the template callback fires, and of several engine messages
    // only the first is kept.
    FileFailure failure = FileFailure::WorkbookError;
    std::string detail;
    context.messages.engineError = [&](const std::string& text) {
        if (detail.empty())
            detail = text;
    };
    context.messages.templateMissing = [&] { failure = FileFailure::TemplateMissing; };
    if (writeInstrumentWorkbook(list_, file.index, file.path, context) != 1)
        return fail(failure, detail);
    return report;
}

}  // namespace gloss::xls
