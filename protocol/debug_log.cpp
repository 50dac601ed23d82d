/*
 * Sends debug traces and hex dumps of frames to one shared sink, or to standard error when no sink
 * is set. A mutex guards the sink slot, and each line is emitted while that lock is held. Whether
 * tracing is on is kept in an atomic. The environment decides it at the first check, and
 * setDebugSink decides it after that.
 */
#include "protocol/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "protocol/frame.h"

namespace gloss {
namespace {
std::mutex sinkMutex;
DebugSink& sinkSlot() {
    static DebugSink sink;
    return sink;
}
std::atomic<int> enabledState{-1};  // -1 unknown, 0 off, 1 on
}  // namespace

void setDebugSink(DebugSink sink) {
    std::lock_guard lock(sinkMutex);
    // A set sink always turns tracing on; clearing the sink falls back to the environment
    // variable.
    enabledState = sink ? 1 : (std::getenv("GLOSS_DEBUG") ? 1 : 0);
    sinkSlot() = std::move(sink);
}

bool debugEnabled() {
    int s = enabledState.load(std::memory_order_relaxed);
    if (s < 0) {
        s = std::getenv("GLOSS_DEBUG") ? 1 : 0;
        enabledState = s;
    }
    return s == 1;
}

static void emit(std::string_view line) {
    std::lock_guard lock(sinkMutex);
    if (sinkSlot())
        sinkSlot()(line);
    else
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

void debugTrace(const char* format, ...) {
    if (!debugEnabled())
        return;
    // vsnprintf cuts longer traces to 511 characters and always ends the buffer with a NUL.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit(line);
}

void debugFrame(const char* direction, std::span<const unsigned char> bytes) {
    if (!debugEnabled())
        return;
    emit(std::string(direction) + " " + hexDump(bytes));
}

}  // namespace gloss
