#pragma once
// The five scenes: boot, persistent, main-menu overlay, gameplay and garage. Each is assembled in
// code from components and content files; this is where their hooks are wired.
#include <string>

#include "platform/routine.h"
#include "platform/scene.h"
#include "scenes/install/addresses.h"

namespace Tolvan::Scenes {

// Registers every component and asset type and the scene builders. Call once before loading.
void RegisterAll();

void BuildBoot(Platform::Scene& scene);
void BuildPersistent(Platform::Scene& scene);
void BuildMainMenu(Platform::Scene& scene);
// The gameplay scene in steps of a millisecond or so each (the load spreads them over frames)...
Platform::Routine BuildGameplayInSteps(Platform::Scene& scene);
// ...or whole, at once.
void BuildGameplay(Platform::Scene& scene);
void BuildGarage(Platform::Scene& scene);

} // namespace Tolvan::Scenes
