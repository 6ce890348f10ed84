/*
 * Keeps each world's pause flag, volume and list of enabled listeners, which components join and
 * leave as they are enabled and disabled. Readers fall back to unpaused, full volume and no
 * listener when the world has no such record.
 */
#include "platform/audio/audio_listener.h"

#include <algorithm>

#include "platform/world.h"

namespace Tolvan::Platform {

void AudioListener::SetPause(World& world, bool paused) { world.Get<AudioListeners>().pause = paused; }

bool AudioListener::Pause(const World& world) {
    const AudioListeners* l = world.TryGetSubsystem<AudioListeners>();
    return l && l->pause;
}

void AudioListener::SetVolume(World& world, float v) { world.Get<AudioListeners>().volume = v < 0 ? 0 : v; }

float AudioListener::Volume(const World& world) {
    const AudioListeners* l = world.TryGetSubsystem<AudioListeners>();
    return l ? l->volume : 1.0f;
}

AudioListener* AudioListener::Active(const World& world) {
    const AudioListeners* l = world.TryGetSubsystem<AudioListeners>();
    // After A and then B are enabled, B is heard; disabling B brings A back.
    return !l || l->enabled.empty() ? nullptr : l->enabled.back();
}

void AudioListener::OnEnable() {
    if (listed_) return;
    GetSubsystem<AudioListeners>().enabled.push_back(this);
    listed_ = true;
}

void AudioListener::OnDisable() {
    // The destructor calls this as well, so a listener already disabled must pass through without
    // touching the world.
    if (!listed_) return;
    auto& l = GetSubsystem<AudioListeners>().enabled;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    listed_ = false;
}

} // namespace Tolvan::Platform
