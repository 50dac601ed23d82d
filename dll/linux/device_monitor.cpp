/*
 * Reports device arrivals and removals to a handler from one background thread. The thread reads
 * udev netlink events for the tty and usb subsystems, or text lines from the FIFO named by
 * NIVORA_DEVICE_EVENTS when that variable is non-empty. start() picks the source and spawns the
 * thread, which polls that source together with an eventfd. stop() writes to the eventfd, joins
 * the thread and closes the eventfd.
 */
#include "dll/device_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace nivora {

struct DeviceMonitor::State {
    bool startUdev();
    bool startFifo(const std::string& path);
    // Waits for the source to become readable and lets `readEvents` report
    // what it holds, until stop().
    void watch(int source, const std::function<void()>& readEvents);
    std::mutex mutex_;
    std::thread thread_;
    int wakeFd_ = -1;
    Handler handler_;
};

DeviceMonitor::DeviceMonitor() : state_(std::make_unique<State>()) {}

DeviceMonitor::~DeviceMonitor() {
    stop();
}

bool DeviceMonitor::start(Handler handler) {
    State& s = *state_;
    std::lock_guard lock(s.mutex_);
    // Already watching: the new handler is dropped and the running thread keeps the old one.
    if (s.thread_.joinable())
        return true;
    s.handler_ = std::move(handler);
    const char* fifo = std::getenv("NIVORA_DEVICE_EVENTS");
    return fifo && *fifo ? s.startFifo(fifo) : s.startUdev();
}

bool DeviceMonitor::State::startUdev() {
    udev* context = udev_new();
    if (!context)
        return false;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    udev_unref(context);  // the monitor keeps its own reference
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread owns the monitor and releases it once watch() returns after stop(); the handler
    // is always called on this thread.
    thread_ = std::thread([this, monitor] {
        watch(udev_monitor_get_fd(monitor), [this, monitor] {
            udev_device* device = udev_monitor_receive_device(monitor);
            if (!device)
                return;
            const char* action = udev_device_get_action(device);
            // Actions other than add and remove report nothing.
            if (action && std::strcmp(action, "add") == 0)
                handler_(Event::Arrival);
            if (action && std::strcmp(action, "remove") == 0)
                handler_(Event::Removal);
            udev_device_unref(device);
        });
        udev_monitor_unref(monitor);
    });
    return true;
}

bool DeviceMonitor::State::startFifo(const std::string& path) {
    // Opened for writing too: a FIFO without writers would read as ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this, fd] {
        std::string line;
        // The line buffer lives in the thread's frame, so a line split across two reads is joined
        // before it is compared.
        watch(fd, [this, fd, &line] {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    // Characters past 64 are dropped, so an overlong line matches neither word and
                    // is ignored.
                    if (line.size() < 64)
                        line += buffer[i];
                    continue;
                }
                if (line == "add")
                    handler_(Event::Arrival);
                if (line == "remove")
                    handler_(Event::Removal);
                line.clear();
            }
        });
        ::close(fd);
    });
    return true;
}

void DeviceMonitor::stop() {
    State& s = *state_;
    std::thread old;
    {
        std::lock_guard lock(s.mutex_);
        if (!s.thread_.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(s.wakeFd_, &one, sizeof one);
        old = std::move(s.thread_);
    }
    // Joined without the lock: watch() takes the mutex when it starts, so holding it here could
    // deadlock with a thread that has not yet begun polling.
    old.join();
    std::lock_guard lock(s.mutex_);
    ::close(s.wakeFd_);
    s.wakeFd_ = -1;
}

void DeviceMonitor::State::watch(int source, const std::function<void()>& readEvents) {
    int wake;
    {
        std::lock_guard lock(mutex_);
        wake = wakeFd_;
    }
    for (;;) {
        pollfd fds[2] = {{source, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            // Any poll error other than EINTR ends watching; the thread then exits as if stopped.
            break;
        }
        // The wake descriptor is checked first, so stop() ends the loop even while events are
        // still waiting on the source.
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & POLLIN)
            readEvents();
    }
}

}  // namespace nivora
