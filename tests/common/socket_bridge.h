#pragma once
// A stream socket whose other end is a serial port (the simulator's
// pseudo-terminal): what an RFCOMM socket to a paired meter is to the link.
// A thread copies bytes both ways; hangUp() closes the bridge's end, as a meter
// that is switched off ends its socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace testbridge {

class SocketBridge {
public:
    explicit SocketBridge(const std::string& serialPath) {
        port_ = ::open(serialPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int pair[2];
        if (port_ < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        termios t{};
        ::tcgetattr(port_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(port_, TCSANOW, &t);
        linkEnd_ = pair[0];
        bridgeEnd_ = pair[1];
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~SocketBridge() {
        stop();
        for (int fd : {port_, linkEnd_, wake_})
            if (fd >= 0)
                ::close(fd);
    }
    SocketBridge(const SocketBridge&) = delete;
    SocketBridge& operator=(const SocketBridge&) = delete;

    // The socket for the link, once: the link owns and closes it. -1 on failure.
    int takeLinkEnd() { return std::exchange(linkEnd_, -1); }
    // The meter goes away: the link's socket reads its end.
    void hangUp() { stop(); }

private:
    void stop() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (bridgeEnd_ >= 0)
            ::close(std::exchange(bridgeEnd_, -1));
    }
    static bool copy(int from, int to) {
        char buffer[512];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return n < 0 && errno == EAGAIN;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, std::size_t(n - done));
            if (w > 0) {
                done += w;
            } else if (w < 0 && errno == EAGAIN) {
                pollfd p{to, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return true;
    }
    void run() {
        pump();
        ::shutdown(bridgeEnd_, SHUT_RDWR);  // the link reads the end of the stream
    }
    void pump() {
        for (;;) {
            pollfd fds[3] = {{port_, POLLIN, 0}, {bridgeEnd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 && errno != EINTR)
                return;
            if (fds[2].revents)
                return;
            if ((fds[0].revents & POLLIN) && !copy(port_, bridgeEnd_))
                return;
            if ((fds[1].revents & POLLIN) && !copy(bridgeEnd_, port_))
                return;
            if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR))
                return;
        }
    }

    int port_ = -1;
    int linkEnd_ = -1;
    int bridgeEnd_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace testbridge
