/*
 * Samples a track at a given time. OnLoaded sorts the keys, and Evaluate relies on that order to
 * find the two neighbouring keys and blend them.
 */
#include "platform/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace Tolvan::Platform {

void AnimationClip::OnLoaded() {
    // The stable sort keeps keys that share a time in their authored order.
    for (auto& t : tracks)
        std::stable_sort(t.keys.begin(), t.keys.end(), [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
}

AnimationClip::Sample AnimationClip::Evaluate(const AnimationTrack& track, float time) const {
    Sample s;
    if (track.keys.empty()) return s;
    if (loop && length > 0) {
        time = std::fmod(time, length);
        // fmod keeps the sign of its input: with a length of 2, a time of -0.5 becomes 1.5.
        if (time < 0) time += length;
    }
    const auto& keys = track.keys;
    auto at = [](const AnimationKey& k) { return Sample{EulerToQuat(k.rotation), k.position}; };
    if (time <= keys.front().time) return at(keys.front());
    if (time >= keys.back().time) {
        // A loop closes from the last key back to the first over the rest of its length.
        if (!loop || length <= keys.back().time || keys.size() == 1) return at(keys.back());
        // With a length of 2 and keys from 0 to 1.5 the span is 0.5, so time 1.75 is halfway back
        // to the first key.
        const float span = length - keys.back().time + keys.front().time;
        const float u = span > 0 ? (time - keys.back().time) / span : 0;
        const Sample a = at(keys.back()), b = at(keys.front());
        return {glm::slerp(a.rotation, b.rotation, u), glm::mix(a.position, b.position, u)};
    }
    // The early returns leave a time strictly between the first and last keys, so a key exists on
    // both sides.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const AnimationKey& k) { return t < k.time; });
    const AnimationKey& k1 = *next;
    const AnimationKey& k0 = *(next - 1);
    const float span = k1.time - k0.time;
    const float u = span > 0 ? (time - k0.time) / span : 0;
    const Sample a = at(k0), b = at(k1);
    return {glm::slerp(a.rotation, b.rotation, u), glm::mix(a.position, b.position, u)};
}

} // namespace Tolvan::Platform
