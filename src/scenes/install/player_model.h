#pragma once
// The rider assembled from the selected bike, driver and nitro trail: the parents the models go
// under, the driver's rig (spine lean, hands to the bars, feet to the pegs), the riding pose and the
// licence plate. Used by the run and by the garage preview.
#include <memory>

#include "game/character_customization/set_up_selected_player_model.h"
#include "platform/transform.h"

namespace Tolvan::Movement {
class KartController;
}

namespace Tolvan::Scenes {

struct PlayerModelOptions {
    bool nitroPlaysAtOnce = false;           // the garage preview shows the trail at once
    Movement::KartController* kart = nullptr; // the run's bike: it takes the boost time and burns the trail
};

// Builds the rider's model parts under `visual` (inactive until the caller activates the rider) and
// returns the component that loads the selection.
CharacterCustomization::SetUpSelectedPlayerModel* InstallPlayerModel(
    Platform::Transform& visual, std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData,
    const PlayerModelOptions& options = {});

} // namespace Tolvan::Scenes
