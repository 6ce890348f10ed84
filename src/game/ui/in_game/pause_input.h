#pragma once
#include <cstdint>
#include <functional>

#include "game/ui/in_game/in_game_ui_controller.h"
#include "platform/component.h"

namespace Tolvan::Menus::InGame {

// Pauses the run on Escape or P (and resumes on a second press) and when the window loses focus,
// while `running` says a run is under way.
class PauseInput : public Platform::Component {
public:
    InGameUIController* controller = nullptr;
    std::function<bool()> running;
    void Fields(Platform::FieldList& f) override { f("controller", controller); }
    void OnEnable() override;
    void OnDisable() override;

private:
    uint64_t _sdlListener = 0, _pauseListener = 0;
};

} // namespace Tolvan::Menus::InGame
