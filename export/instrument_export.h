#pragma once
// Saving standards downloaded from the instrument: one file per standard in a
// folder (a workbook, or a CSV file with the workbook's columns), or all of
// them in one standard file (".vkg"). Qt-free; the export wizard asks the
// questions, shows the progress and reports the failures.
//
// File names. A standard's file is "<folder>/<stem>.xls" (or ".xlsx", ".csv"), the stem
// made from the name's bytes by safeFileStem(). The bytes come from the
// instrument, so the stem never names another folder nor an unusable file:
// each unsafe character is replaced by '_' and the rest of the name is kept.
//
// Two selected standards whose stems are the same (the same name, or names
// that differ only in replaced characters, or only in case, which Windows and
// USB sticks do not tell apart) would write one file twice: the second would
// replace the first under "overwrite", be skipped under "skip" and ask about a
// file this very save just wrote under "ask". Instead every later one gets the
// stem "<stem> (2)", "<stem> (3)", ... in selection order, so each selected
// standard has its own file and saving the same selection again meets the
// same names; the existing-file policy then applies to files that were there
// before the save.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/data_rows.h"
#include "export/workbook_layouts.h"
#include "measure/test_data_file.h"
#include "protocol/standard_list.h"

namespace gloss::xls {

// Workbook: Excel 97-2003 (".xls"); XlsxWorkbook: Excel 2007+ (".xlsx"), the same cells and layout.
enum class ExportFormat : int { Workbook = 0, StandardFile = 1, Csv = 2, XlsxWorkbook = 3 };
enum class ExistingFilePolicy : int { Skip = 0, Overwrite = 1, Ask = 2 };

// A file name stem (UTF-8) for a standard's name (GBK bytes). Replaced by '_':
// bytes that do not decode, control characters, the separators '/' and '\',
// the characters Windows refuses in names (: * ? " < > |), and a leading '-'
// (read as an option by command-line tools) or '.' (a hidden file; "." and
// ".."). A Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) gets a '_'
// appended. An empty name gives "_".
std::string safeFileStem(std::string_view gbkName);

// The file of each selected standard that can be fetched, in selection
// order, with stems made unique as described above.
struct PlannedFile {
    int index = 0;  // into the list
    std::string path;
};
std::vector<PlannedFile> planExportFiles(const StandardList& list, std::span<const int> indexes,
                                         const std::string& folder, ExportFormat format);

// A CSV file of one standard: UTF-8 with a byte-order mark (spreadsheet
// programs then read the Chinese), a header line with the workbook's column
// titles, the standard's row and one row per record, cells as the workbook
// has them ('.' decimals), ',' between cells, CRLF line ends (RFC 4180). A
// text that starts like a formula gets a leading apostrophe (see the .cpp).
std::string instrumentCsv(const StandardList& list, int index, const DataRow& headings,
                          const std::string& model);
// One cell of such a file appended to out: in quotes where it holds a ',', a
// quote or a line break, behind an apostrophe where it starts like a formula.
void appendCsvCell(std::string& out, const std::string& cell);
// 1 done, 0 failed (index out of range or the file not written); atomic.
int writeInstrumentCsv(const StandardList& list, int index, const std::string& path, const DataRow& headings,
                       const std::string& model);

// The first selected standard with more records than the file layout of
// version keeps (the writer would keep only the first ones), or none.
struct RecordCapExcess {
    int index = 0;  // into the list
    int records = 0;
    int cap = 0;
};
std::optional<RecordCapExcess> recordCapExcess(const StandardList& list, std::span<const int> indexes,
                                               std::string_view version);

// All selected standards that can be fetched, in selection order, with their
// records, in one test data file (measure's writer, atomic). Check
// recordCapExcess() first: the writer cuts longer standards.
TestFileResult writeStandardFile(const StandardList& list, std::span<const int> indexes,
                                 const std::string& path, const TestFileSource& source);

enum class FileOutcome { Written, Skipped, Failed };
enum class FileFailure {
    None,
    FolderNotMade,    // the folder did not exist and could not be created (detail: the system's reason)
    NotAFile,         // a folder or another non-file stands at the path
    TemplateMissing,  // the workbook template could not be read
    WorkbookError,    // the workbook engine's reason in detail
    CannotWrite,      // the file could not be written (detail: the system's reason)
};
struct FileReport {
    int index = 0;
    std::string path;
    FileOutcome outcome = FileOutcome::Written;
    FileFailure failure = FileFailure::None;
    std::string detail;
};

struct FolderExportSettings {
    ExportFormat format = ExportFormat::Workbook;  // Workbook, XlsxWorkbook or Csv
    std::string folder;
    ExistingFilePolicy policy = ExistingFilePolicy::Skip;
    std::string model;         // the instrument model string
    std::string templatePath;  // workbooks
    WorkbookTexts texts;       // workbooks
    DataRow csvHeadings;       // CSV
};

// One file per selected standard, one file a step, so that the caller can
// show progress and stop between files. A missing folder is created before
// the first file; a failed file does not stop the others.
class FolderExport {
public:
    // Asked (under ExistingFilePolicy::Ask) whether the file at path, which
    // exists, may be replaced.
    using AskOverwrite = std::function<bool(const std::string& path)>;

    FolderExport(const StandardList& list, std::span<const int> indexes, FolderExportSettings settings,
                 AskOverwrite askOverwrite);

    int total() const { return int(plan_.size()); }
    int done() const { return int(reports_.size()); }
    bool finished() const { return done() == total(); }
    // Saves (or skips) the next file. Only while !finished().
    const FileReport& saveNext();
    const std::vector<FileReport>& reports() const { return reports_; }

private:
    FileReport save(const PlannedFile& file);
    bool folderReady(std::string& reason);

    const StandardList& list_;
    FolderExportSettings settings_;
    AskOverwrite askOverwrite_;
    std::vector<PlannedFile> plan_;
    std::vector<FileReport> reports_;
    bool folderChecked_ = false;
    std::string folderError_;
};

}  // namespace gloss::xls
