/*
 * Ties the garage's and shop's asset and component types to the names content files use for them.
 * Three item types go to the asset registry and the rest to the component registry, all in one
 * call that keeps no state of its own.
 */
#include "game/character_customization/character_customization_registration.h"

#include "game/character_customization/bike_so.h"
#include "game/character_customization/custom_plate_number.h"
#include "game/character_customization/customization_item_ui_updater.h"
#include "game/character_customization/customization_selection.h"
#include "game/character_customization/customization_ui_manager.h"
#include "game/character_customization/frame_for_screen.h"
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/character_customization/upgrade_bike/bike_nitro_time_ui_updater.h"
#include "game/character_customization/upgrade_bike/bike_upgrade_ui_updater.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "platform/game_object.h"

namespace Tolvan::CharacterCustomization {

// Each string here is the key for its type, so renaming a C++ class can leave it alone, while
// changing the string breaks content that still uses the old one.
void RegisterCharacterCustomizationTypes() {
    Platform::Asset::Register<StoreItemSO>("StoreItemSO");
    Platform::Asset::Register<CustomizationItemSO>("CustomizationItemSO");
    Platform::Asset::Register<BikeSO>("BikeSO");
    Platform::Component::Register<SetUpSelectedPlayerModel>("SetUpSelectedPlayerModel");
    Platform::Component::Register<UpgradeBike>("UpgradeBike");
    Platform::Component::Register<FrameForScreen>("FrameForScreen");
    Platform::Component::Register<BikeUpgradeUIUpdater>("BikeUpgradeUIUpdater");
    Platform::Component::Register<BikeNitroTimeUIUpdater>("BikeNitroTimeUIUpdater");
    Platform::Component::Register<CustomizationItemUIUpdater>("CustomizationItemUIUpdater");
    // The shared base CustomizationSelection has pure virtual methods and cannot be created, so
    // just its concrete tabs for bikes, drivers and nitro trails are registered.
    Platform::Component::Register<BikeCustomizationSelection>("BikeCustomizationSelection");
    Platform::Component::Register<DriverCustomizationSelection>("DriverCustomizationSelection");
    Platform::Component::Register<NitroCustomizationSelection>("NitroCustomizationSelection");
    Platform::Component::Register<CustomizationUIManager>("CustomizationUIManager");
    Platform::Component::Register<CustomPlateNumber>("CustomPlateNumber");
}

} // namespace Tolvan::CharacterCustomization
