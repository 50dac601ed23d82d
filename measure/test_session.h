#pragma once
// The test page's work as a file: the rows (a TestDocument), the file they
// belong to, whether they changed since that file was read or written, the
// journal that keeps unsaved rows safe from a crash, the readings counted and
// the most test rows the page may hold. Opening and saving a test data file
// (".vkg") or a workbook (".xls", ".xlsx") go through here; the page asks the
// questions, shows the messages and presents the rows. Qt-free.
//
//   save(path)          one call: writes the rows to path; on success path is
//                       the session's file and the rows count as saved
//   read(path) + take() opening: read gives the file's contents or why it
//                       cannot be opened; take makes the chosen standard
//                       (and its records, up to the limit) the session's rows
//   reset()             New: no file, no rows, nothing counted
//   markChanged()       the rows changed; the journal starts with the first change
#include <functional>
#include <memory>
#include <string>

#include "export/workbook_layouts.h"
#include "measure/session_journal.h"
#include "measure/test_document.h"
#include "protocol/geometry.h"
#include "protocol/standard_list.h"

namespace gloss {

// The instrument as the link knows it at the time of asking.
struct SessionInstrument {
    bool present = false;  // there is a link (linked or not): its strings and capacity count
    bool linked = false;   // an instrument is linked on it now
    std::string version;
    std::string model;
    Capacity capacity;
};

enum class SaveFailure {
    None,
    UnknownEnding,  // neither ".vkg" nor ".xls" / ".xlsx"
    NoStandard,     // a test data file needs a standard
    TooManyRows,    // more test rows than the file layout holds (rows, cap)
    WriteFailed,    // the test data file could not be written
    WorkbookFailed  // the workbook writer failed (and has said why)
};

struct SaveResult {
    SaveFailure failure = SaveFailure::None;
    std::string path;  // the file written, or the one that could not be
    int rows = 0;      // TooManyRows: the test rows and the layout's cap
    int cap = 0;
    bool ok() const { return failure == SaveFailure::None; }
};

enum class OpenFailure {
    None,
    UnknownEnding,       // neither ".vkg" nor ".xls" / ".xlsx": nothing read
    Unreadable,          // the test data file cannot be read
    InstrumentMismatch,  // the test data file is another instrument's
    NoStandards,         // the test data file holds no standard
    WorkbookFailed       // the workbook reader failed (and has said why)
};

// What a file holds, read but not yet taken.
struct OpenedFile {
    OpenFailure failure = OpenFailure::None;
    std::string path;
    bool workbook = false;
    std::unique_ptr<StandardList> standards;  // a test data file's standards
    xls::TestWorkbookContent content;         // a workbook's rows
    bool ok() const { return failure == OpenFailure::None; }
    int standardCount() const;
};

class TestSession {
public:
    struct Hooks {
        // The instrument now; none: no link.
        std::function<SessionInstrument()> instrument;
        // The template, texts and messages of a workbook save (the model is the session's).
        std::function<xls::WorkbookWriteContext()> workbookWriting;
        // The messages of a workbook read.
        std::function<xls::WorkbookMessages()> workbookReading;
    };

    explicit TestSession(Hooks hooks = {});
    ~TestSession();  // leaves the journal where it is: only endJournal() ends it
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    TestDocument& document() { return document_; }
    const TestDocument& document() const { return document_; }

    const std::string& filePath() const { return filePath_; }
    bool changed() const { return changed_; }
    void markChanged();
    // New: no file, no rows, nothing counted (closeFile(), then clearRows()).
    void reset();
    // The rows belong to no file and count as saved; the journal ends.
    void closeFile();
    // No rows and nothing counted, the journal's snapshot taken of that.
    void clearRows();

    // Readings received for test rows, also those the record limit refused;
    // a workbook brings its own count.
    int sampleCounter() const { return sampleCounter_; }
    void setSampleCounter(int n) { sampleCounter_ = n; }
    void countSample() { ++sampleCounter_; }
    // The most test rows: with no instrument linked, a V6/V7 one, or by the capacity answer.
    int recordLimit() const;
    SessionInstrument instrument() const;

    SaveResult save(const std::string& path);
    OpenedFile read(const std::string& path) const;
    // Takes standard `chosen` of a test data file, or a workbook's rows, as
    // the saved state of that file; returns the test rows left out for the limit.
    int take(const OpenedFile& file, int chosen);

    // ---- the journal of unsaved work ----
    // Journals from now on at path (none: not kept). A journal a crash left
    // there stays until it is restored or discarded.
    void setJournalPath(const std::string& path, SessionJournal::FailureListener listener = {});
    std::string journalPath() const;
    bool hasUnendedJournal() const;
    RestoredSession readUnendedJournal(TestDocument& restored) const;
    // Rows of such a journal become the session's unsaved work on sourcePath.
    void takeRestored(const TestDocument& restored, const std::string& sourcePath);
    // Sets such a journal aside (beside it, ".discarded").
    void discardUnendedJournal();
    // The snapshot of unchanged rows that makes the first change cheap.
    void prepareJournal();
    void endJournal();

private:
    SaveResult saveTestFile(const std::string& path);
    SaveResult saveWorkbook(const std::string& path);
    void readTestFileInto(OpenedFile& file) const;
    void readWorkbookInto(OpenedFile& file) const;
    void saved(const std::string& path);

    Hooks hooks_;
    TestDocument document_;
    std::unique_ptr<SessionJournal> journal_;
    std::string filePath_;
    bool changed_ = false;
    int sampleCounter_ = 0;
};

}  // namespace gloss
