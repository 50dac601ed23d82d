#pragma once
// Watches the system for serial and USB devices coming and going and reports
// each event; Nivora turns them into its arrival and removal checks.
//
// Linux (linux/device_monitor.cpp): libudev's events for the "tty" and "usb"
// subsystems on a thread of the monitor's own; without a udev daemon
// (containers) nothing is reported. NIVORA_DEVICE_EVENTS, when set, names a
// FIFO read instead of udev: each line "add" or "remove" is one event. Tests
// play device arrivals with it, and a host without udev can forward its own.
//
// Windows (win32/device_monitor.cpp): the subclassed host window receives
// WM_DEVICECHANGE for USB device interfaces (window_hook.h); any arrival and
// the removal of a USB device are reported. Starting subclasses the host
// window of the last NV_Init, once.
#include <functional>
#include <memory>

namespace nivora {

class DeviceMonitor {
public:
    enum class Event { Arrival, Removal };
    using Handler = std::function<void(Event)>;

    DeviceMonitor();
    ~DeviceMonitor();  // stops
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Starts watching unless already watching; false when the system's source
    // of events is unavailable (no udev, no host window).
    bool start(Handler handler);
    void stop();

private:
    struct State;  // the platform's
    std::unique_ptr<State> state_;
};

}  // namespace nivora
