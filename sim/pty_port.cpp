#include "sim/pty_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gloss::sim {

namespace {

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// How long a piece may take to reach the terminal's queue, and how long the
// host may take to read it, before the next piece goes out anyway.
constexpr auto kLandingWait = std::chrono::milliseconds(50);
constexpr auto kTakeWait = std::chrono::milliseconds(1000);
constexpr auto kPollStep = std::chrono::microseconds(100);

}  // namespace

PtyPort::~PtyPort() {
    close();
}

bool PtyPort::open(std::string& error) {
    close();
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = systemError("cannot open a pseudo-terminal");
        return false;
    }
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        error = systemError("cannot prepare the pseudo-terminal");
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = systemError(std::string("cannot open ") + name);
        ::close(master);
        return false;
    }
    // Raw from the start, so nothing the host writes is echoed back before it
    // configures the line itself.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
    return true;
}

void PtyPort::close() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

long PtyPort::readSome(std::uint8_t* buffer, std::size_t size) {
    if (master_ < 0)
        return -1;
    const ssize_t n = ::read(master_, buffer, size);
    if (n >= 0)
        return long(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1;
}

void PtyPort::wakeReader() {
    if (slave_ < 0)
        return;
    // Answers the host never read would keep a writer waiting: drop them. The
    // byte written on the terminal side then ends a read of the master.
    ::tcflush(slave_, TCIFLUSH);
    const std::uint8_t poke = 0;
    [[maybe_unused]] auto n = ::write(slave_, &poke, 1);
}

int PtyPort::pendingForHost() const {
    int n = 0;
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &n) != 0)
        return 0;
    return n;
}

bool PtyPort::writeAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (master_ < 0)
            return false;
        const ssize_t n = ::write(master_, data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

bool PtyPort::writePiece(std::span<const std::uint8_t> piece, std::uint32_t baud, const Sleeper& sleep) {
    if (baud == 0) {
        lastWrites_.push_back(piece.size());
        return writeAll(piece.data(), piece.size());
    }
    // Ten bits per byte (start, eight data, stop), on a schedule so that sleep
    // overshoot does not add up.
    const auto perByte = std::chrono::microseconds(10'000'000 / baud);
    auto due = std::chrono::steady_clock::now();
    for (std::uint8_t byte : piece) {
        due += perByte;
        const auto now = std::chrono::steady_clock::now();
        if (due > now && !sleep(std::chrono::duration_cast<std::chrono::microseconds>(due - now)))
            return false;
        lastWrites_.push_back(1);
        if (!writeAll(&byte, 1))
            return false;
    }
    return true;
}

void PtyPort::waitUntilTaken(const Sleeper& sleep) {
    // Written bytes reach the terminal's queue a moment after write() returns;
    // wait for them to land, then for the host to read them.
    auto start = std::chrono::steady_clock::now();
    while (pendingForHost() == 0 && std::chrono::steady_clock::now() - start < kLandingWait)
        if (!sleep(kPollStep))
            return;
    start = std::chrono::steady_clock::now();
    while (pendingForHost() > 0 && std::chrono::steady_clock::now() - start < kTakeWait)
        if (!sleep(kPollStep))
            return;
}

bool PtyPort::deliver(std::span<const std::uint8_t> bytes, const DeliveryShape& shape, const Sleeper& sleep) {
    lastWrites_.clear();
    if (bytes.empty())
        return true;
    if (shape.latencyMs && !sleep(std::chrono::milliseconds(shape.latencyMs)))
        return true;
    std::size_t done = 0;
    for (std::size_t size : shape.pieces) {
        if (done == bytes.size())
            break;
        const std::size_t take = std::min(size, bytes.size() - done);
        if (!writePiece(bytes.subspan(done, take), shape.baud, sleep))
            return false;
        done += take;
        if (done < bytes.size())
            waitUntilTaken(sleep);
    }
    if (done < bytes.size())
        return writePiece(bytes.subspan(done), shape.baud, sleep);
    return true;
}

bool TerminalLink::create(const std::string& linkPath, const std::string& target, std::string& error) {
    remove();
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // A fresh link beside the old one, renamed over it: the path never dangles.
    const std::string temporary = linkPath + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = systemError("cannot create the link " + temporary);
        return false;
    }
    if (::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = systemError("cannot place the link " + linkPath);
        ::unlink(temporary.c_str());
        return false;
    }
    path_ = linkPath;
    target_ = target;
    return true;
}

void TerminalLink::remove() {
    if (path_.empty())
        return;
    char buffer[4096];
    const ssize_t n = ::readlink(path_.c_str(), buffer, sizeof buffer - 1);
    if (n >= 0 && std::string(buffer, std::size_t(n)) == target_)
        ::unlink(path_.c_str());
    path_.clear();
    target_.clear();
}

}  // namespace gloss::sim
