#pragma once
// Watches the system for serial and USB devices coming and going (libudev)
// and reports each event; Nivora turns them into its arrival and removal
// checks. Without a udev daemon (containers) nothing is reported.
//
// NIVORA_DEVICE_EVENTS, when set, names a FIFO read instead of udev: each line
// "add" or "remove" is one event. Tests play device arrivals with it, and a
// host without udev can forward its own.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace nivora {

class DeviceMonitor {
public:
    enum class Event { Arrival, Removal };
    using Handler = std::function<void(Event)>;

    ~DeviceMonitor() { stop(); }
    // Starts watching unless already watching; false when udev is unavailable.
    bool start(Handler handler);
    void stop();

private:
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

}  // namespace nivora
