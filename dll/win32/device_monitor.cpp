/*
 * Forwards device changes from the shared WindowHook to a handler: start() installs a
 * bool-to-Event adapter and subclasses the host window, and stop() clears the adapter.
 */
#include "dll/device_monitor.h"

#include "dll/win32/window_hook.h"

namespace nivora {

struct DeviceMonitor::State {};  // the host window's subclass holds it all

DeviceMonitor::DeviceMonitor() : state_(std::make_unique<State>()) {}

DeviceMonitor::~DeviceMonitor() {
    stop();
}

bool DeviceMonitor::start(Handler handler) {
    WindowHook& hook = WindowHook::instance();
    hook.setDeviceAction([handler](bool arrival) { handler(arrival ? Event::Arrival : Event::Removal); });
    return hook.install();
}

void DeviceMonitor::stop() {
    WindowHook::instance().setDeviceAction({});
}

}  // namespace nivora
