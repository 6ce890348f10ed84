/*
 * Polls the channel's raise count each frame, so an earlier raise still counts; without a channel
 * the loading text stays.
 */
#include "game/ui/main_menu/menu_loading_text.h"

namespace Tolvan::Menus::MainMenu {

void MenuLoadingText::Update() {
    if (!text) return;
    const bool loaded = playerDataLoadedChannel && playerDataLoadedChannel->RaiseCount() > 0;
    const std::string& wanted = loaded ? readyText : loadingText;
    if (text->text != wanted) text->text = wanted;
}

} // namespace Tolvan::Menus::MainMenu
