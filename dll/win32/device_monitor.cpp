#include "device_monitor.h"

#include "window_hook.h"

namespace nivora {

bool DeviceMonitor::start(Handler handler) {
    WindowHook& hook = WindowHook::instance();
    hook.setDeviceAction([handler](bool arrival) { handler(arrival ? Event::Arrival : Event::Removal); });
    return hook.install();
}

void DeviceMonitor::stop() {
    WindowHook::instance().setDeviceAction({});
}

}  // namespace nivora
