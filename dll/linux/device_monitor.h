#pragma once
// Watches the system for serial and USB devices coming and going (libudev)
// and reports each event; Nivora turns them into its arrival and removal
// checks. Without a udev daemon (containers) nothing is reported.
#include <functional>
#include <mutex>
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
    void run(void* monitor);
    std::mutex mutex_;
    std::thread thread_;
    int wakeFd_ = -1;
    Handler handler_;
};

}  // namespace nivora
