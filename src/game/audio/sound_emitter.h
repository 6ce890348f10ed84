#pragma once
// One playing clip: a pooled scene object with an audio source, driven by the audio manager. It
// tells its listeners when it is done (the clip ended, a fade-out ended, or a finished loop ran out).
#include <array>
#include <memory>

#include "game/audio/audio_cue_key.h"
#include "game/audio/audio_cue_so.h"
#include "platform/audio/audio_source.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/tween/tween.h"

namespace Tolvan::Audio {

class AudioConfigurationSO;
class SoundEmitter;

// A short list of (target, member function) listeners that calls without allocating; emitters are
// subscribed to and unsubscribed from on every play.
class EmitterCallbacks {
public:
    template <auto Method, class T>
    void AddListener(T* target) {
        for (auto& e : _entries)
            if (!e.target) {
                e = {target, &Thunk<Method, T>};
                return;
            }
    }
    template <auto Method, class T>
    void RemoveListener(T* target) {
        for (auto& e : _entries)
            if (e.target == target && e.call == &Thunk<Method, T>) e = {};
    }
    bool Empty() const {
        for (auto& e : _entries)
            if (e.target) return false;
        return true;
    }
    void Invoke(SoundEmitter& emitter) {
        for (size_t i = 0; i < _entries.size(); ++i)
            if (auto e = _entries[i]; e.target) e.call(e.target, emitter);
    }

private:
    template <auto Method, class T>
    static void Thunk(void* target, SoundEmitter& emitter) {
        (static_cast<T*>(target)->*Method)(emitter);
    }
    struct Entry {
        void* target = nullptr;
        void (*call)(void*, SoundEmitter&) = nullptr;
    };
    std::array<Entry, 4> _entries{};
};

class SoundEmitter : public Platform::Component {
public:
    EmitterCallbacks OnSoundFinishedPlaying;
    // Told when the emitter is destroyed while handed out (its parent went away with it).
    EmitterCallbacks OnEmitterDestroyed;
    ::Tolvan::Audio::AudioCueKey AudioCueKey = ::Tolvan::Audio::AudioCueKey::Invalid;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    void PlayAudioClip(const Clip& clip, const AudioConfigurationSO& settings, bool hasToLoop, glm::vec3 position);
    void FadeInAudioClip(const Clip& clip, const AudioConfigurationSO& settings, float duration);
    void FadeOutAudioClip(float duration);
    Clip GetClip() const;
    bool IsPlaying() const;
    void Stop();
    void Finish();
    void IgnoreListenerPause();
    void NotifyBeingDone();
    Platform::AudioSource* Source() const { return _audioSource; }

private:
    Platform::Routine FinishedPlaying(float clipLength);
    void StartFinishedPlaying(float clipLength);

    Platform::AudioSource* _audioSource = nullptr;
    Platform::RoutineHandle _finishing;
    Platform::Tween _fade;
};

} // namespace Tolvan::Audio
