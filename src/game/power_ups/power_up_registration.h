#pragma once
// Registers the power-up framework for content files: the asset "PowerUpSO" and the components
// "TimeBasedPowerUp", "UsageBasedPowerUp", "PowerUpTrigger" and "UpgradePowerUp".
namespace Tolvan::PowerUps {
void RegisterPowerUpTypes();
} // namespace Tolvan::PowerUps
