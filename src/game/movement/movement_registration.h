#pragma once
// Registers the riding components for content files ("KartController", "IncreaseSpeed",
// "ProceduralAnimation", "RideTrace").
namespace Tolvan::Movement {
void RegisterMovementTypes();
} // namespace Tolvan::Movement
