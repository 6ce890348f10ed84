#pragma once
// The register of playing sound-effect cues: each key with the emitters that play its clips. Key
// values count up from 0 and are never reused within one register.
#include <cstdint>
#include <vector>

#include "game/audio/audio_cue_key.h"

namespace Tolvan::Audio {

class SoundEmitter;
using EmitterList = std::vector<SoundEmitter*>;

class SoundEmitterVault {
public:
    AudioCueKey GetKey(const AudioCueSO* cue);
    AudioCueKey Add(const AudioCueSO* cue, EmitterList list);
    // The registered list of `key` (changes to it stay in the register), or null.
    EmitterList* Get(AudioCueKey key);
    bool Get(AudioCueKey key, EmitterList*& list) {
        list = Get(key);
        return list != nullptr;
    }
    bool Remove(AudioCueKey key);
    bool RemoveAt(int index);
    // An empty list that keeps the room of one removed earlier (no allocation once warmed up).
    EmitterList NewList();
    size_t Count() const { return _emittersKey.size(); }
    const EmitterList& ListAt(size_t index) const { return _emittersListOfList[index]; }

private:
    int32_t _nextUniqueKey = 0;
    std::vector<AudioCueKey> _emittersKey;
    std::vector<EmitterList> _emittersListOfList;
    std::vector<EmitterList> _spareLists;
};

} // namespace Tolvan::Audio
