/*
 * Ties a TestDocument to the file it came from and to a crash journal, and routes saving and
 * opening by the path's ending to the test data file or workbook code. The link is asked for the
 * instrument through hooks each time it is needed. Opening has two steps: read() fills an
 * OpenedFile without touching the session, and take() then replaces the rows and the file path.
 * The journal is attached to the document as an observer. It is snapshotted through prepare()
 * while the rows are unchanged, begun on the first change, and ended when the rows are saved,
 * closed or replaced by an opened file.
 */
#include "measure/test_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "export/cexcel.h"
#include "measure/test_control.h"

namespace gloss {

namespace {

// The file kind goes by the last four characters, in any case.
std::string lastFour(const std::string& path) {
    // A path shorter than four characters is used whole, and lowercasing makes ".VKG" match
    // ".vkg".
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ending;
}

bool exists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a failure count as "does not exist" instead of throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace

int OpenedFile::standardCount() const {
    // This is 0 for a workbook, or when no list was made.
    return standards != nullptr ? standards->count() : 0;
}

TestSession::TestSession(Hooks hooks) : hooks_(std::move(hooks)) {}

TestSession::~TestSession() {
    // journal_ is destroyed before document_, so the document must stop pointing at the journal
    // first.
    if (journal_ != nullptr) {
        document_.removeObserver(journal_.get());
    }
}

SessionInstrument TestSession::instrument() const {
    // Without a hook the result is the default: not present and not linked.
    return hooks_.instrument ? hooks_.instrument() : SessionInstrument{};
}

int TestSession::recordLimit() const {
    const SessionInstrument now = instrument();
    if (!now.linked) {
        // The qualification reaches the free function rather than this member; with no link it
        // gets no version and no capacity.
        return gloss::recordLimit(false, {}, 0);
    }
    return gloss::recordLimit(true, now.version, now.capacity.recordsPerStandard);
}

void TestSession::markChanged() {
    changed_ = true;
    // Unsaved work is journalled from its first change on (the snapshot
    // includes that change).
    if (journal_ != nullptr && !journal_->isOpen()) {
        // The check on isOpen means begin() runs only once; later changes reach the open journal
        // as document changes it observes.
        journal_->begin(document_, filePath_);
    }
}

void TestSession::reset() {
    // The file is closed first, so changed_ is already false when clearRows snapshots the empty
    // rows.
    closeFile();
    clearRows();
}

void TestSession::closeFile() {
    filePath_.clear();
    changed_ = false;
    endJournal();
}

void TestSession::clearRows() {
    document_.clear();
    sampleCounter_ = 0;
    // The snapshot is taken only when changed_ is false; otherwise the journal is left alone.
    prepareJournal();
}

// ---------------------------------------------------------------- save

SaveResult TestSession::save(const std::string& path) {
    const std::string ending = lastFour(path);
    SaveResult result;
    // Workbook endings are checked first; anything that is neither a workbook nor ".vkg" is
    // refused before anything is written.
    if (xls::hasWorkbookEnding(path)) {
        result = saveWorkbook(path);
    } else if (ending == ".vkg") {
        result = saveTestFile(path);
    } else {
        result.failure = SaveFailure::UnknownEnding;
    }
    // The path is recorded on failure too, so the caller can name the file that could not be
    // written.
    result.path = path;
    if (result.ok()) {
        saved(path);
    }
    return result;
}

void TestSession::saved(const std::string& path) {
    // filePath_ is set before prepareJournal so the new snapshot names the file just written. The
    // journal of the unsaved work is ended first.
    filePath_ = path;
    changed_ = false;
    endJournal();
    prepareJournal();
}

SaveResult TestSession::saveTestFile(const std::string& path) {
    SaveResult result;
    if (!document_.hasStandard()) {
        result.failure = SaveFailure::NoStandard;
        return result;
    }
    TestFileSource source;
    // Without a link the source keeps its default version "v6.0", so the V6/V7 cap of 100 applies.
    if (const SessionInstrument now = instrument(); now.present) {
        source.version = now.version;
        source.model = now.model;
        source.capacity = now.capacity;
    }
    // The file layout holds a bounded number of records per standard; rows
    // beyond it are not saved rather than saved without the last ones.
    if (const auto cap = fileRecordCap(source.version); cap && document_.testCount() > *cap) {
        result.failure = SaveFailure::TooManyRows;
        result.rows = document_.testCount();
        result.cap = *cap;
        return result;
    }
    if (!document_.writeFile(path, source).ok()) {
        result.failure = SaveFailure::WriteFailed;
    }
    return result;
}

SaveResult TestSession::saveWorkbook(const std::string& path) {
    xls::WorkbookWriteContext context;
    if (hooks_.workbookWriting) {
        context = hooks_.workbookWriting();
    }
    const SessionInstrument now = instrument();
    // The model always comes from the session and overrides whatever the hook supplied.
    context.model = now.present ? now.model : std::string();
    std::vector<TestRecord> samples;
    for (const TestSample& row : document_.rows()) {
        if (const auto* test = std::get_if<TestRecord>(&row)) {
            samples.push_back(*test);
        }
    }
    SaveResult result;
    // Only the test rows go in samples; the standard is passed separately and may be null.
    if (xls::writeTestWorkbook(path, document_.standard(), samples, context) != 1) {
        result.failure = SaveFailure::WorkbookFailed;
    }
    return result;
}

// ---------------------------------------------------------------- open

OpenedFile TestSession::read(const std::string& path) const {
    OpenedFile file;
    file.path = path;
    const std::string ending = lastFour(path);
    if (xls::hasWorkbookEnding(path)) {
        readWorkbookInto(file);
    } else if (ending == ".vkg") {
        readTestFileInto(file);
    } else {
        file.failure = OpenFailure::UnknownEnding;
    }
    return file;
}

void TestSession::readTestFileInto(OpenedFile& file) const {
    // The list exists even when the read fails, so standardCount() is 0 rather than undefined.
    file.standards = std::make_unique<StandardList>();
    const SessionInstrument now = instrument();
    const bool check = now.linked;
    LinkedInstrument linked;
    if (check) {
        linked.version = now.version;
        linked.model = now.model;
        linked.capacity = now.capacity;
    }
    const TestFileResult result =
        readTestFile(file.path, check ? &linked : nullptr, *file.standards, nullptr);
    if (!result.ok()) {
        file.failure =
            result.isInstrumentMismatch() ? OpenFailure::InstrumentMismatch : OpenFailure::Unreadable;
    } else if (file.standards->count() == 0) {
        // A successful read can still yield nothing, for example when the file's version selects
        // no layout.
        file.failure = OpenFailure::NoStandards;
    }
}

void TestSession::readWorkbookInto(OpenedFile& file) const {
    file.workbook = true;
    xls::WorkbookInstrument linked;
    if (const SessionInstrument now = instrument(); now.linked) {
        // These are positional, in the order linked, model, version and records per standard.
        linked = {true, now.model, now.version, now.capacity.recordsPerStandard};
    }
    const xls::WorkbookMessages messages =
        hooks_.workbookReading ? hooks_.workbookReading() : xls::WorkbookMessages{};
    if (xls::readTestWorkbook(file.path, linked, file.content, messages) != 1) {
        file.failure = OpenFailure::WorkbookFailed;
    }
}

int TestSession::take(const OpenedFile& file, int chosen) {
    // A failed file leaves the session and its journal as they were.
    if (!file.ok()) {
        return 0;
    }
    endJournal();  // the unsaved work, if any, is given up for the file
    int refused = 0;
    if (file.workbook) {
        // After a model mismatch the workbook gives no standard (not an
        // all-zero one). Workbook times are LocalSeconds already.
        std::optional<StandardRecord> standard;
        if (file.content.standard && !file.content.modelMismatch) {
            standard = *file.content.standard;
        }
        std::vector<TestRecord> samples = file.content.samples;
        // A negative limit counts as 0. For example, 120 workbook rows with a limit of 100 keep
        // the first 100 and report 20 refused.
        const std::size_t limit = std::size_t(std::max(recordLimit(), 0));
        if (samples.size() > limit) {
            refused = int(samples.size() - limit);
            samples.resize(limit);
        }
        document_.assign(standard, std::move(samples));
        // Only a workbook brings a count; opening a test data file keeps the current one.
        sampleCounter_ = file.content.sampleCounter;
    } else {
        // A chosen index out of range clears the rows.
        refused = document_.loadFromList(*file.standards, chosen, recordLimit());
    }
    filePath_ = file.path;
    changed_ = false;
    // The rows just taken count as saved, so their snapshot is taken now.
    prepareJournal();
    return refused;
}

// ---------------------------------------------------------------- journal

void TestSession::setJournalPath(const std::string& path, SessionJournal::FailureListener listener) {
    if (journal_ != nullptr) {
        // The old journal is detached before it is destroyed, so the document never calls a
        // deleted observer.
        document_.removeObserver(journal_.get());
        journal_.reset();
    }
    if (path.empty()) {
        return;
    }
    journal_ = std::make_unique<SessionJournal>(path);
    journal_->setFailureListener(std::move(listener));
    document_.addObserver(journal_.get());
    if (changed_) {
        // Unsaved rows already exist, so the new journal starts with them right away.
        journal_->begin(document_, filePath_);
    } else if (!exists(path) && !exists(path + ".new")) {
        prepareJournal();
    }
    // Otherwise the files a crash left stay as they are until the user has
    // answered whether to restore them.
}

std::string TestSession::journalPath() const {
    return journal_ != nullptr ? journal_->path() : std::string();
}

bool TestSession::hasUnendedJournal() const {
    // Only a journal that this session has not opened itself, and that is still pending on disk,
    // counts as left over by a crash.
    return journal_ != nullptr && !journal_->isOpen() && sessionJournalPending(journal_->path());
}

RestoredSession TestSession::readUnendedJournal(TestDocument& restored) const {
    if (!hasUnendedJournal()) {
        return {};
    }
    return readSessionJournalFile(journal_->path(), restored);
}

void TestSession::takeRestored(const TestDocument& restored, const std::string& sourcePath) {
    std::optional<StandardRecord> standard;
    std::vector<TestRecord> tests;
    for (const TestSample& row : restored.rows()) {
        if (const auto* s = std::get_if<StandardRecord>(&row)) {
            // The standard is kept wherever it appears in the restored rows; assign puts it back
            // at row 0.
            standard = *s;
        } else {
            tests.push_back(std::get<TestRecord>(row));
        }
    }
    document_.assign(standard, std::move(tests));
    filePath_ = sourcePath;
    // Restored work is unsaved work: the caller marks it changed, and the
    // journal starts again from it.
    changed_ = false;
}

void TestSession::discardUnendedJournal() {
    if (!hasUnendedJournal()) {
        return;
    }
    const std::string& path = journal_->path();
    // The file is moved aside rather than deleted, and the result of the rename is not checked.
    std::rename(path.c_str(), (path + ".discarded").c_str());
}

// The snapshot of the unchanged rows is written while the caller is busy with
// them anyway (a file was opened or saved), so that the first change costs
// the journal one record instead of every row.
void TestSession::prepareJournal() {
    if (journal_ != nullptr && !changed_) {
        // With changed rows the snapshot would not match the file, so the journal is begun by
        // markChanged instead.
        journal_->prepare(document_, filePath_);
    }
}

void TestSession::endJournal() {
    if (journal_ != nullptr) {
        // Without a journal this does nothing.
        journal_->end();
    }
}

}  // namespace gloss
