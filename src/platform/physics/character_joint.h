#pragma once
// A ball joint with limits between the body on its own object and `connectedBody` (a ragdoll's bone
// and the bone it hangs from). The pivot is the own object's origin; the joint's axis is the own
// object's local `axis`. `swingLimit` bounds the bend away from the axis, `twistLimit` the turn
// about it, both in degrees. The joint holds while at least one of the two bodies is moved by the
// physics; between two kinematic bodies it rests, and it takes the bodies' placement at that moment
// as its neutral pose when it holds again.
#include <glm/glm.hpp>
#include <memory>

#include "platform/component.h"
#include "platform/physics/rigidbody.h"

class btTypedConstraint;
class btRigidBody;

namespace Tolvan::Platform {

class PhysicsWorld;

class CharacterJoint : public Component {
public:
    CharacterJoint();
    ~CharacterJoint() override;

    Rigidbody* connectedBody = nullptr;
    glm::vec3 axis{0, 1, 0};
    float swingLimit = 45.0f;
    float twistLimit = 20.0f;

    void Fields(FieldList& f) override {
        f("connectedBody", connectedBody)("axis", axis)("swingLimit", swingLimit)("twistLimit", twistLimit);
    }
    void OnEnable() override;
    void OnDisable() override;

    // True while the joint holds its two bodies together in the simulation.
    bool Holding() const { return constraint_ != nullptr; }

private:
    friend class PhysicsWorld;
    struct ConstraintDeleter {
        void operator()(btTypedConstraint* c) const;
    };
    std::unique_ptr<btTypedConstraint, ConstraintDeleter> constraint_;
    const btRigidBody* boundA_ = nullptr; // the Bullet bodies it was made for (bodies are rebuilt)
    const btRigidBody* boundB_ = nullptr;
};

} // namespace Tolvan::Platform
