/*
 * Names one playing of a cue by number and cue pointer together, and can be compared and hashed
 * for use in lookup tables.
 */
#pragma once
// The handle of a played cue: the audio manager's serial number and the cue it played.
#include <cstdint>
#include <functional>

namespace Tolvan::Audio {

// A pointer is all the key needs, so the cue's header is not pulled in.
class AudioCueSO;

class AudioCueKey {
public:
    // Defined below the class, because the type is still incomplete inside its own body.
    static const AudioCueKey Invalid;

    constexpr AudioCueKey() : AudioCueKey(-1, nullptr) {}
    constexpr AudioCueKey(int32_t value, const AudioCueSO* audioCue) : _value(value), _audioCue(audioCue) {}
    int32_t Value() const { return _value; }
    const AudioCueSO* Cue() const { return _audioCue; }

    friend bool operator==(const AudioCueKey& a, const AudioCueKey& b) {
        return a._value == b._value && a._audioCue == b._audioCue;
    }
    friend bool operator!=(const AudioCueKey& a, const AudioCueKey& b) { return !(a == b); }
    // Built from the same two members as the comparison, so equal keys have equal hashes.
    size_t Hash() const { return std::hash<int32_t>()(_value) ^ std::hash<const void*>()(_audioCue); }

private:
    int32_t _value;
    const AudioCueSO* _audioCue; // compared by identity
};

inline constexpr AudioCueKey AudioCueKey::Invalid{-1, nullptr};

} // namespace Tolvan::Audio

template <>
struct std::hash<Tolvan::Audio::AudioCueKey> {
    size_t operator()(const Tolvan::Audio::AudioCueKey& k) const { return k.Hash(); }
};
