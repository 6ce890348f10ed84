#pragma once
// A channel without payload (start of a game, a retry, ...).
#include "game/event_channels/event_channel.h"

namespace Tolvan {

class SimpleEventChannel : public EventChannel<> {
public:
    SimpleEventChannel() : EventChannel("SimpleEventChannel: OnEventRaised is null") {}
};

} // namespace Tolvan
