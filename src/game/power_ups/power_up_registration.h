#pragma once
// Registers the power-ups for content files: the asset "PowerUpSO", the framework's components and
// the effects of the shield, the missiles and the magnet.
namespace Tolvan::PowerUps {
void RegisterPowerUpTypes();
} // namespace Tolvan::PowerUps
