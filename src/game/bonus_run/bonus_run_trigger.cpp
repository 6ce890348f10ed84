/*
 * Starts the flight from the gate's own world z when an object tagged "Player" first enters, and
 * ignores further entries until OnDisable clears the flag.
 */
#include "game/bonus_run/bonus_run_trigger.h"

#include "game/bonus_run/activate_flying.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"

namespace Tolvan::BonusRun {

void BonusRunTrigger::OnTriggerEnter(Platform::Collider& other) {
    if (_activated || !other.gameObject().CompareTag("Player")) return;
    _activated = true;
    if (activateFlying) activateFlying->Activate(transform().Position().z);
}

} // namespace Tolvan::BonusRun
