#pragma once
// The game's sounds in its scenes: the audio manager with its emitter template in the persistent
// scene; the listener, the music of the menu state and of the ride, and the ride's cues in the
// gameplay scene; the HUD's clicks, pause, volume sliders and countdown beeps; the clicks of any
// scene's buttons. Cues, configurations and channels are content under assets/audio.
#include "platform/scene.h"

namespace Tolvan::Scenes {

// Content addresses the menus use to reach the mixer (the settings sliders raise these).
inline constexpr const char* kSfxVolumeChannel = "channels/sfx_volume";
inline constexpr const char* kMusicVolumeChannel = "channels/music_volume";
inline constexpr const char* kMasterVolumeChannel = "channels/master_volume";
inline constexpr const char* kSfxCueChannel = "audio/channels/sfx";
inline constexpr const char* kMusicCueChannel = "audio/channels/music";

void InstallAudioManager(Platform::Scene& scene);
void InstallGameplayAudio(Platform::Scene& scene);
// Every button of the scene clicks; the click plays while the game's sounds are paused.
void InstallButtonClicks(Platform::Scene& scene);

void RegisterAudioSceneTypes();

} // namespace Tolvan::Scenes
