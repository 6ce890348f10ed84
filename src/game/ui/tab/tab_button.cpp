/*
 * Tells the group about the press first and shows the panel second, because the group's reset
 * hides the panel of every collected tab.
 */
#include "game/ui/tab/tab_button.h"

#include "game/ui/tab/tab_group.h"
#include "platform/game_object.h"

namespace Tolvan::Menus::Tab {

using namespace Platform;

void TabButton::Awake() { background = gameObject().GetComponent<UI::Image>(); }

void TabButton::OnPointerDown(UI::PointerEventData&) { Press(); }

void TabButton::Press() {
    if (tabGroup) tabGroup->OnPressed(background);
    if (content) content->SetActive(true);
}

} // namespace Tolvan::Menus::Tab
