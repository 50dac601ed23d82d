#pragma once
// Delivers Nivora's messages to the host window and runs Nivora's timers.
// Sent messages block their sender until the window procedure has returned
// (from the delivery thread itself they are a direct call); posted messages
// are queued and delivered later. A sent message's pointer data lives in a
// copy of its own until the procedure has returned, so a sender that gives up
// waiting (its connection is being closed) never leaves the procedure with a
// dangling pointer.
//
// Linux (linux/host_delivery.cpp): one delivery thread of Nivora's own calls
// the host's procedure, one message at a time in the order they were raised,
// and runs the timers. Windows (win32/host_delivery.cpp): SendMessage and
// PostMessage to the host window, whose thread runs them in its message loop
// (the system's order: sent messages before posted ones); the timers are
// window timers on the subclassed host window (window_hook.h).
//
// Lock order: a caller may hold Nivora's engine lock while posting or touching
// timers, but never while waiting for a sent message. The delivery thread
// holds no lock while it calls the procedure or a timer action.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dll/include/nivora.h"

namespace nivora {

// The host window as NV_Init names it.
#if defined(_WIN32)
using HostWindow = HWND;
#else
using HostWindow = NV_HostWindow;
#endif

// A text the host handed in, as UTF-8 (Windows: from the host's ANSI code
// page; elsewhere the host's texts are UTF-8 already).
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

    // Messages go to this window from now on (Linux: the delivery thread
    // starts if needed).
    void start(const HostWindow& window);
    // Stops every timer and forgets the window. Linux: delivers what is queued
    // and ends the thread; from the delivery thread itself the thread ends
    // once the current call returns. Windows: removes the subclass.
    void stop();
    // Library unload: as stop(), without delivering what is queued.
    void abandon();

    // Queues a posted message; dropped when no host window is set.
    void post(const HostMessage& message);
    // Delivers a sent message and waits until the procedure returned, or until
    // *giveUp becomes true (checked whenever wakeWaiters() is called; Windows:
    // skipped when it is true already). On the delivery thread itself the
    // procedure is called directly.
    void send(const HostMessage& message, const std::atomic<bool>* giveUp = nullptr);
    // Re-checks every waiting sender's give-up flag (Windows: nothing to wake,
    // the closing thread handles sent messages while it waits for a reader).
    void wakeWaiters();

    void startTimer(int id, std::chrono::milliseconds interval, bool periodic = false);
    void stopTimer(int id);

    bool onDeliveryThread() const;
    // The host's message box (UTF-8 text), or standard error without one.
    void messageBox(const char* text) const;

private:
    struct State;  // the platform's
    std::unique_ptr<State> state_;
};

}  // namespace nivora
