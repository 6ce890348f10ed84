#pragma once
// The five scenes: boot, persistent, main-menu overlay, gameplay and garage. Each is assembled in
// code from components and content files; this is where their hooks are wired.
#include <string>

#include "platform/routine.h"
#include "platform/scene.h"

namespace Tolvan::Scenes {

// Scene addresses and labels.
inline constexpr const char* kBootScene = "boot";
inline constexpr const char* kPersistentLabel = "persistent";
inline constexpr const char* kMainMenuLabel = "main_menu_ui";
inline constexpr const char* kGameplayLabel = "gameplay";
inline constexpr const char* kGarageAddress = "garage";
inline constexpr const char* kStartGameChannel = "channels/start_game";
inline constexpr const char* kPlayerDataAddress = "data/player_data";
inline constexpr const char* kRideSettingsAddress = "data/ride"; // how a run rides and rewards
inline constexpr const char* kScreenFadeTimings = "ui/screen_cover"; // the cover's fade lengths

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
