/*
 * Hands play, stop and finish requests to the channel's listeners and returns their answer. If
 * nobody listens, it logs a warning and answers with an invalid key or false, which AudioCue takes
 * as having no sound to control.
 */
#include "game/audio/audio_cue_event_channel_so.h"

#include "game/audio/audio_cue_so.h"
#include "platform/log.h"

namespace Tolvan::Audio {

AudioCueKey AudioCueEventChannelSO::RaisePlayEvent(AudioCueSO* cue, AudioConfigurationSO* configuration,
                                                   glm::vec3 position, Platform::GameObject* parent) {
    // Checked before the call because Invoke without listeners would quietly return a default
    // result.
    if (!OnAudioCuePlayRequested.Empty()) return OnAudioCuePlayRequested.Invoke(cue, configuration, position, parent);
    Platform::Log::Warning("An AudioCue play event was requested  for " + (cue ? cue->Name() : std::string()) +
                           ", but nobody picked it up. Check why there is no AudioManager already loaded, and make "
                           "sure it's listening on this AudioCue Event channel.");
    return AudioCueKey::Invalid;
}

bool AudioCueEventChannelSO::RaiseStopEvent(AudioCueKey key, AudioCueSO* cue) {
    // The cue goes along with the key because the manager reads the fade-out settings from it.
    if (!OnAudioCueStopRequested.Empty()) return OnAudioCueStopRequested.Invoke(key, cue);
    Platform::Log::Warning("An AudioCue stop event was requested, but nobody picked it up. Check why there is no "
                           "AudioManager already loaded, and make sure it's listening on this AudioCue Event channel.");
    // On false AudioCue forgets its key, so its next stop returns early and does not warn again.
    return false;
}

bool AudioCueEventChannelSO::RaiseFinishEvent(AudioCueKey key) {
    if (!OnAudioCueFinishRequested.Empty()) return OnAudioCueFinishRequested.Invoke(key);
    Platform::Log::Warning("An AudioCue finish event was requested, but nobody picked it up. Check why there is no "
                           "AudioManager already loaded, and make sure it's listening on this AudioCue Event channel.");
    return false;
}

} // namespace Tolvan::Audio
