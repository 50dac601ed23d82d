#pragma once
// The unsaved test session, kept on disk as it grows so that a crash or a
// power cut loses nothing: the journal of a TestDocument. It opens when the
// page first holds unsaved work (with a snapshot of the whole document), takes
// every change after that as one line, and is removed when the work is saved,
// dropped (New, Open) or the program ends cleanly. A journal found at start
// was not ended: it holds a session that can be restored.
//
// The file is text, one record per line, each line checked by its CRC-32:
//   lumetra-session-journal 1
//   <crc> path <hex>        the file the session came from (hex of UTF-8; may be empty)
//   <crc> clear             no rows
//   <crc> standard <hex>    row 0 becomes this standard (36 bytes)
//   <crc> unstandard        row 0, the standard, goes
//   <crc> test <hex>        a test row is appended (32 bytes)
//   <crc> edit <row> <hex>  test row <row> holds this record now
//   <crc> remove <row>      row <row> goes
// <crc> is eight lower-case hex digits of the CRC-32 of the rest of the line.
// Reading stops at the first line that is cut, fails its check or does not
// apply; everything before it is restored. A write that fails is cut back to
// the last whole line, and the next change writes "path" and a whole snapshot
// ("clear" and every row), so a gap never shifts the lines after it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "measure/test_document.h"

namespace gloss {

inline constexpr std::string_view kJournalHeader = "lumetra-session-journal 1\n";
// Far above any session the page can hold (10,000 rows are about 1 MB).
inline constexpr std::size_t kJournalMaxBytes = std::size_t(64) << 20;

class SessionJournal : public TestDocumentObserver {
public:
    // Told when writing starts failing (true) and when it works again (false).
    using FailureListener = std::function<void(bool failing)>;

    // durable: each record is on the disk (fdatasync) before the call returns;
    // without it the record is in the system's cache, which survives a crash
    // of the program but not of the machine.
    explicit SessionJournal(std::string path, bool durable = true);
    ~SessionJournal() override;  // closes the file and leaves it: only end() ends a session
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    const std::string& path() const { return path_; }
    // A session is journalled now (begin() until end()).
    bool isOpen() const { return active_; }
    // A snapshot waits beside the journal for the first change (prepare()).
    bool isPrepared() const { return fd_ >= 0 && !active_; }
    // The last write failed (the disk is full, the folder went away): the
    // journal holds only whole lines, but not the latest changes. Every
    // change tries again, with a whole snapshot, until one is written.
    bool failed() const { return failed_; }
    void setFailureListener(FailureListener listener) { listener_ = std::move(listener); }

    // Writes a snapshot of the document beside the journal ("<path>.new"),
    // taking later changes, so that the first change costs one record and
    // not a snapshot of every row: call it when the document is unchanged
    // (after opening or saving a file). Nothing is pending until begin().
    bool prepare(const TestDocument& document, std::string_view sourcePath);
    // Starts a session: the prepared snapshot with the changes since, or a
    // fresh snapshot of the document, takes the journal's place (replacing
    // any journal there only once it is written whole).
    bool begin(const TestDocument& document, std::string_view sourcePath);
    // The file the session now belongs to (after a save under another name).
    void setSourcePath(std::string_view sourcePath);
    // Ends the session: the journal (and any prepared snapshot) is removed.
    void end();

    void documentChanged(const TestDocument& document, const DocumentChange& change) override;

private:
    void append(std::string_view record);
    void appendSnapshot(const TestDocument& document);
    // Writes text at the end of the whole lines; a failure cuts the file back to them.
    bool write(const std::string& text);
    // After a failed write: the path and every row again, so that the lines
    // after the gap replay onto the document as it is.
    void catchUp(const TestDocument& document);
    void setFailed(bool failed);
    void closeFile();

    std::string path_;
    bool durable_;
    int fd_ = -1;
    std::int64_t whole_ = 0;  // bytes of whole lines in the open file
    bool active_ = false;
    bool failed_ = false;
    std::string sourcePath_;
    std::string pending_;
    FailureListener listener_;
};

struct RestoredSession {
    bool found = false;     // the bytes began with the journal header
    bool complete = false;  // every byte was read as good records
    std::string sourcePath;
    int records = 0;  // records applied
};

// Replays a journal into document (cleared first). Never throws; bad bytes end the replay.
RestoredSession readSessionJournal(std::span<const std::uint8_t> bytes, TestDocument& document);
// The same from a file; found is false when there is no readable journal there.
RestoredSession readSessionJournalFile(const std::string& path, TestDocument& document);
// A journal that was not ended is waiting at path.
bool sessionJournalPending(const std::string& path);

}  // namespace gloss
