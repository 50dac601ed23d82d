#pragma once
// Blocking reads of a terminal that the terminal's own read timer bounds.
//
// While a memory read runs over a quick link, the serial port's handler waits
// for each answer itself. A poll and then a read cost a second system call per
// answer, and on a pseudo-terminal about a tenth of an exchange; a blocking
// read with the terminal's timer (VMIN 0, VTIME) waits in the one call. The
// descriptor is non-blocking for the event loop, so this mode lasts only as
// long as such a wait, and end() gives the descriptor back as it was.
#include <sys/types.h>

#include <cstddef>

#if defined(__linux__)
#include <termios.h>
#endif

namespace lumetra {

class TimedBlockingReads {
public:
    TimedBlockingReads() = default;
    ~TimedBlockingReads() { end(); }
    TimedBlockingReads(const TimedBlockingReads&) = delete;
    TimedBlockingReads& operator=(const TimedBlockingReads&) = delete;

    // Starts on `fd`, each read waiting at most `tenths` tenths of a second
    // for its first byte. False, with nothing changed, when the descriptor is
    // not a terminal or the system has no such reads.
    bool begin(int fd, int tenths);
    // Gives the descriptor back its flags and settings. Must come before the
    // descriptor is closed: its number may name another one afterwards.
    void end();
    bool active() const { return fd_ >= 0; }
    // As read(2): 0 when the timer ran out with nothing to read.
    ssize_t read(void* buffer, std::size_t size);

private:
    int fd_ = -1;
#if defined(__linux__)
    int flags_ = 0;
    termios saved_{};
#endif
};

}  // namespace lumetra
