#pragma once
// A channel carrying one float (the volume settings).
#include "game/event_channels/event_channel.h"

namespace Tolvan {

class FloatEventChannel : public EventChannel<float> {
public:
    FloatEventChannel() : EventChannel("FloatEventChannel: OnEventRaised is null") {}
};

} // namespace Tolvan
