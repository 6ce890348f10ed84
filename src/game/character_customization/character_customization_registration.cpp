#include "game/character_customization/character_customization_registration.h"

#include "game/character_customization/bike_so.h"
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "game/utilities/head_start_item_so.h"
#include "game/utilities/utilities.h"
#include "game/utilities/utilities_item_ui_updater.h"
#include "platform/game_object.h"

namespace Tolvan::CharacterCustomization {

void RegisterCharacterCustomizationTypes() {
    Platform::Asset::Register<StoreItemSO>("StoreItemSO");
    Platform::Asset::Register<CustomizationItemSO>("CustomizationItemSO");
    Platform::Asset::Register<BikeSO>("BikeSO");
    Platform::Asset::Register<Utilities::HeadStartItemSO>("HeadStartItemSO");
    Platform::Component::Register<SetUpSelectedPlayerModel>("SetUpSelectedPlayerModel");
    Platform::Component::Register<UpgradeBike>("UpgradeBike");
    Platform::Component::Register<Utilities::Utilities>("Utilities");
    Platform::Component::Register<Utilities::UtilitiesItemUIUpdater>("UtilitiesItemUIUpdater");
}

} // namespace Tolvan::CharacterCustomization
