// Device events from libudev's netlink monitor, read on the event loop.
#include <libudev.h>

#include <QSocketNotifier>

#include <cstring>

#include "link/device_monitor.h"
#include "protocol/debug_log.h"

namespace lumetra {

struct DeviceMonitor::Platform {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    // The notifier goes first so it never watches a descriptor after the monitor is gone, and the
    // monitor is released before the context it was made from.
    ~Platform() {
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent), platform_(std::make_unique<Platform>()) {
    Platform& p = *platform_;
    p.context = udev_new();
    // Every early return leaves notifier null, so isActive() reports false and neither signal is
    // ever emitted.
    if (!p.context)
        return;
    p.monitor = udev_monitor_new_from_netlink(p.context, "udev");
    // Serial ports are tty devices, whatever bus brings them.
    if (!p.monitor || udev_monitor_filter_add_match_subsystem_devtype(p.monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(p.monitor) < 0) {
        gloss::debugTrace("device monitor: udev events unavailable");
        return;
    }
    const int fd = udev_monitor_get_fd(p.monitor);
    if (fd < 0)
        return;
    // The notifier has no parent; Platform owns it, and its destructor resets it.
    p.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(p.notifier.get(), &QSocketNotifier::activated, this, [this] {
        // The monitor's socket is non-blocking: take every queued event.
        while (udev_device* device = udev_monitor_receive_device(platform_->monitor)) {
            const char* action = udev_device_get_action(device);
            // Actions other than "add" and "remove", or a missing action, emit nothing; the device
            // is released before either signal goes out.
            const bool added = action && std::strcmp(action, "add") == 0;
            const bool removed = action && std::strcmp(action, "remove") == 0;
            udev_device_unref(device);
            if (added)
                emit deviceArrived();
            if (removed)
                emit deviceRemoved();
        }
    });
}

DeviceMonitor::~DeviceMonitor() = default;

bool DeviceMonitor::isActive() const {
    return platform_->notifier != nullptr;
}

}  // namespace lumetra
