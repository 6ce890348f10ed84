/*
 * Ties each riding class to the string name under which content refers to it. Components go into
 * the component registry, while the ride settings go into the asset registry. The strings stand
 * apart from the C++ names, so a class can be renamed here without touching content as long as its
 * string stays.
 */
#include "game/movement/movement_registration.h"

#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/movement/near_miss.h"
#include "game/movement/procedural_animation.h"
#include "game/movement/ragdoll_controller.h"
#include "game/movement/ride_settings_so.h"
#include "game/movement/ride_trace.h"
#include "game/movement/rider_guard.h"

namespace Tolvan::Movement {

void RegisterMovementTypes() {
    Platform::Component::Register<KartController>("KartController");
    Platform::Component::Register<IncreaseSpeed>("IncreaseSpeed");
    Platform::Component::Register<ProceduralAnimation>("ProceduralAnimation");
    Platform::Component::Register<RideTrace>("RideTrace");
    Platform::Component::Register<RagdollController>("RagdollController");
    Platform::Component::Register<RiderGuard>("RiderGuard");
    Platform::Component::Register<NearMiss>("NearMiss");
    Platform::Asset::Register<RideSettingsSO>("RideSettingsSO");
}

} // namespace Tolvan::Movement
