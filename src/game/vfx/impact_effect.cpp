/*
 * Starts the assigned particle system whenever a collider whose object is tagged "Player" enters
 * the trigger.
 */
#include "game/vfx/impact_effect.h"

#include "platform/game_object.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/collider.h"

namespace Tolvan::Vfx {

void ImpactEffect::OnTriggerEnter(Platform::Collider& other) {
    if (impactEffect && other.gameObject().CompareTag("Player")) impactEffect->Play();
}

} // namespace Tolvan::Vfx
