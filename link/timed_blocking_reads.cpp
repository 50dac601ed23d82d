/*
 * Switches a terminal descriptor to blocking reads bounded by its VTIME timer, and back again.
 * begin() saves the status flags and termios settings before changing them, read() retries on
 * EINTR, and end() writes the saved state back. On systems other than Linux, begin() fails and
 * read() returns -1.
 */
#include "link/timed_blocking_reads.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace lumetra {

#if defined(__linux__)

bool TimedBlockingReads::begin(int fd, int tenths) {
    // An earlier descriptor is given back first, since only one saved state is held.
    end();
    if (fd < 0 || tenths <= 0 || tenths > 255)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    termios settings{};
    if (flags < 0 || ::tcgetattr(fd, &settings) != 0)
        return false;
    termios timed = settings;
    timed.c_cc[VMIN] = 0;
    timed.c_cc[VTIME] = cc_t(tenths);
    if (::tcsetattr(fd, TCSANOW, &timed) != 0)
        return false;
    // If clearing O_NONBLOCK fails, the settings are put back, so false leaves the terminal
    // unchanged.
    if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::tcsetattr(fd, TCSANOW, &settings);
        return false;
    }
    fd_ = fd;
    flags_ = flags;
    saved_ = settings;
    return true;
}

void TimedBlockingReads::end() {
    if (fd_ < 0)
        return;
    ::fcntl(fd_, F_SETFL, flags_);
    ::tcsetattr(fd_, TCSANOW, &saved_);
    fd_ = -1;
}

ssize_t TimedBlockingReads::read(void* buffer, std::size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t n;
    do n = ::read(fd_, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

#else

bool TimedBlockingReads::begin(int, int) {
    return false;
}
void TimedBlockingReads::end() {}
ssize_t TimedBlockingReads::read(void*, std::size_t) {
    return -1;
}

#endif

}  // namespace lumetra
