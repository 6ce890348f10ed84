/*
 * Turns the changes that the input actions report into per-frame records, and feeds such records
 * back through deferred calls.
 */
#include "platform/input/replay_recorder.h"

#include "platform/log.h"

namespace Tolvan::Platform {

ReplayRecorder::ReplayRecorder(InputActions& actions, Replay header) : actions_(actions), replay_(std::move(header)) {
    replay_.frames.clear();
    actions_.SetObserver([this](const ReplayInput& change) { Current().inputs.push_back(change); });
}

// The observer holds a pointer to this recorder, so it is detached before the recorder goes; the
// actions must still exist here.
ReplayRecorder::~ReplayRecorder() { actions_.SetObserver(nullptr); }

void ReplayRecorder::BeginFrame(float dt) { replay_.frames.push_back({dt, {}, {}}); }

void ReplayRecorder::AddEvent(ReplayEvent event) { Current().events.push_back(event); }

ReplayFrame& ReplayRecorder::Current() {
    // A change before the first frame belongs to it.
    if (replay_.frames.empty()) replay_.frames.push_back({});
    return replay_.frames.back();
}

// Call only while Done() is false, as the index is not checked. The deferred call owns a copy of
// the inputs, so it does not need the replay to live on.
const ReplayFrame& ReplayPlayer::NextFrame() {
    const ReplayFrame& frame = replay_.frames[next_++];
    if (!frame.inputs.empty())
        actions_.Defer([inputs = frame.inputs](InputActions& a) {
            for (const ReplayInput& change : inputs)
                if (!a.Apply(change)) Log::Warningf("Replay: an input change of action {} is not known", change.action);
        });
    return frame;
}

} // namespace Tolvan::Platform
