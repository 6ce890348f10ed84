#pragma once
// The audio mixer: groups that sources play into, each with a volume in decibels under an optional
// parent group, and named float parameters exposed to code ("MasterVolume", ...) that set a group's
// volume. A source's loudness is multiplied by the gains of its group and of every group above it.
#include <memory>
#include <string>
#include <vector>

#include "platform/asset.h"

namespace Tolvan::Platform {

class AudioMixerGroup : public Asset {
public:
    // Volumes at or below this are silence.
    static constexpr float kSilenceDb = -80.0f;

    std::shared_ptr<AudioMixerGroup> parent;
    float volume = 0; // decibels

    void Fields(FieldList& f) override { f("parent", parent)("volume", volume); }
    // The linear gain of this group with every group above it.
    float Gain() const;
};

class AudioMixer : public Asset {
public:
    struct ExposedParameter {
        std::string name;
        std::shared_ptr<AudioMixerGroup> group; // whose volume the parameter sets
        void Fields(FieldList& f) { f("name", name)("group", group); }
    };
    std::vector<ExposedParameter> exposedParameters;

    void Fields(FieldList& f) override { f("exposedParameters", exposedParameters); }

    // Sets an exposed parameter (decibels); false when the mixer has no parameter of that name.
    bool SetFloat(const std::string& name, float value);
    bool GetFloat(const std::string& name, float& value) const;
    // Exposes `name` as the volume of `group`.
    void Expose(const std::string& name, std::shared_ptr<AudioMixerGroup> group);

private:
    const ExposedParameter* Find(const std::string& name) const;
};

// Decibels to a linear gain (0 at or below the silence level) and back.
float DecibelsToGain(float db);
float GainToDecibels(float gain);

} // namespace Tolvan::Platform
