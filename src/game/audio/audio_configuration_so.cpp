/*
 * Copies a configuration asset onto an audio source, setting by setting; a setting added to the
 * class must be added here too, or it does not reach the source.
 */
#include "game/audio/audio_configuration_so.h"

namespace Tolvan::Audio {

void AudioConfigurationSO::ApplyTo(Platform::AudioSource& source) const {
    source.outputAudioMixerGroup = outputAudioMixerGroup;
    source.mute = mute;
    source.bypassEffects = bypassEffects;
    source.bypassListenerEffects = bypassListenerEffects;
    source.bypassReverbZones = bypassReverbZones;
    // The level's number is the source's priority, so Standard gives 128.
    source.priority = Priority();
    source.volume = volume;
    source.pitch = pitch;
    source.panStereo = panStereo;
    source.spatialBlend = spatialBlend;
    source.reverbZoneMix = reverbZoneMix;
    source.dopplerLevel = dopplerLevel;
    source.spread = static_cast<float>(spread);
    source.rolloffMode = rollOffMode;
    source.minDistance = minDistance;
    source.maxDistance = maxDistance;
    source.ignoreListenerVolume = ignoreListenerVolume;
    source.ignoreListenerPause = ignoreListenerPause;
}

} // namespace Tolvan::Audio
