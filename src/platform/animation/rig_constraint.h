#pragma once
// One pose constraint of a rig: it poses the bones of its constrained object after animation, with a
// weight of its own in [0, 1] that the rig's weight scales. A constraint never accumulates: each
// frame it starts from the pose the bones had before it first wrote them, unless something else
// (an animation, the physics) has moved them since, in which case that new pose is the start.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "platform/component.h"

namespace Tolvan::Platform {

class RigConstraint : public Component {
public:
    Transform* constrainedObject = nullptr;
    float weight = 1.0f;

    void Fields(FieldList& f) override { f("constrainedObject", constrainedObject)("weight", weight); }

    // Finds the bones the constraint drives below its constrained object (a rig builder calls it
    // when it is built). False when there is nothing to drive.
    virtual bool Bind() = 0;
    // Poses the bound bones with an effective weight in (0, 1].
    virtual void Solve(float effectiveWeight) = 0;
    // Forgets the bones (a rebuild, or the bones went away).
    void Unbind() { bones_.clear(); }
    bool IsBound() const;

protected:
    // A bone this constraint writes, with the pose it starts from each frame.
    struct DrivenBone {
        Transform* transform = nullptr;
        std::weak_ptr<const void> life;
        glm::vec3 basePosition{0};
        glm::quat baseRotation{1, 0, 0, 0};
        glm::vec3 writtenPosition{0};
        glm::quat writtenRotation{1, 0, 0, 0};
        bool written = false;
    };
    // Adds a bone to drive (its current local pose is the start).
    void Drive(Transform& bone);
    // Puts every driven bone back to its start pose, taking over any pose set by others meanwhile.
    void RestoreBase();
    // Remembers what was written, to tell it apart from outside changes next frame.
    void RememberWritten();
    std::vector<DrivenBone> bones_;
};

} // namespace Tolvan::Platform
