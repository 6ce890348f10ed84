#pragma once
// How an audio source plays a cue: mixer group, loudness, pitch, placement in the world, priority.
#include <cstdint>
#include <memory>

#include "platform/asset.h"
#include "platform/audio/audio_source.h"

namespace Tolvan::Audio {

// Lower values keep sounding when there are more sounds than voices.
enum class PriorityLevel : int32_t { Highest = 0, High = 64, Standard = 128, Low = 194, VeryLow = 256 };

class AudioConfigurationSO : public Platform::Asset {
public:
    std::shared_ptr<Platform::AudioMixerGroup> outputAudioMixerGroup;
    PriorityLevel priorityLevel = PriorityLevel::Standard;
    bool mute = false;
    float volume = 1;         // 0 to 1
    float pitch = 1;          // -3 to 3
    float panStereo = 0;      // -1 to 1
    float reverbZoneMix = 1;  // 0 to 1.1
    float spatialBlend = 1;   // 0 flat to 1 fully 3-D
    Platform::AudioRolloffMode rollOffMode = Platform::AudioRolloffMode::Logarithmic;
    float minDistance = 0.1f; // 0.01 to 5
    float maxDistance = 50;   // 5 to 100
    int32_t spread = 0;       // degrees, 0 to 360
    float dopplerLevel = 1;   // 0 to 5
    bool bypassEffects = false;
    bool bypassListenerEffects = false;
    bool bypassReverbZones = false;
    bool ignoreListenerVolume = false;
    bool ignoreListenerPause = false;

    void Fields(Platform::FieldList& f) override {
        f("outputAudioMixerGroup", outputAudioMixerGroup)("priorityLevel", priorityLevel)("mute", mute)("volume", volume)(
            "pitch", pitch)("panStereo", panStereo)("reverbZoneMix", reverbZoneMix)("spatialBlend", spatialBlend)(
            "rollOffMode", rollOffMode)("minDistance", minDistance)("maxDistance", maxDistance)("spread", spread)(
            "dopplerLevel", dopplerLevel)("bypassEffects", bypassEffects)("bypassListenerEffects", bypassListenerEffects)(
            "bypassReverbZones", bypassReverbZones)("ignoreListenerVolume", ignoreListenerVolume)(
            "ignoreListenerPause", ignoreListenerPause);
    }

    int Priority() const { return static_cast<int>(priorityLevel); }
    void SetPriority(int value) { priorityLevel = static_cast<PriorityLevel>(value); }

    // Copies every setting onto the source.
    void ApplyTo(Platform::AudioSource& source) const;
};

} // namespace Tolvan::Audio
