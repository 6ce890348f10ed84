/*
 * Binds a string name to the power-up asset type and to each component type of the framework and
 * its effects, in one call. The names are plain strings kept apart from the C++ types, so renaming
 * a class leaves its registered name as it was, while changing a string here breaks content that
 * still uses the old one.
 */
#include "game/power_ups/power_up_registration.h"

#include "game/power_ups/magnet/coin_detector.h"
#include "game/power_ups/magnet/move_to_target.h"
#include "game/power_ups/missile/missile_spawner.h"
#include "game/power_ups/missile/rocket_propel.h"
#include "game/power_ups/power_up_so.h"
#include "game/power_ups/power_up_ui_manager.h"
#include "game/power_ups/power_up_upgrade_ui_updater.h"
#include "game/power_ups/power_up_usage_ui_updater.h"
#include "game/power_ups/shield/destroyable.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/power_ups/power_up_trigger.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/upgrade_power_up.h"
#include "game/power_ups/usage_based_power_up.h"

namespace Tolvan::PowerUps {

void RegisterPowerUpTypes() {
    Platform::Asset::Register<PowerUpSO>("PowerUpSO");
    Platform::Component::Register<TimeBasedPowerUp>("TimeBasedPowerUp");
    Platform::Component::Register<UsageBasedPowerUp>("UsageBasedPowerUp");
    Platform::Component::Register<PowerUpTrigger>("PowerUpTrigger");
    Platform::Component::Register<UpgradePowerUp>("UpgradePowerUp");
    // The effect types are registered without their namespace, so content names "Destroyable", not
    // "Shield::Destroyable".
    Platform::Component::Register<Shield::Destroyable>("Destroyable");
    Platform::Component::Register<Shield::ShieldBehavior>("ShieldBehavior");
    Platform::Component::Register<Missile::MissileSpawner>("MissileSpawner");
    Platform::Component::Register<Missile::RocketPropel>("RocketPropel");
    Platform::Component::Register<Magnet::CoinDetector>("CoinDetector");
    Platform::Component::Register<Magnet::MoveToTarget>("MoveToTarget");
    Platform::Component::Register<PowerUpUIManager>("PowerUpUIManager");
    // PowerUpUIManager copies an object carrying this component for each bar and fetches it from
    // the copy.
    Platform::Component::Register<PowerUpUIUpdater>("PowerUpUIUpdater");
    Platform::Component::Register<PowerUpUsageUIUpdater>("PowerUpUsageUIUpdater");
    Platform::Component::Register<PowerUpUpgradeUIUpdater>("PowerUpUpgradeUIUpdater");
}

} // namespace Tolvan::PowerUps
