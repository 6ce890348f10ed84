/*
 * Turns group volumes in decibels into linear gains and lets code change them by name. SetFloat
 * writes straight into the group's volume and Gain reads it afresh, so a change counts from the
 * next Gain call.
 */
#include "platform/audio/audio_mixer.h"

#include <cmath>

namespace Tolvan::Platform {

// -20 dB gives 0.1 and 0 dB gives 1; at -80 dB the result is exactly 0, not 0.0001.
float DecibelsToGain(float db) { return db <= AudioMixerGroup::kSilenceDb ? 0.0f : std::pow(10.0f, db / 20.0f); }

float GainToDecibels(float gain) {
    return gain <= 0 ? AudioMixerGroup::kSilenceDb : std::max(AudioMixerGroup::kSilenceDb, 20.0f * std::log10(gain));
}

float AudioMixerGroup::Gain() const {
    float g = DecibelsToGain(volume);
    // Bounded walk: a content mistake that loops the parents must not hang the mixer.
    int depth = 0;
    for (const AudioMixerGroup* p = parent.get(); p && depth < 16; p = p->parent.get(), ++depth) g *= DecibelsToGain(p->volume);
    return g;
}

// A parameter without a group counts as missing, so SetFloat and GetFloat can use the group
// unchecked.
const AudioMixer::ExposedParameter* AudioMixer::Find(const std::string& name) const {
    for (const auto& p : exposedParameters)
        if (p.name == name && p.group) return &p;
    return nullptr;
}

bool AudioMixer::SetFloat(const std::string& name, float value) {
    const ExposedParameter* p = Find(name);
    if (!p) return false;
    p->group->volume = value;
    return true;
}

bool AudioMixer::GetFloat(const std::string& name, float& value) const {
    const ExposedParameter* p = Find(name);
    if (!p) return false;
    value = p->group->volume;
    return true;
}

void AudioMixer::Expose(const std::string& name, std::shared_ptr<AudioMixerGroup> group) {
    for (auto& p : exposedParameters)
        if (p.name == name) {
            p.group = std::move(group);
            return;
        }
    exposedParameters.push_back({name, std::move(group)});
}

} // namespace Tolvan::Platform
