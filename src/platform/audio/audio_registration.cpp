/*
 * Ties four sound types to the names they are registered under, the source and listener as
 * components, the mixer and its group as assets.
 */
#include "platform/audio/audio_registration.h"

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"

namespace Tolvan::Platform {

void RegisterAudioTypes() {
    Component::Register<AudioSource>("AudioSource");
    Component::Register<AudioListener>("AudioListener");
    Asset::Register<AudioMixer>("AudioMixer");
    Asset::Register<AudioMixerGroup>("AudioMixerGroup");
}

} // namespace Tolvan::Platform
