#pragma once
// The content addresses and scene labels the scenes and their installers share.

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

} // namespace Tolvan::Scenes
