#pragma once
// Plays an animation clip on the bones below its object, found by name. Switching the component off
// (SetEnabled(false)) stops it writing, so physics (a ragdoll) can move the bones; switching it on
// again picks the pose up where the clip is. Rebind after the bones change (a new model).
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animation_clip.h"
#include "platform/component.h"

namespace Tolvan::Platform {

class Animator : public Component {
public:
    std::shared_ptr<AnimationClip> clip;
    float speed = 1.0f;

    void Fields(FieldList& f) override { f("clip", clip)("speed", speed); }

    // Finds the clip's bones below this object again and takes their present pose as their rest.
    void Rebind();
    // Writes the pose at the present time into the bones.
    void ApplyPose();
    float PlaybackTime() const { return time_; }
    size_t BoundCount() const;

    void Update() override;

private:
    struct Binding {
        const AnimationTrack* track = nullptr;
        Transform* bone = nullptr;
        std::weak_ptr<const void> life;
        glm::vec3 restPosition{0};
        glm::quat restRotation{1, 0, 0, 0};
    };
    std::vector<Binding> bindings_;
    std::shared_ptr<AnimationClip> boundClip_;
    bool bound_ = false;
    float time_ = 0;
};

} // namespace Tolvan::Platform
