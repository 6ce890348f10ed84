/*
 * Stamps one game clock twice; until GetEndTime follows GetStartTime, the difference uses a stale
 * or zero end.
 */
#include "game/core/play_time_tracker.h"

#include "platform/time.h"

namespace Tolvan {

void PlayTimeTracker::GetStartTime() { _startTime = static_cast<float>(Clock().TimeSinceStart()); }
void PlayTimeTracker::GetEndTime() { _endTime = static_cast<float>(Clock().TimeSinceStart()); }

} // namespace Tolvan
