#pragma once
// The one component that plays sounds. It answers the sound-effect and music cue channels, gives
// every clip of a cue its own pooled sound emitter, registers effect cues under keys so that they
// can be stopped or finished as a whole, cross-fades music one track at a time, and sets the
// mixer's volumes from the three volume channels: a setting v in 0..1 is (v - 1) * 30 dB.
#include <memory>
#include <string>

#include "game/audio/audio_configuration_so.h"
#include "game/audio/audio_cue_event_channel_so.h"
#include "game/audio/audio_cue_so.h"
#include "game/audio/sound_emitter.h"
#include "game/audio/sound_emitter_vault.h"
#include "game/core/pool_initializer.h"
#include "game/event_channels/float_event_channel.h"
#include "platform/audio/audio_mixer.h"
#include "platform/component.h"

namespace Tolvan::Audio {

class AudioManager : public Platform::Component {
public:
    static constexpr int POOL_CAPACITY = 20;
    static constexpr float MUSIC_FADE_OUT = 2.0f; // seconds of the old track's fade on a switch

    Platform::GameObject* soundEmitterTemplate = nullptr;
    std::shared_ptr<AudioCueEventChannelSO> sfxEventChannel;
    std::shared_ptr<AudioCueEventChannelSO> musicEventChannel;
    std::shared_ptr<FloatEventChannel> sfxVolumeEventChannel;
    std::shared_ptr<FloatEventChannel> musicVolumeEventChannel;
    std::shared_ptr<FloatEventChannel> masterVolumeEventChannel;
    std::shared_ptr<Platform::AudioMixer> audioMixer;

    void Fields(Platform::FieldList& f) override {
        f("soundEmitterTemplate", soundEmitterTemplate)("sfxEventChannel", sfxEventChannel)(
            "musicEventChannel", musicEventChannel)("sfxVolumeEventChannel", sfxVolumeEventChannel)(
            "musicVolumeEventChannel", musicVolumeEventChannel)("masterVolumeEventChannel", masterVolumeEventChannel)(
            "audioMixer", audioMixer);
    }

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

    AudioCueKey PlayAudioCue(AudioCueSO* cue, AudioConfigurationSO* settings, glm::vec3 position,
                             Platform::GameObject* parent);
    bool StopAudioCue(AudioCueKey key, AudioCueSO* cue);
    bool FinishAudioCue(AudioCueKey key);
    AudioCueKey PlayMusicTrack(AudioCueSO* cue, AudioConfigurationSO* configuration, glm::vec3 position,
                               Platform::GameObject* parent);
    bool StopMusic(AudioCueKey key, AudioCueSO* cue);

    void ChangeMasterVolume(float volume);
    void ChangeMusicVolume(float volume);
    void ChangeSfxVolume(float volume);
    void SetGroupVolume(const std::string& parameterName, float normalizedVolume);
    static float NormalizedToMixerValue(float normalizedValue);

    void StopMusicEmitter(SoundEmitter& emitter);
    void StopAndCleanEmitter(SoundEmitter& emitter);
    // Destroys the pooled inactive emitters and starts a new, empty register.
    void CleanPool();

    SoundEmitter* MusicEmitter() const { return _musicSoundEmitter; }
    const PoolInitializer* Pool() const { return _poolInitializer.get(); }
    SoundEmitterVault& Vault() { return _soundEmitterVault; }

private:
    void Subscribe();
    void Unsubscribe();
    SoundEmitter* TakeEmitter();
    void ReleaseEmitter(SoundEmitter& emitter);
    void ForgetEmitter(SoundEmitter& emitter);

    std::unique_ptr<PoolInitializer> _poolInitializer;
    SoundEmitterVault _soundEmitterVault;
    SoundEmitter* _musicSoundEmitter = nullptr;

    uint64_t _sfxPlay = 0, _sfxStop = 0, _sfxFinish = 0, _musicPlay = 0, _musicStop = 0;
    std::vector<Clip> _clips;           // scratch: the clips of one play
    std::vector<SoundEmitter*> _toStop; // scratch: the emitters of one stop
};

} // namespace Tolvan::Audio
