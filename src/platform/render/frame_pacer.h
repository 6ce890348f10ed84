#pragma once
// Keeps the frame loop at a target rate and measures frame time: waits until the next frame is due
// and says how long the last one took. With vsync already holding the display's rate the pacer does
// not wait on top of it.
#include <chrono>

namespace Tolvan::Platform {

class Window;

class FramePacer {
public:
    // Frame times above this are cut (a breakpoint or a stall must not launch the physics).
    float maxDelta = 0.1f;

    // Lets the pacer leave the waiting to vsync when the display runs at or below the target rate.
    void UseWindow(const Window& window);
    // Waits for the next frame at `targetFps` (0 or less: no waiting) and returns the seconds since
    // the previous call (1/60 on the first call).
    float Tick(int targetFps);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_{}, due_{};
    bool started_ = false;
    int vsyncRate_ = 0;
};

} // namespace Tolvan::Platform
