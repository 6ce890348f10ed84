#pragma once
#include <cstdint>

#include "game/core/run_state_machine.h"
#include "platform/component.h"

namespace Tolvan::Menus::MainMenu {

// In the menu state a "Drift" or "Boost" press starts the run.
class StartRunOnPress : public Platform::Component {
public:
    RunStateMachine* runStateMachine = nullptr;
    void Fields(Platform::FieldList& f) override { f("runStateMachine", runStateMachine); }
    void OnEnable() override;
    void OnDisable() override;
    void Press();

private:
    uint64_t _driftListener = 0, _boostListener = 0;
};

// A popup, the dim background or the age gate covers the menu: a press there does not start a run.
bool MainMenuCoversTheRoad(Platform::World& world);

} // namespace Tolvan::Menus::MainMenu
