/*
 * Turns a Drift or Boost press into the start of a run, unless the menu claims it. Both actions
 * feed one handler, which first checks for a covering popup or age gate, then for a UI element
 * under the pointer, and only then calls the state machine.
 */
#include "game/ui/main_menu/start_run_on_press.h"

#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_raycast.h"
#include "platform/world.h"

namespace Tolvan::Menus::MainMenu {

using namespace Platform;

void StartRunOnPress::OnEnable() {
    auto& actions = GetSubsystem<InputActions>();
    _driftListener = actions.Drift().onPress.AddListener([this] { Press(); });
    _boostListener = actions.Boost().onPress.AddListener([this] { Press(); });
}

void StartRunOnPress::OnDisable() {
    // The ids kept from enabling remove exactly those two listeners; otherwise enabling again
    // would make one press call the handler twice.
    auto& actions = GetSubsystem<InputActions>();
    actions.Drift().onPress.RemoveListener(_driftListener);
    actions.Boost().onPress.RemoveListener(_boostListener);
}

// The pointer is tested only while Drift is held, so a Boost press alone skips the raycast.
void StartRunOnPress::Press() {
    if (MainMenuCoversTheRoad(GetWorld())) return; // the age gate or a popup is up
    // A press on one of the menu's controls is that control's, not a start.
    if (GetSubsystem<InputActions>().Drift().IsPressed())
        for (const UIHit& hit : UIRaycast::RaycastAll(GetSubsystem<InputActions>().DriftDirection().ReadVector2()))
            if (hit.layer == Layers::UI) return;
    if (runStateMachine) runStateMachine->StartRun();
}

bool MainMenuCoversTheRoad(World& world) {
    auto* menu = world.FindObjectOfType<MainMenuUIManager>();
    if (menu && menu->PopupOpen()) return true;
    GameObject* gate = UI::FindElement("MainMenu/AgeGate");
    return gate && gate->ActiveInHierarchy();
}

} // namespace Tolvan::Menus::MainMenu
