#pragma once
// A channel carrying a power-up's display name, icon and remaining usage.
#include <memory>
#include <string>

#include "game/event_channels/event_channel.h"
#include "platform/sprite.h"

namespace Tolvan {

class PowerUpUpdateEventChannel : public EventChannel<std::string, std::shared_ptr<Platform::Sprite>, float> {
public:
    PowerUpUpdateEventChannel() : EventChannel("PowerUpUpdateEventChannel: OnEventRaised is null") {}
};

} // namespace Tolvan
