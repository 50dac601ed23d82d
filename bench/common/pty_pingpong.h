// The baseline the pseudo-terminal benchmarks compare against: a host that
// writes a 38-byte block request and reads a 38-byte answer, blocking, with
// nothing in between, on a bare pseudo-terminal pair whose far side answers
// every request at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

namespace gloss::bench {

// Reads or writes exactly `size` bytes; false on end of file or error.
bool readExactly(int fd, std::uint8_t* buffer, std::size_t size);
bool writeAll(int fd, const std::uint8_t* data, std::size_t size);

// Opens a terminal in raw mode; -1 when it cannot be opened.
int openRaw(const char* path);

// One exchange: the request for `block` written, a 38-byte answer read.
bool exchange(int host, std::uint16_t block);

// `exchanges` exchanges for blocks 0, 1, 2, …; exchanges per second, or 0 when
// one failed.
double pingPong(int host, int exchanges);

// A pseudo-terminal pair whose master, on its own thread, sends back every 38
// bytes it gathers. host() is the raw-mode terminal side, or -1 when the pair
// could not be made.
class BarePty {
public:
    BarePty();
    ~BarePty();
    BarePty(const BarePty&) = delete;
    BarePty& operator=(const BarePty&) = delete;

    int host() const { return host_; }

private:
    int master_ = -1;
    int host_ = -1;
    std::thread echo_;
};

}  // namespace gloss::bench
