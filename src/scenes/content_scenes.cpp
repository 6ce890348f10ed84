#include "platform/game_object.h"
#include "platform/assets/assets.h"
#include "platform/ui/ui_layout.h"
#include "scenes/install_audio.h"
#include "scenes/run_flow.h"
#include "scenes/garage_installer.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

void BuildMainMenu(Scene& scene) {
    // The menu overlay over the gameplay backdrop; its call to ride waits for the player's record.
    GameObject* menu = UI::LoadLayout("ui/main_menu", scene);
    if (!menu) return;
    UI::LayoutRef layout(*menu, "ui/main_menu");
    if (auto* hint = layout.Get<UI::Text>("TapToPlay")) {
        auto* loading = hint->gameObject().AddComponent<MenuLoadingText>();
        loading->text = hint;
        loading->readyText = hint->text;
        loading->playerDataLoadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    }
    InstallButtonClicks(scene);
}

void BuildGarage(Scene& scene) { InstallGarage(scene); }

} // namespace Tolvan::Scenes
