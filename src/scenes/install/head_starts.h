#pragma once
// The run HUD's two head-start buttons: each uses a held head start or sells one on credit, boosts
// the bike for the item's own length, and settles with the record when the run ends.
#include <memory>

#include "game/progress/player_data_so.h"

namespace Tolvan {
class RunStateMachine;
}
namespace Tolvan::Movement {
class KartController;
}
namespace Tolvan::Menus::InGame {
class InGameUIController;
}
namespace Tolvan::Utilities {
class DisplayUtility;
}

namespace Tolvan::Scenes {

struct HeadStartButtons {
    Utilities::DisplayUtility* normal = nullptr;
    Utilities::DisplayUtility* super = nullptr;
};

HeadStartButtons InstallHeadStarts(Menus::InGame::InGameUIController& hud, Movement::KartController& kart,
                                   RunStateMachine& run, std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData);

} // namespace Tolvan::Scenes
