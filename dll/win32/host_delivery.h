#pragma once
// Delivers Nivora's messages to the host window (Windows): sent messages with
// SendMessage (the sender waits until the window procedure returned; from the
// window's own thread it is a direct call), posted ones with PostMessage. The
// window's thread runs them in its message loop, so the order is the system's:
// sent messages before posted ones. Nivora's timers are window timers on the
// subclassed host window (window_hook.h).
//
// Lock order: a caller may hold Nivora's engine lock while posting or touching
// timers, but never while sending.
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "include/nivora.h"

namespace nivora {

// The host window as NV_Init names it.
using HostWindow = HWND;
// A text the host handed in (its ANSI code page), as UTF-8.
std::string hostText(const char* text);

struct HostMessage {
    enum class Carry { Nothing, WParamData, LParamData };
    unsigned message = 0;
    NV_WPARAM wParam = 0;
    NV_LPARAM lParam = 0;
    bool sent = false;
    Carry carry = Carry::Nothing;  // which argument points to `data`
    std::array<std::uint8_t, 32> data{};
};

class HostDelivery {
public:
    using TimerAction = std::function<void(int id)>;

    explicit HostDelivery(TimerAction onTimer);
    ~HostDelivery();
    HostDelivery(const HostDelivery&) = delete;
    HostDelivery& operator=(const HostDelivery&) = delete;

    // Messages go to this window from now on.
    void start(HostWindow window);
    // Stops every timer, removes the subclass and forgets the window.
    void stop();
    // Library unload: as stop().
    void abandon();

    void post(const HostMessage& message);
    // SendMessage, skipped when *giveUp is already true (the sender's
    // connection is going away).
    void send(const HostMessage& message, const std::atomic<bool>* giveUp = nullptr);
    // Senders are released by the closing thread itself (it handles sent
    // messages while it waits for a reader): nothing to wake here.
    void wakeWaiters() {}

    void startTimer(int id, std::chrono::milliseconds interval, bool periodic = false);
    void stopTimer(int id);

    bool onDeliveryThread() const;
    // The system's message box (UTF-8 text), owned by the host window.
    void messageBox(const char* text) const;

private:
    std::atomic<HWND> window_{nullptr};
};

}  // namespace nivora
