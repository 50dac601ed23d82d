#include "dll/host_delivery.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace nivora {

struct HostDelivery::State {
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
    // A posted message reaches the procedure within this time: while posts
    // keep coming (a read posts its progress for every block) the thread looks
    // at the queue that often instead of being woken for each message: a wake
    // per block held a full read to 0.6-0.8 of the bare pseudo-terminal rate.
    // Sent messages and timers wake it at once.
    static constexpr std::chrono::milliseconds kPostedLatency{2};

    explicit State(TimerAction onTimer) : onTimer_(std::move(onTimer)) {}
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

std::string hostText(const char* text) {
    return text ? std::string(text) : std::string();
}

HostDelivery::HostDelivery(TimerAction onTimer) : state_(std::make_unique<State>(std::move(onTimer))) {}

HostDelivery::~HostDelivery() {
    abandon();
}

void HostDelivery::start(const HostWindow& window) {
    State& s = *state_;
    std::unique_lock lock(s.mutex_);
    s.window_ = window;
    s.hasWindow_ = window.window_proc != nullptr;
    if (s.thread_.joinable() && (!s.stopping_ || onDeliveryThread())) {
        // Running, or asked to stop from inside its own procedure and now
        // asked to start again from there: it simply goes on.
        s.stopping_ = false;
        return;
    }
    s.joinFinished(lock);
    s.stopping_ = false;
    s.discard_ = false;
    s.running_ = true;
    s.thread_ = std::thread([state = state_.get()] { state->run(); });
    s.threadId_ = s.thread_.get_id();
}

// A thread that ended itself (stop() from its own procedure) is joined here,
// from another thread, before a new one starts.
void HostDelivery::State::joinFinished(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable())
        return;
    std::thread old = std::move(thread_);
    lock.unlock();
    old.join();
    lock.lock();
    threadId_ = std::thread::id{};
}

void HostDelivery::stop() {
    State& s = *state_;
    std::unique_lock lock(s.mutex_);
    s.timers_.clear();
    if (!s.thread_.joinable())
        return;
    s.stopping_ = true;
    s.wake_.notify_all();
    if (onDeliveryThread())
        return;  // run() drains and ends after the current call
    std::thread old = std::move(s.thread_);
    lock.unlock();
    old.join();
    lock.lock();
    s.threadId_ = std::thread::id{};
    s.hasWindow_ = false;
    s.window_ = NV_HostWindow{};  // nothing of the host's is called after this
}

void HostDelivery::abandon() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex_);
        s.discard_ = true;
    }
    stop();
    // The process ends from inside the host's procedure (exit() on the
    // delivery thread runs the library's destructors there): this thread never
    // returns into run(), and cannot join itself.
    std::lock_guard lock(s.mutex_);
    if (onDeliveryThread() && s.thread_.joinable())
        s.thread_.detach();
}

void HostDelivery::post(const HostMessage& message) {
    State& s = *state_;
    std::lock_guard lock(s.mutex_);
    if (!s.hasWindow_ || !s.running_)
        return;
    auto entry = std::make_shared<State::Entry>();
    entry->message = message;
    entry->message.sent = false;
    s.queue_.push_back(std::move(entry));
    // Awake, or asleep until soon enough: the thread finds the message itself.
    if (s.sleepsUntil_ > State::Clock::now() + State::kPostedLatency)
        s.wake_.notify_all();
}

void HostDelivery::send(const HostMessage& message, const std::atomic<bool>* giveUp) {
    State& s = *state_;
    if (onDeliveryThread()) {
        // The procedure is calling us (e.g. NV_Init from inside a message):
        // handle the message right here, as a window's own thread would.
        HostMessage copy = message;
        NV_HostWindow window;
        {
            std::lock_guard lock(s.mutex_);
            if (!s.hasWindow_)
                return;
            window = s.window_;
        }
        copy.sent = true;
        if (copy.carry == HostMessage::Carry::WParamData)
            copy.wParam = NV_WPARAM(copy.data.data());
        if (copy.carry == HostMessage::Carry::LParamData)
            copy.lParam = NV_LPARAM(copy.data.data());
        window.window_proc(window.context, copy.message, copy.wParam, copy.lParam);
        return;
    }
    std::unique_lock lock(s.mutex_);
    if (!s.hasWindow_ || !s.running_ || s.stopping_)
        return;
    auto entry = std::make_shared<State::Entry>();
    entry->message = message;
    entry->message.sent = true;
    s.queue_.push_back(entry);
    s.wake_.notify_all();
    s.handled_.wait(lock, [&] { return entry->done || !s.running_ || (giveUp && giveUp->load()); });
}

bool HostDelivery::onDeliveryThread() const {
    return std::this_thread::get_id() == state_->threadId_.load();
}

void HostDelivery::wakeWaiters() {
    State& s = *state_;
    std::lock_guard lock(s.mutex_);
    s.handled_.notify_all();
}

void HostDelivery::startTimer(int id, std::chrono::milliseconds interval, bool periodic) {
    State& s = *state_;
    std::lock_guard lock(s.mutex_);
    const auto due = std::chrono::steady_clock::now() + interval;
    s.timers_[id] = State::Timer{due, interval, periodic};
    // The delivery thread needs waking only when this timer is due before the
    // deadline it sleeps to. Re-arming the answer time-out on every frame only
    // moves that deadline later: the thread wakes once, early, and sleeps again.
    if (due < s.sleepsUntil_)
        s.wake_.notify_all();
}

void HostDelivery::stopTimer(int id) {
    State& s = *state_;
    std::lock_guard lock(s.mutex_);
    s.timers_.erase(id);
}

void HostDelivery::messageBox(const char* text) const {
    const State& s = *state_;
    NV_HostWindow window;
    {
        std::lock_guard lock(s.mutex_);
        window = s.window_;
    }
    if (window.message_box) {
        window.message_box(window.context, text);
    } else {
        std::fprintf(stderr, "nivora: %s\n", text);
    }
}

void HostDelivery::State::call(HostMessage& message) {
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

void HostDelivery::State::run() {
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
