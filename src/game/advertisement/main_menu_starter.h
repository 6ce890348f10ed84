#pragma once
#include <memory>

#include "game/advertisement/advertisement.h"
#include "game/advertisement/age_gate_check.h"
#include "game/event_channels/simple_event_channel.h"
#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan::Monetization {

// The banner belongs to the menu: a run that has begun before the menu's start-up was over (the
// autopilot and scripted rides start one as soon as the menu is there) keeps the screen clear.
void LoadMenuBanner(Advertisement& ads);

// Starts the menu once the player record has loaded: the manager wakes (it shows the record's
// balances), and the age gate is checked once per app run.
class MainMenuStarter : public Platform::Component {
public:
    Platform::GameObject* menu = nullptr; // the manager's object, inactive until the record is there
    AgeGateCheck* ageGate = nullptr;
    std::shared_ptr<SimpleEventChannel> playerDataLoadedChannel;
    void Update() override;

private:
    bool _started = false;
};

} // namespace Tolvan::Monetization
