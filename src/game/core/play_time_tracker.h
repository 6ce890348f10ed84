#pragma once
// Measures how long a run lasted in game time: the scenes call GetStartTime at the start of a run
// and GetEndTime at its end.
#include "platform/component.h"

namespace Tolvan {

class PlayTimeTracker : public Platform::Component {
public:
    // Record the current game time (scaled seconds) as the run's start or end.
    void GetStartTime();
    void GetEndTime();
    // Game seconds between the recorded start and end.
    float GetPlayTime() const { return _endTime - _startTime; }

private:
    float _startTime = 0;
    float _endTime = 0;
};

} // namespace Tolvan
