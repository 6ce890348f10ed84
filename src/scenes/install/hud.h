#pragma once
// The gameplay scene's HUD: the layout "ui/hud" under its own canvas, the in-game controller wired
// to its elements, the counters, the nitro bar, the boost and pause controls and the pause keys.
#include <memory>

#include "game/progress/player_data_so.h"
#include "game/core/run_state_machine.h"
#include "game/movement/take_damage.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/in_game/pause_input.h"
#include "platform/component.h"
#include "platform/scene.h"
#include "platform/ui/ui_layout.h"

namespace Tolvan {
class ScoreCounter;
}
namespace Tolvan::Coin {
class CoinCounter;
}
namespace Tolvan::Gem {
class GemCounter;
}
namespace Tolvan::Movement {
class KartController;
}

namespace Tolvan::Scenes {

// Filled by name (`{.kart = ..., .score = ...}`).
struct HudParts {
    Movement::KartController* kart = nullptr;
    ScoreCounter* score = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Gem::GemCounter* gems = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData;
};

// Every element of "ui/hud" that the HUD's code binds (the head-start buttons' among them).
const Platform::UI::LayoutPaths& HudLayoutPaths();

// Builds the HUD into `scene`; null when its layout is missing.
Menus::InGame::InGameUIController* InstallHud(Platform::Scene& scene, const HudParts& parts);

// The run through the HUD: the HUD shows when the run starts; death shows the revive screen and its
// countdown (which ends the run), a revive hides it, the end of the run shows the end screen; the
// pause keys work while the ride runs.
void WireHudToRun(Menus::InGame::InGameUIController& hud, RunStateMachine& run, PowerUps::Shield::TakeDamage* damage);

} // namespace Tolvan::Scenes
