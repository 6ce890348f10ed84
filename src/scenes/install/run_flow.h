#pragma once
// Scene wiring of a run in the gameplay scene: the run's state machine, the press that starts a
// run from the menu, the riding components switched on when the run starts, and what follows the
// end of a run (the record, the leaderboard, the save on the run-ended channel, the retry).
#include <memory>
#include <string>

#include "game/core/run_state_machine.h"
#include "game/ui/main_menu/menu_loading_text.h"
#include "game/ui/main_menu/start_run_on_press.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/scene.h"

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
class IncreaseSpeed;
} // namespace Tolvan::Movement
namespace Tolvan::Server {
class PlayerLeaderboardScoreUpdater;
}

namespace Tolvan::Scenes {

// Channel assets of the run besides the start-game channel.
inline constexpr const char* kPlayerDataLoadedChannel = "channels/player_data_loaded";
inline constexpr const char* kRunEndedChannel = "channels/run_ended";
inline constexpr const char* kRetryChannel = "channels/retry";
// Raised whenever the record changes outside the end of a run (coins or gems after the run's end was
// saved, purchases, upgrades, a saved plate, the age gate): the saver saves at once.
inline constexpr const char* kRecordChangedChannel = "channels/record_changed";

// Raises the record-changed channel each time `hook` is raised.
void SaveRecordOn(Platform::Hook<>& hook);

// Filled by name (`{.kart = ..., .score = ...}`).
struct RunFlowParts {
    Movement::KartController* kart = nullptr;
    Movement::IncreaseSpeed* ramp = nullptr;
    ScoreCounter* score = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Gem::GemCounter* gems = nullptr;
    Server::PlayerLeaderboardScoreUpdater* leaderboardUpdater = nullptr;
    // Seconds from the end of a run to the retry while no end screen offers it; negative: none.
    float retryDelay = 2.0f;
};

// Builds the "RunFlow" object with the state machine and wires it. The run starts at once in the
// menu state for the autopilot and scripted rides unless the options say to stay in the menu.
RunStateMachine* InstallRunFlow(Platform::Scene& scene, const RunFlowParts& parts);

void RegisterRunFlowTypes();

} // namespace Tolvan::Scenes
