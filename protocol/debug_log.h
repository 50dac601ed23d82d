#pragma once
// One sink for debug traces and frame dumps. They help support and never reach
// the user's screen. Without a sink set, traces go to standard error only when
// the environment variable GLOSS_DEBUG is set.
#include <functional>
#include <span>
#include <string_view>

namespace gloss {

using DebugSink = std::function<void(std::string_view line)>;
void setDebugSink(DebugSink sink);
bool debugEnabled();
void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debugFrame(const char* direction, std::span<const unsigned char> bytes);

}  // namespace gloss
