#pragma once
// A blocking call (asking BlueZ, connecting to a meter that may be switched
// off) run on a thread of its own, its result handed to a receiver on the
// receiver's thread. Nothing ever waits for the call: a receiver that gives it
// up (abandon(), or the handle going away with the receiver) is handed
// nothing, and a result nobody will take goes to the disposer (a descriptor is
// closed) on whichever thread holds it last.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace lumetra {

class BackgroundCall {
public:
    BackgroundCall() = default;
    ~BackgroundCall() { abandon(); }
    BackgroundCall(BackgroundCall&& other) noexcept : abandon_(std::exchange(other.abandon_, nullptr)) {}
    BackgroundCall& operator=(BackgroundCall&& other) noexcept {
        if (this != &other) {
            abandon();
            abandon_ = std::exchange(other.abandon_, nullptr);
        }
        return *this;
    }
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // Runs work() on a new thread, then deliver(result) on the receiver's
    // thread unless the call was abandoned first. The handle must not outlive
    // the receiver (keep it as the receiver's member). deliver is destroyed on
    // the call's thread: it may capture the receiver's pointer, nothing that
    // needs its own thread to go away.
    template <class Result>
    static BackgroundCall start(QObject* receiver, std::function<Result()> work,
                                std::function<void(Result)> deliver,
                                std::function<void(Result&)> dispose = {}) {
        auto state = std::make_shared<State<Result>>();
        state->dispose = std::move(dispose);
        std::thread([state, receiver, work = std::move(work), deliver = std::move(deliver)] {
            Result result = work();
            std::unique_lock lock(state->mutex);
            if (state->abandoned) {
                lock.unlock();
                state->disposeOf(result);
                return;
            }
            state->result = std::move(result);
            // Posted under the lock: the receiver abandons the call, under the
            // same lock, before it goes away, and its queued calls go with it.
            QMetaObject::invokeMethod(
                receiver,
                [state, deliver] {
                    std::optional<Result> taken;
                    {
                        std::lock_guard guard(state->mutex);
                        if (state->abandoned)
                            return;
                        taken = std::exchange(state->result, std::nullopt);
                    }
                    if (taken)
                        deliver(std::move(*taken));
                },
                Qt::QueuedConnection);
        }).detach();
        BackgroundCall call;
        call.abandon_ = [state] {
            std::optional<Result> left;
            {
                std::lock_guard guard(state->mutex);
                state->abandoned = true;
                left = std::exchange(state->result, std::nullopt);
            }
            if (left)
                state->disposeOf(*left);
        };
        return call;
    }

    // From now on the result is not delivered. Call it on the receiver's thread.
    void abandon() {
        if (abandon_)
            std::exchange(abandon_, nullptr)();
    }

private:
    template <class Result>
    struct State {
        std::mutex mutex;
        bool abandoned = false;
        std::optional<Result> result;  // arrived, not yet delivered
        std::function<void(Result&)> dispose;
        void disposeOf(Result& r) {
            if (dispose)
                dispose(r);
        }
    };

    std::function<void()> abandon_;
};

}  // namespace lumetra
