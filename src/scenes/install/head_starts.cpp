/*
 * Gives the run HUD's two head-start buttons, normal and super, their working parts.
 * InstallHeadStarts looks both up through one layout reference on the HUD's canvas, and Button
 * ties each to its item, the player's record, the kart and the run. The HUD must have its canvas
 * before this runs, or both results stay null. A button whose element or item is missing is null
 * too, without stopping the other.
 */
#include "scenes/install/head_starts.h"

#include <string>

#include "game/core/run_state_machine.h"
#include "game/movement/kart_controller.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/utilities/display_utility.h"
#include "game/utilities/head_start_item_so.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/ui/ui_layout.h"
#include "scenes/install/hud.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {

Utilities::DisplayUtility* Button(const UI::LayoutRef& hud, const std::string& path, const std::string& address,
                                  Movement::KartController& kart, RunStateMachine& run,
                                  const std::shared_ptr<Server::SaveLoad::PlayerDataSO>& playerData) {
    auto* button = hud.Get<Menus::CustomButton>(path);
    auto item = Assets::Shared<Utilities::HeadStartItemSO>(address);
    if (!button || !item) return nullptr;
    GameObject& go = button->gameObject();
    // Remembered so that a button which was hidden before this setup is hidden after it too.
    const bool wasActive = go.ActiveSelf();
    go.SetActive(false); // every field set before it counts what the player holds
    auto* display = go.AddComponent<Utilities::DisplayUtility>();
    display->item = item;
    display->playerData = playerData;
    display->button = button;
    // The child paths grow from the button's own: "HeadStart/HeadStartSuper" gives
    // "HeadStart/HeadStartSuper/Amount", which HudLayoutPaths() lists.
    display->amountText = hud.Get<UI::Text>(path + "/Amount");
    display->priceObject = hud.Find(path + "/Price");
    display->priceText = hud.Get<UI::Text>(path + "/Price/PriceText");
    display->notEnoughCoinColor = {1, 0.35f, 0.3f, 1};
    Movement::KartController* k = &kart;
    // Copied out here, so the listener needs no item, only the kart, which must outlive the
    // button.
    const float boost = item->boostTime;
    display->activateItem.AddListener([k, boost] { k->BoostUtility(boost); });
    run.onRunEnded.AddListener(display, &Utilities::DisplayUtility::CacheData);
    go.SetActive(wasActive);
    return display;
}

} // namespace

HeadStartButtons InstallHeadStarts(Menus::InGame::InGameUIController& hud, Movement::KartController& kart,
                                   RunStateMachine& run, std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData) {
    HeadStartButtons buttons;
    if (!hud.canvas) return buttons;
    UI::LayoutRef layout(*hud.canvas, HudLayoutPaths());
    buttons.normal = Button(layout, "HeadStart/HeadStartNormal", "head_start", kart, run, playerData);
    buttons.super = Button(layout, "HeadStart/HeadStartSuper", "super_head_start", kart, run, playerData);
    return buttons;
}

} // namespace Tolvan::Scenes
