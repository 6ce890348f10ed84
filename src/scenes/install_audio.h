#pragma once
// The game's sounds in its scenes: the audio manager with its emitter template in the persistent
// scene; the listener, the music of the menu state and of the ride, and the ride's cues in the
// gameplay scene. Cues, configurations and channels are content under assets/audio.
#include "platform/component.h"
#include "platform/scene.h"

namespace Tolvan::Movement {
class KartController;
}

namespace Tolvan::Scenes {

// Content addresses the menus use to reach the mixer (the settings sliders raise these).
inline constexpr const char* kSfxVolumeChannel = "channels/sfx_volume";
inline constexpr const char* kMusicVolumeChannel = "channels/music_volume";
inline constexpr const char* kMasterVolumeChannel = "channels/master_volume";
inline constexpr const char* kSfxCueChannel = "audio/channels/sfx";
inline constexpr const char* kMusicCueChannel = "audio/channels/music";

void InstallAudioManager(Platform::Scene& scene);
void InstallGameplayAudio(Platform::Scene& scene);

// The engine's pitch follows the bike's speed: it sets the pitch of the emitter that plays the
// engine loop under this object.
class EnginePitch : public Platform::Component {
public:
    Movement::KartController* kartController = nullptr;
    float idlePitch = 0.8f;
    float topPitch = 1.8f;
    float topSpeed = 90.0f; // speed at which the pitch reaches topPitch

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;
    float Pitch() const;
};

void RegisterAudioSceneTypes();

} // namespace Tolvan::Scenes
