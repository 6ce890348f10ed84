#pragma once
// A sound as the game asks for it: one clip drawn from each of its clip groups, all played at once,
// once or looping, with optional fades.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/asset.h"
#include "platform/audio/audio_clip.h"

namespace Tolvan::Audio {

using Clip = std::shared_ptr<Platform::AudioClip>;

enum class SequenceMode : int32_t { Random = 0, RandomNoImmediateRepeat = 1, Sequential = 2 };

// The choices for one part of a sound, and which of them comes next.
class AudioClipsGroup {
public:
    SequenceMode sequenceMode = SequenceMode::RandomNoImmediateRepeat;
    std::vector<Clip> audioClips;

    void Fields(Platform::FieldList& f) { f("sequenceMode", sequenceMode)("audioClips", audioClips); }
    // The next clip by the group's mode (null for a group without clips).
    Clip GetNextClip();

private:
    int32_t _nextClipToPlay = -1; // -1: nothing chosen yet
    int32_t _lastClipPlayed = -1;
};

class AudioCueSO : public Platform::Asset {
public:
    bool looping = false;
    bool fadeIn = false;
    float fadeInDuration = 0;
    bool fadeOut = false;
    float fadeOutDuration = 0;
    std::vector<AudioClipsGroup> _audioClipGroups;

    void Fields(Platform::FieldList& f) override {
        f("looping", looping)("fadeIn", fadeIn)("fadeInDuration", fadeInDuration)("fadeOut", fadeOut)(
            "fadeOutDuration", fadeOutDuration)("_audioClipGroups", _audioClipGroups);
    }
    // One clip per group, in group order; every call advances the groups.
    std::vector<Clip> GetClips();
    // The same into a list the caller keeps (no allocation once it has grown).
    void GetClips(std::vector<Clip>& out);
};

} // namespace Tolvan::Audio
