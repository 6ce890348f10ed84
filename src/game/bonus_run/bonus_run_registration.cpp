/*
 * Registers the bonus run's gate, flight and coin line components with the platform, each under
 * the text name given beside its type.
 */
#include "game/bonus_run/bonus_run_registration.h"

#include "game/bonus_run/activate_flying.h"
#include "game/bonus_run/bonus_run_trigger.h"
#include "game/bonus_run/coin_spawner.h"

namespace Tolvan::BonusRun {

void RegisterBonusRunTypes() {
    Platform::Component::Register<BonusRunTrigger>("BonusRunTrigger");
    Platform::Component::Register<ActivateFlying>("ActivateFlying");
    Platform::Component::Register<CoinSpawner>("CoinSpawner");
}

} // namespace Tolvan::BonusRun
