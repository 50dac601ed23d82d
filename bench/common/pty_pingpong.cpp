/*
 * Measures the bare exchange rate of a pseudo-terminal pair. BarePty opens and unlocks the master,
 * opens the terminal side raw as the host, and starts an echo thread. That thread reads whole
 * frames from the master and writes them back until either call fails. pingPong times exchanges on
 * the host, each one writing a block-read frame and waiting for a full frame back. The destructor
 * closes the host first so the echo read ends, then joins the thread and closes the master.
 */
#include "bench/common/pty_pingpong.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "protocol/frame.h"

namespace gloss::bench {

bool readExactly(int fd, std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n <= 0)
            return false;
        // Short reads advance the pointer: 38 bytes arriving as 20 and then 18 take two passes.
        buffer += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int openRaw(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Raw mode stops echo and line buffering, so frames pass unchanged and reads do not wait for a
    // newline.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool exchange(int host, std::uint16_t block) {
    const InstrumentFrame request = blockReadFrame(block);
    std::uint8_t answer[kFrameSize];
    return writeAll(host, request.bytes.data(), request.bytes.size()) &&
           readExactly(host, answer, sizeof answer);
}

double pingPong(int host, int exchanges) {
    const auto start = std::chrono::steady_clock::now();
    // The block number is k cut to 16 bits, so it wraps after 65535.
    for (int k = 0; k < exchanges; ++k)
        if (!exchange(host, std::uint16_t(k)))
            return 0.0;
    // For example, 1000 exchanges in 0.5 s give 2000 per second.
    return exchanges / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

BarePty::BarePty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On failure host_ stays -1 and no thread starts; a master that opened is still closed by the
    // destructor.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    host_ = openRaw(::ptsname(master_));
    if (host_ < 0)
        return;
    echo_ = std::thread([master = master_] {
        std::uint8_t frame[kFrameSize];
        while (readExactly(master, frame, sizeof frame) && writeAll(master, frame, sizeof frame)) {
        }
    });
}

BarePty::~BarePty() {
    if (host_ >= 0)
        ::close(host_);  // the echo's read fails once the terminal side is closed
    // The thread exists only when the host side opened.
    if (echo_.joinable())
        echo_.join();
    if (master_ >= 0)
        ::close(master_);
}

}  // namespace gloss::bench
