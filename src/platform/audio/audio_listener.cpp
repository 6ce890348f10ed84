/*
 * Lists enabled listeners in order; when the last is disabled, the one enabled before it becomes
 * active again.
 */
#include "platform/audio/audio_listener.h"

#include <algorithm>
#include <vector>

namespace Tolvan::Platform {

namespace {
std::vector<AudioListener*>& Listeners() {
    static std::vector<AudioListener*> l;
    return l;
}
} // namespace

AudioListener* AudioListener::Active() { return Listeners().empty() ? nullptr : Listeners().back(); }

void AudioListener::OnEnable() {
    if (listed_) return;
    Listeners().push_back(this);
    listed_ = true;
}

void AudioListener::OnDisable() {
    // The destructor calls this too, so an already disabled listener returns here.
    if (!listed_) return;
    auto& l = Listeners();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    listed_ = false;
}

} // namespace Tolvan::Platform
