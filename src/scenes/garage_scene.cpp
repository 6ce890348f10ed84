/*
 * Passes the scene it is given straight on to InstallGarage.
 */
#include "platform/game_object.h"
#include "scenes/install/garage.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

void BuildGarage(Platform::Scene& scene) { InstallGarage(scene); }

} // namespace Tolvan::Scenes
