#pragma once
// A meter connector that holds each connect until the test lets it go, as a
// real RFCOMM connect holds its caller for up to 6 s while the meter is off.
// It notes the thread it ran on and whether it was told to give up; let go,
// it hands out what stream() makes (default: one end of a socket pair whose
// other end the test keeps, to see whether the link ever closed it).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testbluez {

class HeldConnector {
public:
    ~HeldConnector() {
        release();
        for (int fd : peers_) ::close(fd);
    }

    // Blocks the caller until release() (at most 20 s: a hang becomes a failure)
    // or, when giveUpOnCancel, until the cancel descriptor is raised.
    std::function<int(const std::string&, int)> connector() {
        return [this](const std::string& address, int cancelFd) {
            std::unique_lock lock(mutex_);
            addresses_.push_back(address);
            thread_ = std::this_thread::get_id();
            changed_.notify_all();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released_ && std::chrono::steady_clock::now() < until) {
                changed_.wait_for(lock, std::chrono::milliseconds(5));
                pollfd p{cancelFd, POLLIN, 0};
                if (cancelFd >= 0 && ::poll(&p, 1, 0) == 1) {
                    cancelled_ = true;
                    if (giveUpOnCancel)
                        return -1;
                }
            }
            if (stream)
                return stream(address);
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
                return -1;
            peers_.push_back(pair[1]);
            return pair[0];
        };
    }

    void release() {
        std::lock_guard guard(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (without events) until the n-th connect has begun.
    bool waitForCalls(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return addresses_.size() >= n; });
    }
    std::vector<std::string> addresses() {
        std::lock_guard guard(mutex_);
        return addresses_;
    }
    std::thread::id thread() {
        std::lock_guard guard(mutex_);
        return thread_;
    }
    bool cancelled() {
        std::lock_guard guard(mutex_);
        return cancelled_;
    }
    // Whether every stream handed out has been closed by whoever took it
    // without a byte written to it (a link would have sent its probe).
    bool streamsClosedUnused() {
        std::lock_guard guard(mutex_);
        bool closed = true;
        for (int fd : peers_) {
            char buffer[64];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) written_ = true;
            if (n != 0)
                closed = false;
        }
        return closed && !written_;
    }
    std::size_t streamsHandedOut() {
        std::lock_guard guard(mutex_);
        return peers_.size();
    }

    bool giveUpOnCancel = false;
    std::function<int(const std::string& address)> stream;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool cancelled_ = false;
    std::vector<std::string> addresses_;
    std::thread::id thread_;
    std::vector<int> peers_;
    bool written_ = false;
};

}  // namespace testbluez
