#pragma once
// Recording a session into a Replay as it is played, and playing a Replay back into a world's
// input actions. Both work at the frame's input point (InputActions::NewFrame), where the devices'
// input and deferred feeds take effect.
#include <cstddef>

#include "platform/input/input_actions.h"
#include "platform/replay/replay.h"

namespace Tolvan::Platform {

class ReplayRecorder {
public:
    // Records every change of `actions` from now on into frames after `header`.
    ReplayRecorder(InputActions& actions, Replay header);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // A frame of `dt` unscaled seconds begins.
    void BeginFrame(float dt);
    void AddEvent(ReplayEvent event);
    Replay& Recorded() { return replay_; }

private:
    ReplayFrame& Current();
    InputActions& actions_;
    Replay replay_;
};

class ReplayPlayer {
public:
    ReplayPlayer(InputActions& actions, const Replay& replay) : actions_(actions), replay_(replay) {}
    bool Done() const { return next_ >= replay_.frames.size(); }
    size_t FramesPlayed() const { return next_; }
    // Hands the next frame's inputs to the actions (they take effect at its input point) and
    // returns the frame: its time step and events.
    const ReplayFrame& NextFrame();

private:
    InputActions& actions_;
    const Replay& replay_;
    size_t next_ = 0;
};

} // namespace Tolvan::Platform
