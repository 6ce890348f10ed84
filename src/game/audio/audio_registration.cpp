/*
 * Makes the game's audio assets and components known to the platform, each under a text name, in
 * one call that takes in the platform's own audio types.
 */
#include "game/audio/audio_registration.h"

#include "game/audio/audio_configuration_so.h"
#include "game/audio/audio_cue.h"
#include "game/audio/audio_cue_event_channel_so.h"
#include "game/audio/audio_cue_so.h"
#include "game/audio/audio_manager.h"
#include "game/audio/sound_emitter.h"
#include "platform/audio/audio_registration.h"

namespace Tolvan::Audio {

void RegisterAudioTypes() {
    // The qualifier is needed: without it the call would mean this function itself and recurse
    // without end.
    Platform::RegisterAudioTypes();
    Platform::Asset::Register<AudioCueSO>("AudioCueSO");
    Platform::Asset::Register<AudioConfigurationSO>("AudioConfigurationSO");
    Platform::Asset::Register<AudioCueEventChannelSO>("AudioCueEventChannelSO");
    Platform::Component::Register<AudioCue>("AudioCue");
    Platform::Component::Register<SoundEmitter>("SoundEmitter");
    Platform::Component::Register<AudioManager>("AudioManager");
}

} // namespace Tolvan::Audio
