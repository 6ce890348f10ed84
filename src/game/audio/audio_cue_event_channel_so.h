#pragma once
// The channel through which play, stop and finish requests reach whoever plays sounds (the audio
// manager). Each slot is an ordered list of listeners that answer: all are called, the last
// answer counts.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "game/audio/audio_cue_key.h"
#include "platform/asset.h"

namespace Tolvan::Platform {
class GameObject;
}

namespace Tolvan::Audio {

class AudioCueSO;
class AudioConfigurationSO;

// An ordered multicast callback with a result.
template <class R, class... Args>
class AudioCueAction {
public:
    uint64_t AddListener(std::function<R(Args...)> fn) {
        _listeners.push_back({++_nextId, std::move(fn)});
        return _nextId;
    }
    void RemoveListener(uint64_t id) {
        for (size_t i = 0; i < _listeners.size(); ++i)
            if (_listeners[i].first == id) {
                _listeners.erase(_listeners.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    bool Empty() const { return _listeners.empty(); }
    size_t ListenerCount() const { return _listeners.size(); }
    // Calls every listener in order; the last one's result (R{} without listeners).
    R Invoke(Args... args) {
        R result{};
        for (size_t i = 0; i < _listeners.size(); ++i) result = _listeners[i].second(args...);
        return result;
    }

private:
    std::vector<std::pair<uint64_t, std::function<R(Args...)>>> _listeners;
    uint64_t _nextId = 0;
};

using AudioCuePlayAction =
    AudioCueAction<AudioCueKey, AudioCueSO*, AudioConfigurationSO*, glm::vec3, Platform::GameObject*>;
using AudioCueStopAction = AudioCueAction<bool, AudioCueKey, AudioCueSO*>;
using AudioCueFinishAction = AudioCueAction<bool, AudioCueKey>;

class AudioCueEventChannelSO : public Platform::Asset {
public:
    AudioCuePlayAction OnAudioCuePlayRequested;
    AudioCueStopAction OnAudioCueStopRequested;
    AudioCueFinishAction OnAudioCueFinishRequested;

    AudioCueKey RaisePlayEvent(AudioCueSO* cue, AudioConfigurationSO* configuration, glm::vec3 position,
                               Platform::GameObject* parent = nullptr);
    bool RaiseStopEvent(AudioCueKey key, AudioCueSO* cue);
    bool RaiseFinishEvent(AudioCueKey key);
};

} // namespace Tolvan::Audio
