// Processor time, the figure of a benchmark that does not move with the load
// other programs put on a shared machine (wall-clock ratios do).
#pragma once

#include <time.h>

namespace gloss::bench {

// Seconds of processor time used so far by the whole process (every thread)
// or by the calling thread.
inline double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace gloss::bench
