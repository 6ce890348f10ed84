/*
 * Asks IsActive to choose between a refill and a full start, so a second pickup does not fire the
 * start hook again.
 */
#include "game/power_ups/power_up_trigger.h"

#include "platform/log.h"
#include "platform/physics/collider.h"

namespace Tolvan::PowerUps {

void PowerUpTrigger::OnTriggerEnter(Platform::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (!powerUp) {
        Platform::Log::Warning("PowerUpTrigger: no powerUp set; the pickup does nothing");
    } else if (powerUp->IsActive()) {
        powerUp->RenewPowerUp();
    } else {
        powerUp->Activate();
    }
    // The pickup is used up even when no power-up is set.
    gameObject().SetActive(false);
}

} // namespace Tolvan::PowerUps
