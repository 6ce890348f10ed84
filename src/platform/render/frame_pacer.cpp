#include "platform/render/frame_pacer.h"

#include <algorithm>
#include <thread>

#include "platform/render/window.h"

namespace Tolvan::Platform {

void FramePacer::UseWindow(const Window& window) { vsyncRate_ = window.VsyncActive() ? window.RefreshRate() : 0; }

float FramePacer::Tick(int targetFps) {
    Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        last_ = due_ = now;
        return 1.0f / 60.0f;
    }
    const bool vsyncHolds = vsyncRate_ > 0 && targetFps >= vsyncRate_ - 1;
    if (targetFps > 0 && !vsyncHolds) {
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFps));
        due_ += period;
        if (due_ < now - period) due_ = now; // fell far behind: start afresh rather than rush to catch up
        // The thread sleeps the whole way: spinning for an even rate costs a core's time (a phone's
        // battery) for a few tenths of a millisecond of precision.
#ifndef __EMSCRIPTEN__
        std::this_thread::sleep_until(due_);
        now = Clock::now();
#endif
        // In a browser the page's animation frames pace the loop: nothing waits here.
    } else {
        due_ = now;
    }
    float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    return std::clamp(dt, 0.0f, maxDelta);
}

} // namespace Tolvan::Platform
