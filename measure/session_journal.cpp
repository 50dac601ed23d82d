/*
 * Keeps a crash journal of a TestDocument: a header, then lines of eight lowercase hex CRC-32
 * digits, a space and a record. The record is one of path, clear, standard, unstandard, test, edit
 * or remove. prepare writes a full snapshot to path.new, begin renames it over the journal,
 * documentChanged then appends one record per change, and end deletes the files. fd_, whole_
 * (bytes known good on disk), failed_ and the transient pending_ buffer are shared across these
 * calls. After a failed write, records are dropped until a catch-up appends a whole new snapshot.
 * readSessionJournal replays lines in order and stops at the first one that fails its check.
 */
#include "measure/session_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace gloss {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Two lowercase digits per byte, high nibble first; e.g. 0x3a gives "3a".
void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
    }
}

// Only lowercase is accepted, matching appendHex; "A" gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool parseHex(std::string_view text, std::vector<std::uint8_t>& out) {
    // Empty text is valid and gives no bytes, e.g. "path " with an empty source path. On failure,
    // out may hold a partial result.
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(std::uint8_t(high * 16 + low));
    }
    return true;
}

bool parseRow(std::string_view text, int& row) {
    // The whole text must be one non-negative number: "3x", "-1" and out-of-range values fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
    return error == std::errc() && end == text.data() + text.size() && row >= 0;
}

std::uint32_t crcOf(std::string_view text) {
    // zlib crc32 seeded with 0, over the record text only; the CRC field and the newline are not
    // included.
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

// e.g. "clear" becomes eight hex digits, a space, "clear" and a newline; the reader expects the
// space at index 8.
std::string recordLine(std::string_view record) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(crcOf(record)));
    std::string line(crc, 8);
    line.push_back(' ');
    line.append(record);
    line.push_back('\n');
    return line;
}

// With no space, the whole rest is the word and rest becomes empty; "remove 3" gives "remove" and
// leaves "3".
std::string_view nextWord(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return word;
}

std::string sampleRecord(const char* op, std::span<const std::uint8_t> bytes) {
    std::string record(op);
    record.push_back(' ');
    appendHex(record, bytes);
    return record;
}

// Applies one checked record; false when it does not apply.
bool applyRecord(std::string_view record, TestDocument& document, std::string& sourcePath) {
    std::string_view rest = record;
    const std::string_view op = nextWord(rest);
    std::vector<std::uint8_t> bytes;
    if (op == "path") {
        if (!parseHex(rest, bytes)) {
            return false;
        }
        sourcePath.assign(bytes.begin(), bytes.end());
        return true;
    }
    if (op == "clear") {
        if (!rest.empty()) {
            return false;
        }
        document.clear();
        return true;
    }
    if (op == "standard") {
        if (!parseHex(rest, bytes) || bytes.size() != kStandardRecordSize) {
            return false;
        }
        document.setStandard(StandardRecord::fromEntry(bytes));
        return true;
    }
    if (op == "unstandard") {
        return rest.empty() && document.removeStandard();
    }
    if (op == "test") {
        if (!parseHex(rest, bytes) || bytes.size() != kTestRecordSize) {
            return false;
        }
        document.appendTest(TestRecord::fromEntry(bytes));
        return true;
    }
    int row = 0;
    if (op == "edit") {
        return parseRow(nextWord(rest), row) && parseHex(rest, bytes) && bytes.size() == kTestRecordSize &&
               document.replaceTest(row, TestRecord::fromEntry(bytes));
    }
    if (op == "remove") {
        return parseRow(rest, row) && document.removeAt(row);
    }
    return false;
}

}  // namespace

// No file is opened here; prepare or begin does that.
SessionJournal::SessionJournal(std::string path, bool durable) : path_(std::move(path)), durable_(durable) {}

SessionJournal::~SessionJournal() {
    closeFile();
}

void SessionJournal::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    // whole_ returns to 0 so the next catchUp starts a file with the header again.
    whole_ = 0;
}

void SessionJournal::setFailed(bool failed) {
    // The listener hears only transitions, not every failing write.
    if (failed_ == failed) {
        return;
    }
    failed_ = failed;
    if (listener_) {
        listener_(failed);
    }
}

bool SessionJournal::prepare(const TestDocument& document, std::string_view sourcePath) {
    closeFile();
    active_ = false;
    // Kept so that any later catchUp rewrites this path.
    sourcePath_ = sourcePath;
    // Only its owner reads a session: the rows may be a customer's.
    const std::string beside = path_ + ".new";
    // O_TRUNC discards a stale path.new, and O_NOFOLLOW makes the open fail when the name is a
    // symbolic link.
    fd_ = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        setFailed(true);
        return false;
    }
    // The file gets the header, the path and a snapshot of the current document.
    catchUp(document);
    return !failed_;
}

bool SessionJournal::begin(const TestDocument& document, std::string_view sourcePath) {
    // Repeated calls do nothing once the journal is in place.
    if (active_) {
        return true;
    }
    if (fd_ < 0) {
        if (!prepare(document, sourcePath)) {
            return false;
        }
    } else if (failed_) {
        // A catch-up appends a path record and a clear record with a full snapshot. Replay's clear
        // resets the document, so the new snapshot supersedes everything before it.
        catchUp(document);
    }
    if (failed_) {
        return false;  // the prepared snapshot misses a change: it stays aside until it holds it
    }
    // The prepared snapshot (with the changes since) is on disk (when
    // durable) before it takes the journal's place, so that a crash before
    // that leaves any previous journal whole.
    if (::rename((path_ + ".new").c_str(), path_.c_str()) != 0) {
        // path.new is removed, so a later begin prepares from scratch.
        closeFile();
        ::unlink((path_ + ".new").c_str());
        setFailed(true);
        return false;
    }
    // The new name is on disk too: a power cut must not bring the old name back.
    if (durable_) {
        // A path with no folder part means the current directory.
        std::string folder = std::filesystem::path(path_).parent_path().string();
        if (folder.empty()) {
            folder = ".";
        }
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    // From now on, end may delete the journal at path_.
    active_ = true;
    return true;
}

void SessionJournal::setSourcePath(std::string_view sourcePath) {
    // The member changes even when append drops the record, so the next catch-up still writes the
    // new path.
    sourcePath_ = sourcePath;
    std::string record("path ");
    appendHex(record, std::span(reinterpret_cast<const std::uint8_t*>(sourcePath.data()), sourcePath.size()));
    append(record);
}

void SessionJournal::end() {
    closeFile();
    // While inactive, a journal at path_ was never replaced by this instance and is left in place.
    if (active_) {
        ::unlink(path_.c_str());
    }
    ::unlink((path_ + ".new").c_str());
    active_ = false;
}

void SessionJournal::appendSnapshot(const TestDocument& document) {
    // This only builds text in pending_; the caller writes it and empties the buffer.
    pending_ += recordLine("clear");
    for (const TestSample& row : document.rows()) {
        if (const auto* s = std::get_if<StandardRecord>(&row)) {
            pending_ += recordLine(sampleRecord("standard", s->bytes));
        } else {
            pending_ += recordLine(sampleRecord("test", std::get<TestRecord>(row).bytes));
        }
    }
}

void SessionJournal::catchUp(const TestDocument& document) {
    pending_.clear();
    if (whole_ == 0) {
        // The header is written only at the start of an empty file; a catch-up after earlier
        // records just appends.
        pending_ += kJournalHeader;
    }
    std::string record("path ");
    appendHex(record,
              std::span(reinterpret_cast<const std::uint8_t*>(sourcePath_.data()), sourcePath_.size()));
    pending_ += recordLine(record);
    appendSnapshot(document);
    // One write call for the whole catch-up, so a failure truncates back to whole_ and no half
    // snapshot survives.
    const bool written = write(pending_);
    pending_.clear();
    setFailed(!written);
}

void SessionJournal::documentChanged(const TestDocument& document, const DocumentChange& change) {
    // Changes before prepare or begin have no file; prepare's snapshot covers them.
    if (fd_ < 0) {
        return;
    }
    if (failed_) {
        // The change that failed was never recorded, so a full snapshot replaces the per-change
        // record.
        catchUp(document);
        return;
    }
    const int row = change.row;
    switch (change.kind) {
        case DocumentChangeKind::Reset:
            // A reset writes clear and the rows, but no path record.
            appendSnapshot(document);
            setFailed(!write(pending_));
            pending_.clear();
            return;
        case DocumentChangeKind::StandardInserted:
        case DocumentChangeKind::StandardReplaced:
            // Inserted and replaced both write the whole current standard, which replay sets with
            // setStandard.
            append(sampleRecord("standard", document.standard()->bytes));
            return;
        case DocumentChangeKind::StandardRemoved:
            append("unstandard");
            return;
        case DocumentChangeKind::TestAppended:
            append(sampleRecord("test", std::get<TestRecord>(document.sample(row)).bytes));
            return;
        case DocumentChangeKind::TestReplaced:
            // The op text already holds the row, giving "edit 3 <hex>" for row 3.
            append(sampleRecord(("edit " + std::to_string(row)).c_str(),
                                std::get<TestRecord>(document.sample(row)).bytes));
            return;
        case DocumentChangeKind::RowRemoved:
            append("remove " + std::to_string(row));
            return;
    }
}

void SessionJournal::append(std::string_view record) {
    // Records are dropped while failed; documentChanged's catch-up restores the lost state.
    if (fd_ >= 0 && !failed_) {
        setFailed(!write(recordLine(record)));
    }
}

bool SessionJournal::write(const std::string& text) {
    std::size_t done = 0;
    // Partial writes continue and EINTR retries; zero or another error stops the loop.
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += std::size_t(n);
    }
    // whole_ grows only after the data is complete and, when durable, synced.
    if (done == text.size() && (!durable_ || ::fdatasync(fd_) == 0)) {
        whole_ += std::int64_t(done);
        return true;
    }
    // A cut line would end every replay there, hiding all that follows it.
    while (::ftruncate(fd_, off_t(whole_)) != 0 && errno == EINTR) {
    }
    ::lseek(fd_, off_t(whole_), SEEK_SET);
    return false;
}

RestoredSession readSessionJournal(std::span<const std::uint8_t> bytes, TestDocument& document) {
    RestoredSession session;
    // The document is cleared first, so a missing header leaves it empty with found false.
    document.clear();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with(kJournalHeader)) {
        return session;
    }
    session.found = true;
    std::size_t at = kJournalHeader.size();
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            // records counts the lines applied, and complete stays false.
            return session;  // cut inside its last line
        }
        const std::string_view line = text.substr(at, end - at);
        std::vector<std::uint8_t> crc;
        if (line.size() < 10 || line[8] != ' ' || !parseHex(line.substr(0, 8), crc)) {
            return session;
        }
        // The eight hex digits read big-endian, e.g. "0000012a" gives 0x12a.
        const std::uint32_t stored = std::uint32_t(crc[0]) << 24 | std::uint32_t(crc[1]) << 16 |
                                     std::uint32_t(crc[2]) << 8 | std::uint32_t(crc[3]);
        const std::string_view record = line.substr(9);
        // A bad CRC or a record that does not apply ends replay, keeping the rows applied before
        // it.
        if (stored != crcOf(record) || !applyRecord(record, document, session.sourcePath)) {
            return session;
        }
        ++session.records;
        at = end + 1;
    }
    // complete is true only when every line through the end of the text applied.
    session.complete = true;
    return session;
}

RestoredSession readSessionJournalFile(const std::string& path, TestDocument& document) {
    document.clear();
    // O_NONBLOCK keeps the open of a FIFO from blocking; the S_ISREG check then skips reading it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    // A non-regular or oversized file leaves bytes empty, so the replay below reports found false.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) <= kJournalMaxBytes) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += std::size_t(n);
        }
        // A short read keeps only the bytes actually read; replay then stops at the cut line.
        bytes.resize(done);
    }
    ::close(fd);
    return readSessionJournal(bytes, document);
}

bool sessionJournalPending(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so only a non-empty regular file at the path counts.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace gloss
