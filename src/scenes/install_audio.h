#pragma once
// The game's sounds in its scenes: the audio manager with its emitter template in the persistent
// scene; the listener, the music of the menu state and of the ride, and the ride's cues in the
// gameplay scene; the HUD's clicks, pause, volume sliders and countdown beeps; the clicks of any
// scene's buttons. Cues, configurations and channels are content under assets/audio.
#include "platform/component.h"
#include "platform/scene.h"

namespace Tolvan::Movement {
class KartController;
}
namespace Tolvan::Menus::InGame {
class InGameUIController;
}
namespace Tolvan::Audio {
class AudioCue;
}
namespace Tolvan::Mystery {
class MysteryBox;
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
// Every button of the scene clicks; the click plays while the game's sounds are paused.
void InstallButtonClicks(Platform::Scene& scene);

// The engine's pitch follows the bike's speed: it sets the pitch of the emitter that plays the
// engine loop under this object.
class EnginePitch : public Platform::Component {
public:
    Movement::KartController* kartController = nullptr;
    float idlePitch = 0.8f;
    float topPitch = 1.8f;
    float lowSpeed = 0.0f;  // speed up to which the pitch stays at idlePitch
    float topSpeed = 90.0f; // speed at which the pitch reaches topPitch

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;
    float Pitch() const;
};

// The revive countdown beeps once for every whole second it has left, through `cue`.
class CountdownBeeps : public Platform::Component {
public:
    Menus::InGame::InGameUIController* controller = nullptr;
    Audio::AudioCue* cue = nullptr;

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;

private:
    int _lastSecond = -1; // seconds left at the last beep; -1 while no countdown runs
};

// The mystery box ticks each time its flashing shows the next prize icon, through `cue`.
class MysteryBoxTicks : public Platform::Component {
public:
    Mystery::MysteryBox* mysteryBox = nullptr;
    Audio::AudioCue* cue = nullptr;

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;

private:
    const Platform::Transform* _shown = nullptr; // the icon shown at the last look
    float _shownScale = 0;                       // its scale then: a new showing starts again from 0
};

void RegisterAudioSceneTypes();

} // namespace Tolvan::Scenes
