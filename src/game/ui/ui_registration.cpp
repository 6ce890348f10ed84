#include "game/ui/ui_registration.h"

#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/tab/tab_button.h"
#include "game/ui/tab/tab_group.h"

namespace Tolvan::Menus {

void RegisterMenuTypes() {
    using Platform::Component;
    Component::Register<CustomButton>("CustomButton");
    Component::Register<Tab::TabButton>("TabButton");
    Component::Register<Tab::TabGroup>("TabGroup");
    Component::Register<InGame::InGameUIController>("InGameUIController");
}

} // namespace Tolvan::Menus
