// Platforms without a device-event source: the monitor stays silent.
#include "link/device_monitor.h"

namespace lumetra {

struct DeviceMonitor::Platform {};

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent), platform_(std::make_unique<Platform>()) {}
DeviceMonitor::~DeviceMonitor() = default;
bool DeviceMonitor::isActive() const {
    return false;
}

}  // namespace lumetra
