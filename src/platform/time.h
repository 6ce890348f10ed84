#pragma once
// A world's clock: scaled and unscaled frame time, the fixed physics step and the time scale.
// Each world keeps its own (`world.Get<Time>()`, `Component::Clock()`); a new world starts at zero.
#include <cstdint>

namespace Tolvan::Platform {

class Time {
public:
    // Scaled seconds of this frame; inside a physics step, the step length.
    float DeltaTime() const { return inFixed_ ? fixedDelta_ : delta_; }
    float UnscaledDeltaTime() const { return unscaledDelta_; }
    double TimeSinceStart() const { return time_; } // scaled clock
    double UnscaledTime() const { return unscaledTime_; }
    float FixedDeltaTime() const { return fixedDelta_; } // length of one physics step
    float TimeScale() const { return scale_; }
    void SetTimeScale(float s) { scale_ = s < 0 ? 0 : s; }
    uint64_t FrameCount() const { return frame_; }
    bool InFixedStep() const { return inFixed_; }

    // Frame loop only.
    void BeginFrame(float unscaledDt);
    void SetFixedDeltaTime(float dt) { fixedDelta_ = dt; }
    void SetInFixedStep(bool v) { inFixed_ = v; }

private:
    float delta_ = 0, unscaledDelta_ = 0, fixedDelta_ = 1.0f / 50.0f, scale_ = 1;
    double time_ = 0, unscaledTime_ = 0;
    uint64_t frame_ = 0;
    bool inFixed_ = false;
};

inline void Time::BeginFrame(float unscaledDt) {
    unscaledDelta_ = unscaledDt;
    delta_ = unscaledDt * scale_;
    unscaledTime_ += unscaledDt;
    time_ += delta_;
    ++frame_;
}

} // namespace Tolvan::Platform
