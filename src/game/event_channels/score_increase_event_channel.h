#pragma once
// A channel carrying a score increase and the new total.
#include "game/event_channels/event_channel.h"

namespace Tolvan {

class ScoreIncreaseEventChannel : public EventChannel<double, double> {
public:
    ScoreIncreaseEventChannel() : EventChannel("ScoreIncreaseEventChannel: OnEventRaised is null") {}
};

} // namespace Tolvan
