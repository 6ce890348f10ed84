#pragma once
// The calling thread's CPU time, for the renderer's own figures (what a frame costs this thread,
// whatever else runs on the machine).
#include <ctime>

namespace Tolvan::Platform {

inline double ThreadCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

} // namespace Tolvan::Platform
