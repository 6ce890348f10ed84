#pragma once
// A sound player on a scene object: plays one clip, once or looping, into a mixer group, placed in
// the world relative to the listener (spatial blend 1) or flat with a stereo pan (spatial blend 0).
// Playback time runs on the engine's unscaled clock; the audio system gives the playing sources a
// hardware voice each, by priority (lower values first) when there are more sources than voices.
#include <cstdint>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/component.h"

namespace Tolvan::Platform {

enum class AudioRolloffMode : int32_t { Logarithmic = 0, Linear = 1, Custom = 2 };

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;
    bool mute = false;
    bool bypassEffects = false;
    bool bypassListenerEffects = false;
    bool bypassReverbZones = false;
    bool playOnAwake = true;
    bool loop = false;
    int priority = 128; // 0 (most important) to 256
    float volume = 1;
    float pitch = 1;
    float panStereo = 0;    // -1 left to 1 right, for the flat part of the sound
    float spatialBlend = 0; // 0 flat, 1 fully placed in the world
    float reverbZoneMix = 1;
    float dopplerLevel = 1;
    float spread = 0; // degrees
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float minDistance = 1;
    float maxDistance = 500;
    bool ignoreListenerVolume = false;
    bool ignoreListenerPause = false;

    void Fields(FieldList& f) override;
    void OnEnable() override;
    void OnDisable() override;
    ~AudioSource() override;

    // Plays the clip from the current play position (from 0 after a stop or the end of the clip).
    void Play();
    void Stop();
    // True from Play until Stop or the end of a non-looping clip (also while the listener is paused).
    bool IsPlaying() const { return playing_; }
    // The play position in seconds.
    float Time() const { return static_cast<float>(time_); }
    void SetTime(float seconds);

    // Holds a hardware voice now (false when it lost its voice to more important sources, or
    // without a sound device).
    bool HasVoice() const { return voice_ >= 0; }
    enum class VoiceState { None, Playing, Paused, Stopped };
    // The state of its voice as the sound device reports it.
    VoiceState DeviceState() const;
    // The gain the device was last given for it (its volume through mixer, listener and distance).
    float DeviceGain() const;
    // The loudness the audio system gives it now, before the device.
    float OutputGain() const;
    // True while the listener's pause holds it.
    bool HeldByPause() const;

private:
    friend class AudioSystem;
    bool playing_ = false;
    double time_ = 0;
    uint64_t playSerial_ = 0;   // order of Play calls: among equal priorities the newest wins
    uint64_t playFrame_ = 0;    // the frame of the last Play: time runs from the next one
    int voice_ = -1;            // index of the voice it holds, or -1
    bool registered_ = false;
    friend struct AudioVoices;
};

} // namespace Tolvan::Platform
