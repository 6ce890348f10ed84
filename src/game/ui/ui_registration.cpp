/*
 * Makes the menu and HUD components known by name, and teaches the UI dump to report a
 * CustomButton's state. Registration runs on each call, while the describer is added once per
 * process.
 */
#include "game/ui/ui_registration.h"

#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/in_game/reward_popup.h"
#include "game/ui/in_game/run_summary.h"
#include "game/ui/in_game/speedometer.h"
#include "game/ui/tab/tab_button.h"
#include "game/ui/tab/tab_group.h"
#include "platform/ui/ui_dump.h"

namespace Tolvan::Menus {

void RegisterMenuTypes() {
    using Platform::Component;
    static bool described = false;
    if (!described) {
        described = true;
        // Scripted sessions see the game's buttons as they see the engine's.
        Platform::UI::UIDump::AddDescriber([](const Platform::GameObject& go, nlohmann::ordered_json& e) {
            auto* b = go.GetComponent<CustomButton>();
            if (!b) return;
            // Indexed by the state's numeric value, so this order must match CustomButton's state
            // enum.
            static const char* names[] = {"Normal", "Hover", "Pressed", "Disabled"};
            e["state"] = names[static_cast<int>(b->CurrentState())];
            // This can only turn the value false, never true. The entry must already hold a bool
            // here, since get<bool> throws on a missing or null value.
            e["interactable"] = e["interactable"].get<bool>() && !b->IsDisabled() && b->IsActiveAndEnabled();
        });
    }
    Component::Register<CustomButton>("CustomButton");
    Component::Register<Tab::TabButton>("TabButton");
    Component::Register<Tab::TabGroup>("TabGroup");
    Component::Register<InGame::InGameUIController>("InGameUIController");
    Component::Register<InGame::Speedometer>("Speedometer");
    Component::Register<InGame::RewardPopup>("RewardPopup");
    Component::Register<InGame::RunSummary>("RunSummary");
}

} // namespace Tolvan::Menus
