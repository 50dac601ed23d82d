#pragma once
// Device arrival and removal (Windows): the subclassed host window receives
// WM_DEVICECHANGE for USB device interfaces (window_hook.h); any arrival and
// the removal of a USB device are reported. Starting subclasses the host
// window of the last NV_Init, once.
#include <functional>

namespace nivora {

class DeviceMonitor {
public:
    enum class Event { Arrival, Removal };
    using Handler = std::function<void(Event)>;

    ~DeviceMonitor() { stop(); }
    // Subclasses the host window (unless done) and reports its device
    // changes; false without a host window.
    bool start(Handler handler);
    void stop();
};

}  // namespace nivora
