#include "platform/game_object.h"
#include "platform/assets/assets.h"
#include "platform/ui/ui_layout.h"
#include "scenes/main_menu_installer.h"
#include "scenes/install_audio.h"
#include "scenes/run_flow.h"
#include "scenes/garage_installer.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

void BuildMainMenu(Scene& scene) {
    // The menu overlay over the gameplay backdrop; it starts once the player's record has loaded.
    InstallMainMenu(scene);
    InstallButtonClicks(scene);
}

void BuildGarage(Scene& scene) { InstallGarage(scene); }

} // namespace Tolvan::Scenes
