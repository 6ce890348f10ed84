/*
 * Drives one audio source through a play and reports its end through OnSoundFinishedPlaying. A
 * one-shot clip is timed by a routine that waits out its length; a loop has no such countdown and
 * reports after FadeOutAudioClip or Finish. A new play first cancels the fade and countdown of the
 * last one.
 */
#include "game/audio/sound_emitter.h"

#include "game/audio/audio_configuration_so.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/random.h"

namespace Tolvan::Audio {

using Platform::AudioSource;

void SoundEmitter::Awake() {
    _audioSource = gameObject().GetComponent<AudioSource>();
    if (!_audioSource) {
        Platform::Log::Error("SoundEmitter: its scene object has no AudioSource");
        return;
    }
    _audioSource->playOnAwake = false;
    _audioSource->ignoreListenerPause = false;
}

void SoundEmitter::OnDisable() {
    // Back in the pool: no fade of an earlier play may reach the next one.
    _fade.Kill();
    _finishing.Reset();
}

void SoundEmitter::OnDestroy() { OnEmitterDestroyed.Invoke(*this); }

void SoundEmitter::PlayAudioClip(const Clip& clip, const AudioConfigurationSO& settings, bool hasToLoop,
                                 glm::vec3 position) {
    if (!_audioSource) return;
    _fade.Kill();
    // A countdown left running would report the new clip as done when the old clip's time is up.
    if (_finishing.Valid()) StopRoutine(_finishing);
    _audioSource->clip = clip;
    settings.ApplyTo(*_audioSource);
    transform().SetPosition(position);
    _audioSource->loop = hasToLoop;
    const float length = clip ? clip->Length() : 0.0f;
    _audioSource->Stop();
    // A loop starts at a random point of the clip, a one-shot at 0, so the countdown below can
    // take the whole length.
    _audioSource->SetTime(hasToLoop ? Platform::Random::Range(0.0f, length) : 0.0f);
    _audioSource->Play();
    if (!hasToLoop) StartFinishedPlaying(length);
}

void SoundEmitter::FadeInAudioClip(const Clip& clip, const AudioConfigurationSO& settings, float duration) {
    PlayAudioClip(clip, settings, true, glm::vec3(0));
    if (!_audioSource) return;
    // Comes after PlayAudioClip, which applies the settings to the source; the fade then climbs
    // from 0 to settings.volume.
    _audioSource->volume = 0;
    AudioSource* source = _audioSource;
    _fade = Platform::Tweens::Float(*this, 0.0f, settings.volume, duration, [source](float v) { source->volume = v; });
}

void SoundEmitter::FadeOutAudioClip(float duration) {
    if (!_audioSource) return;
    _fade.Kill();
    AudioSource* source = _audioSource;
    // Starts from the present volume, so a fade-in cut off at 0.4 goes down from 0.4 without a
    // jump.
    _fade = Platform::Tweens::Float(*this, source->volume, 0.0f, duration, [source](float v) { source->volume = v; });
    _fade.OnComplete([this] { NotifyBeingDone(); });
}

Clip SoundEmitter::GetClip() const { return _audioSource ? _audioSource->clip : nullptr; }

bool SoundEmitter::IsPlaying() const { return _audioSource && _audioSource->IsPlaying(); }

void SoundEmitter::Stop() {
    if (_audioSource) _audioSource->Stop();
}

void SoundEmitter::Finish() {
    if (!_audioSource || !_audioSource->loop) return; // a sound that does not loop ends by itself
    _audioSource->loop = false;
    const float length = _audioSource->clip ? _audioSource->clip->Length() : 0.0f;
    // Waits only for the rest of the current pass: a 10 s clip at 7 s is reported after 3 s.
    StartFinishedPlaying(length - _audioSource->Time());
}

void SoundEmitter::IgnoreListenerPause() {
    if (_audioSource) _audioSource->ignoreListenerPause = true;
}

void SoundEmitter::NotifyBeingDone() {
    if (OnSoundFinishedPlaying.Empty()) {
        Platform::Log::Warning("No listeners for OnSoundFinishedPlaying event.");
        return;
    }
    OnSoundFinishedPlaying.Invoke(*this);
}

void SoundEmitter::StartFinishedPlaying(float clipLength) {
    if (_finishing.Valid()) StopRoutine(_finishing);
    _finishing = StartRoutine(FinishedPlaying(clipLength));
}

Platform::Routine SoundEmitter::FinishedPlaying(float clipLength) {
    co_await Platform::WaitSeconds{clipLength};
    // Cleared before the listeners run: one that starts a new play here would otherwise find a
    // valid handle and stop the very routine that is calling it.
    _finishing.Reset();
    NotifyBeingDone();
}

} // namespace Tolvan::Audio
