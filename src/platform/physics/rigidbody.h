#pragma once
// A body moved by the physics: its colliders (on its object and on descendants without a body of
// their own) make one rigid shape. Dynamic bodies write their placement back to the transform after
// every physics step; kinematic bodies follow their transform, or MovePosition/MoveRotation.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "platform/component.h"
#include "platform/physics/collision.h"

class btRigidBody;
class btCompoundShape;

namespace Tolvan::Platform {

class Collider;

// Axes the solver may not move or turn the body along (world axes).
enum RigidbodyConstraints : uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

// Interpolate: between physics steps the transform shows the body's placement blended from the
// last two steps, so that it moves smoothly at any frame rate.
enum class RigidbodyInterpolation { None, Interpolate };

// Continuous: after every step a sphere is swept along the body's motion against what does not move
// (static colliders and kinematic bodies); when it meets something the body is moving into, the body
// stops at the contact and slides along it. Bullet's own sweep skips what the body already touches,
// so a fast body pressed against a thin wall would pass through it in the next step.
enum class CollisionDetectionMode { Discrete, Continuous };

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    void Fields(FieldList& f) override {
        f("mass", mass_)("drag", drag_)("angularDrag", angularDrag_)("useGravity", useGravity_)(
            "isKinematic", isKinematic_)("constraints", constraints_)("interpolation", interpolation_)(
            "collisionDetectionMode", collisionDetection_)("sweptSphereRadius", sweptSphereRadius_)(
            "sweptSphereCenter", sweptSphereCenter_);
    }
    void OnEnable() override;
    void OnDisable() override;

    float Mass() const { return mass_; }
    void SetMass(float m);
    float Drag() const { return drag_; }
    void SetDrag(float d);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool g);
    bool IsKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool k);
    uint32_t Constraints() const { return constraints_; }
    void SetConstraints(uint32_t c);
    RigidbodyInterpolation Interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i);

    CollisionDetectionMode CollisionDetection() const { return collisionDetection_; }
    // The swept sphere: its radius and its centre in the body's frame. Keep it inside the body and
    // clear of the surface it rides on, so that riding along that surface never counts as a hit.
    void SetCollisionDetection(CollisionDetectionMode mode, float sweptSphereRadius = 0.25f,
                               const glm::vec3& sweptSphereCenter = glm::vec3(0));
    float SweptSphereRadius() const { return sweptSphereRadius_; }
    const glm::vec3& SweptSphereCenter() const { return sweptSphereCenter_; }

    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 AngularVelocity() const; // radians per second
    void SetAngularVelocity(const glm::vec3& w);

    // The body's placement; setting it moves the body and its transform at once (a teleport).
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& r);
    // Kinematic bodies travel to the target during the next step (pushing what they meet);
    // dynamic bodies are put there before the next step.
    void MovePosition(const glm::vec3& p);
    void MoveRotation(const glm::quat& r);

    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    // A push away from `position`, weakening linearly to 0 at `radius` (0: no fall-off). The push
    // is computed from a point `upwardsModifier` below the explosion, which lifts bodies upward.
    void AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void WakeUp();
    // True while the body is in the physics world.
    bool Simulated() const { return body_ != nullptr; }
    const std::vector<Collider*>& Colliders() const { return members_; }

private:
    friend class PhysicsWorld;
    friend class Collider;
    void ApplyMassProperties();
    void ApplyConstraints();
    void ApplyDamping();
    void ApplyGravity();
    glm::vec3 Masked(const glm::vec3& v, uint32_t firstBit) const;

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    uint32_t constraints_ = kFreezeNone;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionDetection_ = CollisionDetectionMode::Discrete;
    float sweptSphereRadius_ = 0.25f;
    glm::vec3 sweptSphereCenter_{0};

    // Kept while not simulated.
    glm::vec3 velocity_{0};
    glm::vec3 angularVelocity_{0};

    // Held by the physics world while simulated.
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    std::vector<Collider*> members_;
    int32_t slot_ = -1;
    int depth_ = 0;
    bool shapeDirty_ = false;
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
    bool kinematicMoved_ = false; // moved by MovePosition/MoveRotation in this step
    glm::vec3 movePosition_{0};
    glm::quat moveRotation_{1, 0, 0, 0};
    // The last two stepped placements, for interpolation.
    glm::vec3 previousPosition_{0}, currentPosition_{0};
    glm::quat previousRotation_{1, 0, 0, 0}, currentRotation_{1, 0, 0, 0};
    bool interpolated_ = false; // the transform shows a blended placement
    glm::vec3 sweepFrom_{0};     // continuous: the swept sphere's centre before the step
};

} // namespace Tolvan::Platform
