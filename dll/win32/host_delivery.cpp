/*
 * Delivers messages, timers and message boxes through the host window and the shared WindowHook.
 * start() records the window both here and in the hook. post() and send() read it atomically and
 * do nothing while none is set. Timer requests pass straight to the hook, whose timer action is
 * set at construction and cleared by abandon().
 */
#include "dll/host_delivery.h"

#include <vector>

#include "dll/win32/window_hook.h"

namespace nivora {
namespace {

// Two passes: the first call returns the length including the terminator, so "abc" gives 4; the
// string is filled, then trimmed to 3. A failed length query yields an empty string.
std::wstring wide(const char* text, UINT codePage) {
    const int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, out.data(), n);
    out.resize(std::size_t(n - 1));
    return out;
}

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(std::size_t(n - 1));
    return out;
}

}  // namespace

// Null becomes empty; otherwise the ANSI text goes through UTF-16 to UTF-8.
std::string hostText(const char* text) {
    return text ? utf8(wide(text, CP_ACP)) : std::string();
}

struct HostDelivery::State {
    std::atomic<HWND> window{nullptr};
};

HostDelivery::HostDelivery(TimerAction onTimer) : state_(std::make_unique<State>()) {
    WindowHook::instance().setTimerAction(std::move(onTimer));
}

HostDelivery::~HostDelivery() {
    abandon();
}

void HostDelivery::start(const HostWindow& window) {
    state_->window = window;
    WindowHook::instance().setWindow(window);
}

void HostDelivery::stop() {
    // Removing the hook also kills its window timers and empties the hook's timer table.
    WindowHook::instance().remove();
    WindowHook::instance().setWindow(nullptr);
    state_->window = nullptr;
}

void HostDelivery::abandon() {
    // The hook must not outlive the library: its procedure lives in it.
    stop();
    WindowHook::instance().setTimerAction({});
}

void HostDelivery::post(const HostMessage& message) {
    const HWND window = state_->window.load();
    if (window)
        PostMessageW(window, message.message, WPARAM(message.wParam), LPARAM(message.lParam));
}

void HostDelivery::send(const HostMessage& message, const std::atomic<bool>* giveUp) {
    const HWND window = state_->window.load();
    if (!window || (giveUp && giveUp->load()))
        return;
    // The data lives in this copy until the window procedure has returned.
    HostMessage copy = message;
    // The pointer is taken after copying, so it names copy.data rather than the caller's buffer.
    if (copy.carry == HostMessage::Carry::WParamData)
        copy.wParam = NV_WPARAM(copy.data.data());
    if (copy.carry == HostMessage::Carry::LParamData)
        copy.lParam = NV_LPARAM(copy.data.data());
    SendMessageW(window, copy.message, WPARAM(copy.wParam), LPARAM(copy.lParam));
}

void HostDelivery::wakeWaiters() {}

void HostDelivery::startTimer(int id, std::chrono::milliseconds interval, bool periodic) {
    WindowHook::instance().startTimer(id, interval, periodic);
}

void HostDelivery::stopTimer(int id) {
    WindowHook::instance().stopTimer(id);
}

bool HostDelivery::onDeliveryThread() const {
    const HWND window = state_->window.load();
    // False with no window; otherwise true only when the calling thread owns that window.
    return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

void HostDelivery::messageBox(const char* text) const {
    const std::wstring body = wide(text ? text : "", CP_UTF8);
    MessageBoxW(state_->window.load(), body.c_str(), L"Nivora", MB_OK);
}

}  // namespace nivora
