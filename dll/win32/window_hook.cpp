#include "dll/win32/window_hook.h"

#include <dbt.h>

#include <algorithm>

namespace nivora {
namespace {

// The device-interface class of USB devices.
constexpr GUID kUsbDeviceInterface = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
constexpr int kRerequestTimer = 202;

bool isNivoraTimer(WPARAM id) {
    return id == 200 || id == 201 || id == 202 || id == 888;
}

}  // namespace

WindowHook& WindowHook::instance() {
    static WindowHook hook;
    return hook;
}

void WindowHook::setWindow(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

bool WindowHook::install() {
    std::lock_guard lock(mutex_);
    if (hooked_)
        return true;
    if (!window_ || !IsWindow(window_))
        return false;
    if (!scheduleMessage_)
        scheduleMessage_ = RegisterWindowMessageW(L"Nivora.StartTimer");
    if (chained_ && !IsWindow(chained_)) {
        chained_ = nullptr;  // that window and its procedure chain are gone
        previous_ = nullptr;
    }
    if (chained_ && chained_ != window_)
        return false;  // still in another window's chain (see remove())
    if (!chained_) {
        unicode_ = IsWindowUnicode(window_) != FALSE;
        const LONG_PTR ours = reinterpret_cast<LONG_PTR>(&WindowHook::procedure);
        const LONG_PTR before = unicode_ ? SetWindowLongPtrW(window_, GWLP_WNDPROC, ours)
                                         : SetWindowLongPtrA(window_, GWLP_WNDPROC, ours);
        if (!before)
            return false;
        previous_ = reinterpret_cast<WNDPROC>(before);
        chained_ = window_;
    }
    hooked_ = window_;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    notification_ = RegisterDeviceNotificationW(hooked_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Timers started before the hook (the link start's requests) run now.
    for (auto& [id, timer] : timers_) {
        timer.set = false;
        if (timer.armed)
            requestWindowTimer(id, timer);
    }
    return true;
}

void WindowHook::remove() {
    std::lock_guard lock(mutex_);
    if (!hooked_)
        return;
    for (auto& [id, timer] : timers_)
        if (timer.set)
            KillTimer(hooked_, UINT_PTR(id));
    timers_.clear();
    if (notification_)
        UnregisterDeviceNotification(notification_);
    notification_ = nullptr;
    bool keepLoaded = false;
    if (!IsWindow(hooked_)) {
        previous_ = nullptr;  // the window and its procedure chain are gone
        chained_ = nullptr;
    } else if (ownsProcedure(hooked_)) {
        const LONG_PTR before = reinterpret_cast<LONG_PTR>(previous_);
        if (unicode_)
            SetWindowLongPtrW(hooked_, GWLP_WNDPROC, before);
        else
            SetWindowLongPtrA(hooked_, GWLP_WNDPROC, before);
        previous_ = nullptr;
        chained_ = nullptr;
    } else {
        // Another subclass sits on top of ours: our procedure stays in the
        // chain and only passes messages on until a later NV_Init on the same
        // window makes it active again. Its code must stay too.
        keepLoaded = true;
    }
    // Called from a handler below our procedure (NV_Term from the host's
    // window procedure): that call returns through this module's code.
    if (running_.load() > 0)
        keepLoaded = true;
    hooked_ = nullptr;
    if (keepLoaded)
        keepModuleLoaded();
}

bool WindowHook::ownsProcedure(HWND window) {
    // The reading call must match the window's character set: for an ANSI
    // window the Unicode one returns a call handle, never our address.
    const LONG_PTR current = IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                     : GetWindowLongPtrA(window, GWLP_WNDPROC);
    return reinterpret_cast<WNDPROC>(current) == &WindowHook::procedure;
}

void WindowHook::keepModuleLoaded() {
    if (pinned_)
        return;
    HMODULE module = nullptr;
    pinned_ = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                 reinterpret_cast<LPCWSTR>(&WindowHook::procedure), &module) != FALSE;
}

void WindowHook::setTimerAction(TimerAction action) {
    std::lock_guard lock(mutex_);
    timerAction_ = std::move(action);
}

void WindowHook::setDeviceAction(DeviceAction action) {
    std::lock_guard lock(mutex_);
    deviceAction_ = std::move(action);
}

void WindowHook::setWindowTimer(int id, Timer& timer) {
    const auto now = Clock::now();
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count();
    SetTimer(hooked_, UINT_PTR(id), UINT(std::max<long long>(rest, USER_TIMER_MINIMUM)), nullptr);
    timer.set = true;
    timer.setFor = timer.due;
}

void WindowHook::requestWindowTimer(int id, Timer& timer) {
    if (GetWindowThreadProcessId(hooked_, nullptr) == GetCurrentThreadId()) {
        setWindowTimer(id, timer);
        return;
    }
    // A window timer that fires no later than the due time does; otherwise the
    // window's thread is asked to set one.
    if (timer.set && timer.setFor <= timer.due)
        return;
    PostMessageW(hooked_, scheduleMessage_, WPARAM(id), 0);
    timer.set = true;
    timer.setFor = timer.due;
}

void WindowHook::startTimer(int id, std::chrono::milliseconds interval, bool periodic) {
    std::lock_guard lock(mutex_);
    Timer& timer = timers_[id];
    timer.armed = true;
    timer.due = Clock::now() + interval;
    timer.interval = interval;
    timer.periodic = periodic;
    if (hooked_)
        requestWindowTimer(id, timer);
}

void WindowHook::stopTimer(int id) {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second.armed = false;
    if (hooked_ && it->second.set && GetWindowThreadProcessId(hooked_, nullptr) == GetCurrentThreadId()) {
        KillTimer(hooked_, UINT_PTR(id));
        it->second.set = false;
    }
    // Elsewhere the window timer fires once more and finds nothing to do.
}

void WindowHook::onWindowTimer(int id) {
    TimerAction action;
    {
        std::lock_guard lock(mutex_);
        if (!hooked_)
            return;
        auto it = timers_.find(id);
        if (it == timers_.end() || !it->second.set) {
            // Not a timer of ours: the re-request timer the host started.
            if (id != kRerequestTimer)
                return;
            action = timerAction_;
        } else {
            Timer& timer = it->second;
            KillTimer(hooked_, UINT_PTR(id));
            timer.set = false;
            if (!timer.armed)
                return;
            const auto now = Clock::now();
            if (now < timer.due) {
                setWindowTimer(id, timer);  // restarted meanwhile: the rest
                return;
            }
            if (timer.periodic) {
                timer.due = now + timer.interval;
                setWindowTimer(id, timer);
            } else {
                timer.armed = false;
            }
            action = timerAction_;
        }
    }
    if (action)
        action(id);
}

LRESULT CALLBACK WindowHook::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowHook& hook = instance();
    ++hook.running_;
    const LRESULT result = hook.handle(window, message, wParam, lParam);
    --hook.running_;
    return result;
}

LRESULT WindowHook::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken first: NV_Term called from a handler below removes the subclass,
    // and this message still goes on to the window's own procedure.
    WNDPROC previous;
    bool unicode, active;
    UINT schedule;
    DeviceAction device;
    {
        std::lock_guard lock(mutex_);
        previous = previous_;
        unicode = unicode_;
        active = hooked_ == window;
        schedule = scheduleMessage_;
        device = deviceAction_;
    }
    if (active && schedule && message == schedule) {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(int(wParam));
        if (hooked_ && it != timers_.end() && it->second.armed)
            setWindowTimer(it->first, it->second);
        return 0;  // Nivora's own message: the host never sees it
    }
    if (active && message == WM_TIMER && isNivoraTimer(wParam))
        onWindowTimer(int(wParam));
    if (active && message == WM_DEVICECHANGE && device) {
        if (wParam == DBT_DEVICEARRIVAL) {
            device(true);
        } else if (wParam == DBT_DEVICEREMOVECOMPLETE && lParam) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
                header->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
                const auto* interface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
                if (IsEqualGUID(interface->dbcc_classguid, kUsbDeviceInterface))
                    device(false);
            }
        }
    }
    if (!previous)
        return unicode ? DefWindowProcW(window, message, wParam, lParam)
                       : DefWindowProcA(window, message, wParam, lParam);
    return unicode ? CallWindowProcW(previous, window, message, wParam, lParam)
                   : CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace nivora
