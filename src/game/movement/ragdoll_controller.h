#pragma once
// The driver model's ragdoll: a rigid body and a collider on each bone, joined to the bone it hangs
// from. Inactive (the default) the bones are kinematic and their colliders off, so the model follows
// its animation; active, physics moves the bones and the body folds where it falls. On revive the
// bones ease back to the pose they had when the component was created.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/component.h"

namespace Tolvan::Platform {
class Collider;
class Rigidbody;
class Transform;
} // namespace Tolvan::Platform

namespace Tolvan::Movement {

class RagdollController : public Platform::Component {
public:
    static constexpr float LAUNCH_FORCE = 10.0f;
    static constexpr float LAUNCH_RADIUS = 5.0f;
    static constexpr float LAUNCH_UPWARDS = 1.0f;
    static constexpr float RESET_DURATION = 2.0f;

    void Awake() override;
    void OnDisable() override;

    // Colliders on or off, bones moved by physics (true) or following the animation (false).
    void SetRagdollActive(bool active);
    // Every bone back to its recorded pose at once, without interpolation; the model's scale 1.
    void ResetRagdoll();
    // Throws every bone up and away from a point one unit above the model's root.
    void LaunchRagdollUp();
    // Every bone eases back to its recorded pose over 2 seconds.
    void ResetRagdollAnimation();

    const std::vector<Platform::Collider*>& Colliders() const { return _colliders; }
    const std::vector<Platform::Rigidbody*>& Bones() const { return _rigidbodies; }
    bool IsActive() const { return _active; }

private:
    std::vector<Platform::Collider*> _colliders;
    std::vector<Platform::Rigidbody*> _rigidbodies;
    std::vector<glm::vec3> _originalLocalPositions;
    std::vector<glm::quat> _originalLocalRotations;
    Platform::Transform* _transform = nullptr;
    bool _active = false;
};

} // namespace Tolvan::Movement
