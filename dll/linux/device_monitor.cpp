#include "device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace nivora {

bool DeviceMonitor::start(Handler handler) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return true;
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
    handler_ = std::move(handler);
    thread_ = std::thread([this, monitor] { run(monitor); });
    return true;
}

void DeviceMonitor::stop() {
    std::thread old;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        old = std::move(thread_);
    }
    old.join();
    std::lock_guard lock(mutex_);
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void DeviceMonitor::run(void* opaque) {
    auto* monitor = static_cast<udev_monitor*>(opaque);
    int wake;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        wake = wakeFd_;
        handler = handler_;
    }
    for (;;) {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        const char* action = udev_device_get_action(device);
        if (action && std::strcmp(action, "add") == 0)
            handler(Event::Arrival);
        if (action && std::strcmp(action, "remove") == 0)
            handler(Event::Removal);
        udev_device_unref(device);
    }
    udev_monitor_unref(monitor);
}

}  // namespace nivora
