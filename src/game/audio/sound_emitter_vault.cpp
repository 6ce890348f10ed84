/*
 * Keeps keys and emitter lists in two parallel vectors, where one index belongs to one cue. Add
 * appends to both and RemoveAt erases from both, so the linear searches by key stay matched.
 * Removed lists are parked as spares for NewList to hand out again.
 */
#include "game/audio/sound_emitter_vault.h"

namespace Tolvan::Audio {

AudioCueKey SoundEmitterVault::GetKey(const AudioCueSO* cue) { return AudioCueKey(_nextUniqueKey++, cue); }

AudioCueKey SoundEmitterVault::Add(const AudioCueSO* cue, EmitterList list) {
    const AudioCueKey key = GetKey(cue);
    _emittersKey.push_back(key);
    _emittersListOfList.push_back(std::move(list));
    return key;
}

// The returned pointer goes stale once Add or RemoveAt moves the lists.
EmitterList* SoundEmitterVault::Get(AudioCueKey key) {
    for (size_t i = 0; i < _emittersKey.size(); ++i)
        if (_emittersKey[i] == key) return &_emittersListOfList[i];
    return nullptr;
}

bool SoundEmitterVault::Remove(AudioCueKey key) {
    for (size_t i = 0; i < _emittersKey.size(); ++i)
        if (_emittersKey[i] == key) return RemoveAt(static_cast<int>(i));
    // Index -1 stands for an unknown key; RemoveAt rejects it and returns false.
    return RemoveAt(-1);
}

bool SoundEmitterVault::RemoveAt(int index) {
    if (index < 0 || index >= static_cast<int>(_emittersKey.size())) return false;
    const auto at = static_cast<std::ptrdiff_t>(index);
    // Moved out before the erase, which would otherwise free the list's storage.
    _spareLists.push_back(std::move(_emittersListOfList[static_cast<size_t>(index)]));
    _emittersKey.erase(_emittersKey.begin() + at);
    _emittersListOfList.erase(_emittersListOfList.begin() + at);
    return true;
}

EmitterList SoundEmitterVault::NewList() {
    if (_spareLists.empty()) return {};
    EmitterList list = std::move(_spareLists.back());
    _spareLists.pop_back();
    list.clear();
    return list;
}

} // namespace Tolvan::Audio
