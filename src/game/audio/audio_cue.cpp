/*
 * Turns a scene object's play, stop and finish calls into requests on an event channel. The key of
 * the latest play is kept in `_controlKey`, and stop and finish use it to name the sound; playing
 * again replaces it.
 */
#include "game/audio/audio_cue.h"

#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::Audio {

void AudioCue::Start() {
    if (playOnStart) StartRoutine(PlayDelayed(delay));
}

Platform::Routine AudioCue::PlayDelayed(float seconds) {
    if (seconds > 0)
        co_await Platform::WaitSeconds{seconds};
    else
        co_await Platform::NextFrame{}; // never within the first frame
    PlayAudioCue();
}

void AudioCue::PlayAudioCue() {
    if (!audioCueEventChannel) {
        Platform::Log::Warning("AudioCue on " + gameObject().Name() + " has no audio cue event channel");
        return;
    }
    // A null parent means the sound stays where it was asked for.
    Platform::GameObject* parent = followParent ? &gameObject() : nullptr;
    _controlKey = audioCueEventChannel->RaisePlayEvent(audioCue.get(), audioConfiguration.get(),
                                                       transform().Position(), parent);
}

void AudioCue::StopAudioCue() {
    if (_controlKey == AudioCueKey::Invalid || !audioCueEventChannel) return;
    // A false answer means the sound is no longer known, so the key is dropped. After a true
    // answer it stays, as the sound may still be fading out.
    if (!audioCueEventChannel->RaiseStopEvent(_controlKey, audioCue.get())) _controlKey = AudioCueKey::Invalid;
}

void AudioCue::FinishAudioCue() {
    if (_controlKey == AudioCueKey::Invalid || !audioCueEventChannel) return;
    if (!audioCueEventChannel->RaiseFinishEvent(_controlKey)) _controlKey = AudioCueKey::Invalid;
}

void AudioCue::OnDestroy() {
    // A Start that has not run yet will then play nothing.
    playOnStart = false;
    StopAudioCue();
}

} // namespace Tolvan::Audio
