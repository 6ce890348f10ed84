/*
 * Binds the names used in content files to the shop's classes, so this must run before such
 * content is loaded.
 */
#include "game/utilities/utilities_registration.h"

#include "game/utilities/display_utility.h"
#include "game/utilities/head_start_item_so.h"
#include "game/utilities/utilities.h"
#include "game/utilities/utilities_item_ui_updater.h"
#include "platform/game_object.h"

namespace Tolvan::Utilities {

void RegisterUtilitiesTypes() {
    // The item is an asset, so it goes to the asset registry, not the component one.
    Platform::Asset::Register<HeadStartItemSO>("HeadStartItemSO");
    Platform::Component::Register<DisplayUtility>("DisplayUtility");
    Platform::Component::Register<Utilities>("Utilities");
    Platform::Component::Register<UtilitiesItemUIUpdater>("UtilitiesItemUIUpdater");
}

} // namespace Tolvan::Utilities
