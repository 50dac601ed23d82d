#include "host_delivery.h"

#include <algorithm>
#include <cstdio>

namespace nivora {

HostDelivery::HostDelivery(TimerAction onTimer) : onTimer_(std::move(onTimer)) {}

HostDelivery::~HostDelivery() {
    abandon();
}

void HostDelivery::start(const NV_HostWindow& window) {
    std::unique_lock lock(mutex_);
    window_ = window;
    hasWindow_ = window.window_proc != nullptr;
    if (thread_.joinable() && (!stopping_ || onDeliveryThread())) {
        // Running, or asked to stop from inside its own procedure and now
        // asked to start again from there: it simply goes on.
        stopping_ = false;
        return;
    }
    joinFinished(lock);
    stopping_ = false;
    discard_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

// A thread that ended itself (stop() from its own procedure) is joined here,
// from another thread, before a new one starts.
void HostDelivery::joinFinished(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable())
        return;
    std::thread old = std::move(thread_);
    lock.unlock();
    old.join();
    lock.lock();
    threadId_ = std::thread::id{};
}

void HostDelivery::stop() {
    std::unique_lock lock(mutex_);
    timers_.clear();
    if (!thread_.joinable())
        return;
    stopping_ = true;
    wake_.notify_all();
    if (onDeliveryThread())
        return;  // run() drains and ends after the current call
    std::thread old = std::move(thread_);
    lock.unlock();
    old.join();
    lock.lock();
    threadId_ = std::thread::id{};
    hasWindow_ = false;
    window_ = NV_HostWindow{};  // nothing of the host's is called after this
}

void HostDelivery::abandon() {
    {
        std::lock_guard lock(mutex_);
        discard_ = true;
    }
    stop();
    // The process ends from inside the host's procedure (exit() on the
    // delivery thread runs the library's destructors there): this thread never
    // returns into run(), and cannot join itself.
    std::lock_guard lock(mutex_);
    if (onDeliveryThread() && thread_.joinable())
        thread_.detach();
}

void HostDelivery::post(const HostMessage& message) {
    std::lock_guard lock(mutex_);
    if (!hasWindow_ || !running_)
        return;
    auto entry = std::make_shared<Entry>();
    entry->message = message;
    entry->message.sent = false;
    queue_.push_back(std::move(entry));
    // Awake, or asleep until soon enough: the thread finds the message itself.
    if (sleepsUntil_ > Clock::now() + kPostedLatency)
        wake_.notify_all();
}

void HostDelivery::send(const HostMessage& message, const std::atomic<bool>* giveUp) {
    if (onDeliveryThread()) {
        // The procedure is calling us (e.g. NV_Init from inside a message):
        // handle the message right here, as a window's own thread would.
        HostMessage copy = message;
        NV_HostWindow window;
        {
            std::lock_guard lock(mutex_);
            if (!hasWindow_)
                return;
            window = window_;
        }
        copy.sent = true;
        if (copy.carry == HostMessage::Carry::WParamData)
            copy.wParam = NV_WPARAM(copy.data.data());
        if (copy.carry == HostMessage::Carry::LParamData)
            copy.lParam = NV_LPARAM(copy.data.data());
        window.window_proc(window.context, copy.message, copy.wParam, copy.lParam);
        return;
    }
    std::unique_lock lock(mutex_);
    if (!hasWindow_ || !running_ || stopping_)
        return;
    auto entry = std::make_shared<Entry>();
    entry->message = message;
    entry->message.sent = true;
    queue_.push_back(entry);
    wake_.notify_all();
    handled_.wait(lock, [&] { return entry->done || !running_ || (giveUp && giveUp->load()); });
}

void HostDelivery::wakeWaiters() {
    std::lock_guard lock(mutex_);
    handled_.notify_all();
}

void HostDelivery::startTimer(int id, std::chrono::milliseconds interval, bool periodic) {
    std::lock_guard lock(mutex_);
    const auto due = std::chrono::steady_clock::now() + interval;
    timers_[id] = Timer{due, interval, periodic};
    // The delivery thread needs waking only when this timer is due before the
    // deadline it sleeps to. Re-arming the answer time-out on every frame only
    // moves that deadline later: the thread wakes once, early, and sleeps again.
    if (due < sleepsUntil_)
        wake_.notify_all();
}

void HostDelivery::stopTimer(int id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

void HostDelivery::messageBox(const char* text) const {
    NV_HostWindow window;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    if (window.message_box) {
        window.message_box(window.context, text);
    } else {
        std::fprintf(stderr, "nivora: %s\n", text);
    }
}

void HostDelivery::call(HostMessage& message) {
    if (message.carry == HostMessage::Carry::WParamData)
        message.wParam = NV_WPARAM(message.data.data());
    if (message.carry == HostMessage::Carry::LParamData)
        message.lParam = NV_LPARAM(message.data.data());
    NV_HostWindow window;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    window.window_proc(window.context, message.message, message.wParam, message.lParam);
}

void HostDelivery::run() {
    std::unique_lock lock(mutex_);
    bool posted = false;  // a posted message was delivered since the thread last slept
    for (;;) {
        if (!queue_.empty() && !discard_) {
            // Messages go before timers, as on a window's message loop.
            std::shared_ptr<Entry> entry = std::move(queue_.front());
            queue_.pop_front();
            posted = posted || !entry->message.sent;
            lock.unlock();
            call(entry->message);
            lock.lock();
            entry->done = true;
            handled_.notify_all();
            continue;
        }
        if (stopping_)
            break;
        const auto now = std::chrono::steady_clock::now();
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (next == timers_.end() || it->second.due < next->second.due)
                next = it;
        if (next != timers_.end() && next->second.due <= now) {
            const int id = next->first;
            if (next->second.periodic)
                next->second.due = now + next->second.interval;
            else
                timers_.erase(next);
            lock.unlock();
            onTimer_(id);
            lock.lock();
            continue;
        }
        // A copy of the due time: the timer may be erased while we wait.
        sleepsUntil_ = next != timers_.end() ? next->second.due : Clock::time_point::max();
        // More posts are likely on their way: look again soon rather than be woken for each.
        if (posted)
            sleepsUntil_ = std::min(sleepsUntil_, now + kPostedLatency);
        posted = false;
        if (sleepsUntil_ == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, sleepsUntil_);
        sleepsUntil_ = Clock::time_point::min();  // awake: nothing needs to wake us
    }
    // What is left is not delivered (library unload): release its senders.
    for (auto& entry : queue_) entry->done = true;
    queue_.clear();
    running_ = false;
    handled_.notify_all();
}

}  // namespace nivora
