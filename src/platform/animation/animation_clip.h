#pragma once
// A looping pose animation, authored in a content file: per bone name, keys of a rotation (Euler
// degrees) and a position offset over time, both added to the bone's rest pose. Between keys the
// pose is interpolated linearly (rotations by slerp).
#include <string>
#include <vector>

#include "platform/asset.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

struct AnimationKey {
    float time = 0;
    glm::vec3 rotation{0}; // Euler degrees after the rest rotation
    glm::vec3 position{0}; // metres added to the rest position
    void Fields(FieldList& f) { f("time", time)("rotation", rotation)("position", position); }
};

struct AnimationTrack {
    std::string bone;               // the bone's object name
    std::vector<AnimationKey> keys; // in time order
    void Fields(FieldList& f) { f("bone", bone)("keys", keys); }
};

class AnimationClip : public Asset {
public:
    float length = 1.0f; // seconds of one loop
    bool loop = true;
    std::vector<AnimationTrack> tracks;

    void Fields(FieldList& f) override { f("length", length)("loop", loop)("tracks", tracks); }
    void OnLoaded() override;

    // The track's offset from rest at `time` seconds (wrapped or held at the ends).
    struct Sample {
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 position{0};
    };
    Sample Evaluate(const AnimationTrack& track, float time) const;
};

} // namespace Tolvan::Platform
