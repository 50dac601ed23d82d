// The blocking reads a quick memory read waits with: bounded by the
// terminal's timer, and the descriptor given back as the event loop needs it.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "link/timed_blocking_reads.h"

namespace {

// A raw, non-blocking pseudo-terminal as QSerialPort leaves a port: VMIN and
// VTIME 0.
struct Terminal {
    int master = -1;
    int port = -1;
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        port = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios raw{};
        ::tcgetattr(port, &raw);
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(port, TCSANOW, &raw);
    }
    ~Terminal() {
        ::close(port);
        ::close(master);
    }
    termios settings() const {
        termios t{};
        ::tcgetattr(port, &t);
        return t;
    }
};

TEST(TimedBlockingReads, WaitForTheAnswerWithinTheTimerAndGiveThePortBack) {
    Terminal terminal;
    ASSERT_GE(terminal.port, 0);
    const int flags = ::fcntl(terminal.port, F_GETFL);
    lumetra::TimedBlockingReads reads;
    ASSERT_TRUE(reads.begin(terminal.port, 1));
    EXPECT_EQ(::fcntl(terminal.port, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(terminal.settings().c_cc[VTIME], 1);

    std::array<char, 64> buffer;
    ASSERT_EQ(::write(terminal.master, "answer", 6), 6);
    EXPECT_EQ(reads.read(buffer.data(), buffer.size()), 6) << "what is there is read at once";

    // Nothing on the line: the read ends with nothing when the timer runs out
    // (a tenth of a second), not never.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reads.read(buffer.data(), buffer.size()), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    reads.end();
    EXPECT_FALSE(reads.active());
    EXPECT_EQ(::fcntl(terminal.port, F_GETFL), flags);
    EXPECT_EQ(terminal.settings().c_cc[VMIN], 0);
    EXPECT_EQ(terminal.settings().c_cc[VTIME], 0);
}

// A descriptor that is not a terminal (a socket of a paired meter, a pipe)
// is left as it is.
TEST(TimedBlockingReads, ANonTerminalIsLeftAsItIs) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
    const int flags = ::fcntl(pipeEnds[0], F_GETFL);
    {
        lumetra::TimedBlockingReads reads;
        EXPECT_FALSE(reads.begin(pipeEnds[0], 1));
        EXPECT_FALSE(reads.active());
        EXPECT_FALSE(reads.begin(-1, 1));
    }
    EXPECT_EQ(::fcntl(pipeEnds[0], F_GETFL), flags);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

}  // namespace
