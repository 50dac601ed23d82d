#include "measure/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace gloss {
namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A fresh name beside the target (same file system, so rename is atomic),
// created with 0666 so the user's umask gives the usual permissions; -1 when
// none could be made.
int createBeside(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw >= 0 || errno != EEXIST)
            return raw;
    }
    return -1;
}

// Gives the file beside the target the target's permissions, flushes it to
// disk and renames it over the target; removes it on any failure.
bool commitBeside(const std::string& path, const std::string& temp, FileDescriptor& fd, bool written) {
    // A file that is replaced keeps its permissions: a file the user keeps
    // private must not come back readable by everyone.
    struct stat previous {};
    if (written && ::stat(path.c_str(), &previous) == 0 && S_ISREG(previous.st_mode) &&
        ::fchmod(fd.get(), previous.st_mode & 07777) != 0) {
        written = false;
    }
    written = written && ::fsync(fd.get()) == 0;
    const bool closed = fd.close();
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty())
        return false;
    std::string temp;
    FileDescriptor fd(createBeside(path, temp));
    if (fd.get() < 0)
        return false;
    return commitBeside(path, temp, fd, writeAll(fd.get(), bytes));
}

bool replaceFileAtomicallyBy(const std::string& path,
                             const std::function<bool(const std::string& temp)>& write) {
    if (path.empty())
        return false;
    std::string temp;
    FileDescriptor reserved(createBeside(path, temp));
    if (reserved.get() < 0)
        return false;
    reserved.close();
    if (!write(temp)) {
        ::unlink(temp.c_str());
        return false;
    }
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return commitBeside(path, temp, fd, true);
}

ReadFileResult readWholeFile(const std::string& path, std::size_t maxBytes) {
    ReadFileResult result;
    // Opened without blocking: opening a FIFO for reading would otherwise wait
    // for a writer, and only regular files are read. O_NONBLOCK has no effect
    // on reading a regular file.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = ReadFileError::CannotOpen;
        return result;
    }
    if (std::uint64_t(info.st_size) > maxBytes) {
        result.error = ReadFileError::TooLarge;
        return result;
    }
    // The size may change while reading: read what is there, one byte past
    // the limit at most, to tell a file that grew too large.
    result.bytes.resize(std::size_t(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == result.bytes.size()) {
            if (done > maxBytes) {
                result.bytes.clear();
                result.error = ReadFileError::TooLarge;
                return result;
            }
            result.bytes.resize(std::min(maxBytes + 1, done + 65536));
        }
        const ssize_t n = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.bytes.clear();
            result.error = ReadFileError::CannotOpen;
            return result;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    if (done > maxBytes) {
        result.bytes.clear();
        result.error = ReadFileError::TooLarge;
        return result;
    }
    result.bytes.resize(done);
    return result;
}

}  // namespace gloss
