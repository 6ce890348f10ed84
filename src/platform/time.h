#pragma once
// The one clock: scaled and unscaled frame time, the fixed physics step and the time scale.
#include <cstdint>

namespace Tolvan::Platform {

class Time {
public:
    // Scaled seconds of this frame; inside a physics step, the step length.
    static float DeltaTime() { return inFixed_ ? fixedDelta_ : delta_; }
    static float UnscaledDeltaTime() { return unscaledDelta_; }
    static double TimeSinceStart() { return time_; }        // scaled clock
    static double UnscaledTime() { return unscaledTime_; }
    static float FixedDeltaTime() { return fixedDelta_; }   // length of one physics step
    static float TimeScale() { return scale_; }
    static void SetTimeScale(float s) { scale_ = s < 0 ? 0 : s; }
    static uint64_t FrameCount() { return frame_; }
    static bool InFixedStep() { return inFixed_; }

    // Frame loop only.
    static void BeginFrame(float unscaledDt);
    static void SetFixedDeltaTime(float dt) { fixedDelta_ = dt; }
    static void SetInFixedStep(bool v) { inFixed_ = v; }
    static void Reset();

private:
    static inline float delta_ = 0, unscaledDelta_ = 0, fixedDelta_ = 1.0f / 50.0f, scale_ = 1;
    static inline double time_ = 0, unscaledTime_ = 0;
    static inline uint64_t frame_ = 0;
    static inline bool inFixed_ = false;
};

inline void Time::BeginFrame(float unscaledDt) {
    unscaledDelta_ = unscaledDt;
    delta_ = unscaledDt * scale_;
    unscaledTime_ += unscaledDt;
    time_ += delta_;
    ++frame_;
}

inline void Time::Reset() {
    delta_ = unscaledDelta_ = 0;
    fixedDelta_ = 1.0f / 50.0f;
    scale_ = 1;
    time_ = unscaledTime_ = 0;
    frame_ = 0;
    inFixed_ = false;
}

} // namespace Tolvan::Platform
