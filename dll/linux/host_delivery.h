#pragma once
// Delivers Nivora's messages to the host window procedure from one thread, in
// the order they were raised, and runs Nivora's timers on that same thread.
//
// Sent messages block their sender until the procedure has returned; posted
// messages are queued and delivered later. A sent message's pointer data lives
// in its queue entry, so a sender that gives up waiting (its connection is
// being closed) never leaves the procedure with a dangling pointer.
//
// Lock order: a caller may hold Nivora's engine lock while posting or touching
// timers, but never while waiting for a sent message. The delivery thread
// holds no lock while it calls the procedure or a timer action.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "include/nivora.h"

namespace nivora {

// The host window as NV_Init names it.
using HostWindow = NV_HostWindow;
// A text the host handed in, as UTF-8 (the host's texts are UTF-8 here).
inline std::string hostText(const char* text) {
    return text ? std::string(text) : std::string();
}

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

    // Starts the delivery thread (if needed) for this host window.
    void start(const NV_HostWindow& window);
    // Stops every timer, delivers what is queued and ends the thread. From the
    // delivery thread itself the thread ends once the current call returns.
    void stop();
    // Ends the thread without delivering what is queued (library unload).
    void abandon();

    // Queues a posted message; dropped when no host window is set. It reaches
    // the procedure within kPostedLatency: while posts keep coming (a read
    // posts its progress for every block) the thread looks at the queue that
    // often instead of being woken for each message: a wake per block held a
    // full read to 0.6-0.8 of the bare pseudo-terminal rate. Sent messages and
    // timers wake it at once.
    void post(const HostMessage& message);
    static constexpr std::chrono::milliseconds kPostedLatency{2};
    // Delivers a sent message and waits until the procedure returned, or until
    // *giveUp becomes true (checked whenever wakeWaiters() is called). On the
    // delivery thread itself the procedure is called directly.
    void send(const HostMessage& message, const std::atomic<bool>* giveUp = nullptr);
    // Re-checks every waiting sender's give-up flag.
    void wakeWaiters();

    void startTimer(int id, std::chrono::milliseconds interval, bool periodic = false);
    void stopTimer(int id);

    bool onDeliveryThread() const { return std::this_thread::get_id() == threadId_.load(); }
    // The host's message box, or standard error without one.
    void messageBox(const char* text) const;

private:
    struct Entry {
        HostMessage message;
        bool done = false;
    };
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point due;
        std::chrono::milliseconds interval;
        bool periodic;
    };
    void run();
    void call(HostMessage& message);
    void joinFinished(std::unique_lock<std::mutex>& lock);

    TimerAction onTimer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the delivery thread waits here
    std::condition_variable handled_;  // senders wait here
    std::deque<std::shared_ptr<Entry>> queue_;
    std::map<int, Timer> timers_;
    NV_HostWindow window_{};
    bool hasWindow_ = false;
    bool running_ = false;  // run() has not ended
    // Until when the delivery thread sleeps (min while it is awake): a new
    // timer wakes it only when it is due earlier.
    Clock::time_point sleepsUntil_ = Clock::time_point::min();
    bool stopping_ = false;
    bool discard_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

}  // namespace nivora
