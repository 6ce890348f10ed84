#include "platform/game_object.h"
#include "scenes/install/audio.h"
#include "scenes/install/main_menu.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

void BuildMainMenu(Platform::Scene& scene) {
    // The menu overlay over the gameplay backdrop; it starts once the player's record has loaded.
    InstallMainMenu(scene);
    InstallButtonClicks(scene);
}

} // namespace Tolvan::Scenes
