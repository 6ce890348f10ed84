/*
 * Chooses the clips for a cue, one from each group. A group remembers its last choice inside the
 * cue asset, so all users of one cue advance the same sequence.
 */
#include "game/audio/audio_cue_so.h"

#include "platform/random.h"

namespace Tolvan::Audio {

Clip AudioClipsGroup::GetNextClip() {
    const int count = static_cast<int>(audioClips.size());
    if (count == 0) return nullptr;
    // Groups of one clip end here, so the no-repeat loop below has at least two to choose from.
    if (count == 1) return audioClips[0];
    int next = 0;
    if (_nextClipToPlay == -1) {
        next = sequenceMode == SequenceMode::Sequential ? 0 : Platform::Random::Range(0, count - 1);
    } else {
        switch (sequenceMode) {
        case SequenceMode::Random: next = Platform::Random::Range(0, count - 1); break;
        case SequenceMode::RandomNoImmediateRepeat:
            do next = Platform::Random::Range(0, count - 1);
            while (next == _lastClipPlayed);
            break;
        // Wraps around: with 3 clips, index 2 is followed by (2 + 1) % 3 = 0.
        case SequenceMode::Sequential: next = (_nextClipToPlay + 1) % count; break;
        }
    }
    _nextClipToPlay = next;
    _lastClipPlayed = next;
    return audioClips[static_cast<size_t>(next)];
}

std::vector<Clip> AudioCueSO::GetClips() {
    std::vector<Clip> clips;
    GetClips(clips);
    return clips;
}

void AudioCueSO::GetClips(std::vector<Clip>& out) {
    out.clear();
    // A group without clips still adds a null, so positions in the list match the groups.
    for (auto& group : _audioClipGroups) out.push_back(group.GetNextClip());
}

} // namespace Tolvan::Audio
