#pragma once
// Nivora's hold on the host window (Windows): the window named by the last
// NV_Init / NV_Init_Bth, the subclassed window procedure that NV_Init installs
// once, Nivora's window timers on it and the device-change notifications it
// registers for.
//
// Window timers belong to the window's thread, but the answer time-out is
// restarted from the serial reader thread after every frame. A timer is
// therefore kept here as a due time: restarting it from any thread only moves
// that time, and the window timer (set on the window's thread, or asked for
// with a private posted message) fires at or before it; when it fires early it
// is set again for the rest. During a memory read the answer time-out costs no
// window traffic at all.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace nivora {

class WindowHook {
public:
    using TimerAction = std::function<void(int id)>;
    using DeviceAction = std::function<void(bool arrival)>;

    static WindowHook& instance();

    // The host window from now on (no subclass yet).
    void setWindow(HWND window);

    // Subclasses the window (once: a second call leaves it as it is) and
    // registers it for USB device-interface notifications. False without a
    // window.
    bool install();
    // Restores the previous procedure (when nothing subclassed the window on
    // top of ours) and stops the notifications and every timer. When our
    // procedure has to stay in the chain, or is running below the caller, the
    // module is kept loaded until the process ends, so that unloading the
    // library never leaves the window calling into freed code.
    void remove();

    void setTimerAction(TimerAction action);
    void setDeviceAction(DeviceAction action);

    void startTimer(int id, std::chrono::milliseconds interval, bool periodic);
    void stopTimer(int id);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        bool armed = false;
        Clock::time_point due{};
        std::chrono::milliseconds interval{0};
        bool periodic = false;
        bool set = false;  // a window timer is (or has been asked to be) running
        Clock::time_point setFor{};
    };

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onWindowTimer(int id);
    void setWindowTimer(int id, Timer& timer);      // on the window's thread, mutex_ held
    void requestWindowTimer(int id, Timer& timer);  // mutex_ held
    static bool ownsProcedure(HWND window);         // ours is the window's procedure now
    void keepModuleLoaded();                        // mutex_ held

    mutable std::mutex mutex_;
    HWND window_ = nullptr;
    HWND hooked_ = nullptr;   // the window whose messages Nivora handles
    HWND chained_ = nullptr;  // the window whose procedure chain holds ours
    WNDPROC previous_ = nullptr;
    bool unicode_ = true;  // subclassed with the Unicode call (the window was Unicode)
    bool pinned_ = false;
    std::atomic<int> running_{0};  // calls of our procedure under way
    HDEVNOTIFY notification_ = nullptr;
    UINT scheduleMessage_ = 0;
    TimerAction timerAction_;
    DeviceAction deviceAction_;
    std::map<int, Timer> timers_;
};

}  // namespace nivora
