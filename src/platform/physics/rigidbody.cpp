/*
 * Keeps a body's settings in plain fields and pushes mass, damping, gravity and axis locks into
 * the Bullet body while there is one. The pointer body_ is the switch: OnEnable and OnDisable ask
 * the physics world to add or remove the body, and while it is null the setters just store values
 * and placement goes straight to the transform. Teleports and kinematic changes are routed through
 * the world, while forces and velocities act on the Bullet body directly. MovePosition and
 * MoveRotation leave a target and a flag instead of moving a simulated body.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>

#include "platform/game_object.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace Tolvan::Platform {

using detail::ToBt;
using detail::ToGlm;

namespace {
constexpr float kMinMass = 1e-7f;
}

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (!body_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->RemoveBody(*this);
}

// ---- settings ----

void Rigidbody::SetMass(float m) {
    // NaN and infinity become 1, while zero and negative masses are raised to kMinMass, because
    // Bullet reads a mass of 0 as an immovable body.
    mass_ = std::isfinite(m) ? std::max(m, kMinMass) : 1.0f;
    if (body_) ApplyMassProperties();
}

void Rigidbody::SetDrag(float d) {
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // fails, so a NaN drag becomes 0, as a negative one does.
    drag_ = std::max(0.0f, d);
    if (body_) ApplyDamping();
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::max(0.0f, d);
    if (body_) ApplyDamping();
}

void Rigidbody::SetUseGravity(bool g) {
    useGravity_ = g;
    if (body_) {
        ApplyGravity();
        // Bullet does not integrate a sleeping body, so without this it would hang in the air
        // after gravity is turned on.
        WakeUp();
    }
}

void Rigidbody::SetIsKinematic(bool k) {
    if (isKinematic_ == k) return;
    isKinematic_ = k;
    if (body_)
        if (PhysicsWorld* w = PhysicsWorld::Of(*this)) {
            if (k) {
                body_->setLinearVelocity(btVector3(0, 0, 0));
                body_->setAngularVelocity(btVector3(0, 0, 0));
            }
            w->RebuildBody(*this);
        }
}

void Rigidbody::SetConstraints(uint32_t c) {
    constraints_ = c & kFreezeAll;
    if (body_) ApplyConstraints();
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }

void Rigidbody::ApplyMassProperties() {
    if (!body_) return;
    if (isKinematic_) {
        body_->setMassProps(0, btVector3(0, 0, 0));
    } else {
        const float m = std::max(mass_, kMinMass);
        // A solid sphere has 2/5 * m * r^2 about each axis; with r = 0.5 that is 0.1 * m.
        btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m); // a 1-unit sphere's, when there is no shape
        if (compound_ && compound_->getNumChildShapes() > 0) compound_->calculateLocalInertia(m, inertia);
        body_->setMassProps(m, inertia);
    }
    // setMassProps sets the local inertia; the world-space tensor must be recomputed from it and
    // the current orientation.
    body_->updateInertiaTensor();
    ApplyConstraints();
}

void Rigidbody::ApplyConstraints() {
    if (!body_) return;
    // The flags of a group must be adjacent bits in x, y, z order. kFreezePositionY is 4, which is
    // first << 1 for first = 2, so on its own it gives the linear factor (1, 0, 1).
    auto factor = [&](uint32_t first) {
        return btVector3((constraints_ & first) ? 0.0f : 1.0f, (constraints_ & (first << 1)) ? 0.0f : 1.0f,
                         (constraints_ & (first << 2)) ? 0.0f : 1.0f);
    };
    body_->setLinearFactor(factor(kFreezePositionX));
    body_->setAngularFactor(factor(kFreezeRotationX));
    // The factors scale only what is applied from now on; speed already present on a frozen axis
    // has to be removed here, or the body would keep drifting along it.
    body_->setLinearVelocity(ToBt(Masked(ToGlm(body_->getLinearVelocity()), kFreezePositionX)));
    body_->setAngularVelocity(ToBt(Masked(ToGlm(body_->getAngularVelocity()), kFreezeRotationX)));
}

// A drag of 0 or more lands in Bullet's damping range of 0 to 1: drag 1 gives 1 - e^(-1) = 0.632,
// leaving 0.368 of the speed after a second.
void Rigidbody::ApplyDamping() {
    if (!body_) return;
    // Bullet damps by (1 - d) per second; a drag k slows by e^(-k) per second.
    body_->setDamping(1.0f - std::exp(-drag_), 1.0f - std::exp(-angularDrag_));
}

void Rigidbody::ApplyGravity() {
    if (!body_) return;
    PhysicsWorld* w = PhysicsWorld::Of(*this);
    const glm::vec3 g = w ? w->Gravity() : glm::vec3(0, -9.81f, 0);
    if (useGravity_ && !isKinematic_) {
        body_->setFlags(body_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body_->setGravity(ToBt(g));
    } else {
        // Without the flag, Bullet would overwrite the zero gravity below when the body is added
        // to a world or the world's gravity changes.
        body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body_->setGravity(btVector3(0, 0, 0));
    }
}

glm::vec3 Rigidbody::Masked(const glm::vec3& v, uint32_t firstBit) const {
    glm::vec3 out = v;
    for (int i = 0; i < 3; ++i)
        if (constraints_ & (firstBit << i)) out[i] = 0;
    return out;
}

// ---- motion ----

void Rigidbody::SetCollisionDetection(CollisionDetectionMode mode, float sweptSphereRadius,
                                      const glm::vec3& sweptSphereCenter) {
    collisionDetection_ = mode;
    sweptSphereRadius_ = std::max(0.01f, sweptSphereRadius);
    sweptSphereCenter_ = sweptSphereCenter;
}

glm::vec3 Rigidbody::Velocity() const { return body_ ? ToGlm(body_->getLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
    const glm::vec3 m = Masked(v, kFreezePositionX);
    if (!body_) {
        velocity_ = m;
        return;
    }
    if (isKinematic_) return;
    body_->setLinearVelocity(ToBt(m));
    // A zero velocity leaves a sleeping body asleep; any other must wake it, or the new speed
    // would not be integrated.
    if (glm::dot(m, m) > 0) body_->activate(true);
}

glm::vec3 Rigidbody::AngularVelocity() const { return body_ ? ToGlm(body_->getAngularVelocity()) : angularVelocity_; }

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) return;
    const glm::vec3 m = Masked(w, kFreezeRotationX);
    if (!body_) {
        angularVelocity_ = m;
        return;
    }
    if (isKinematic_) return;
    body_->setAngularVelocity(ToBt(m));
    if (glm::dot(m, m) > 0) body_->activate(true);
}

glm::vec3 Rigidbody::Position() const {
    return body_ ? ToGlm(body_->getWorldTransform().getOrigin()) : transform().Position();
}

glm::quat Rigidbody::Rotation() const {
    return body_ ? glm::normalize(ToGlm(body_->getWorldTransform().getRotation())) : transform().Rotation();
}

void Rigidbody::SetPosition(const glm::vec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    PhysicsWorld* w = PhysicsWorld::Of(*this);
    if (body_ && w)
        w->TeleportBody(*this, p, Rotation());
    else
        transform().SetPosition(p);
}

void Rigidbody::SetRotation(const glm::quat& r) {
    PhysicsWorld* w = PhysicsWorld::Of(*this);
    if (body_ && w)
        w->TeleportBody(*this, Position(), r);
    else
        transform().SetRotation(r);
}

void Rigidbody::MovePosition(const glm::vec3& p) {
    if (!body_) {
        transform().SetPosition(p);
        return;
    }
    // Only the latest target is kept. Position and rotation have separate flags, so either can be
    // pending alone.
    movePosition_ = p;
    hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(const glm::quat& r) {
    if (!body_) {
        transform().SetRotation(r);
        return;
    }
    moveRotation_ = r;
    hasMoveRotation_ = true;
}

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) return;
    // Bullet divides by the mass, so the two mass-independent modes multiply by it first: a
    // VelocityChange of 3 on a mass of 2 becomes an impulse of 6, which adds a speed of 3.
    const float m = std::max(mass_, kMinMass);
    switch (mode) {
    case ForceMode::Force: body_->applyCentralForce(ToBt(f)); break;
    case ForceMode::Acceleration: body_->applyCentralForce(ToBt(f * m)); break;
    case ForceMode::Impulse: body_->applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: body_->applyCentralImpulse(ToBt(f * m)); break;
    }
    body_->activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return;
    // Mass-independent modes are scaled by the inertia so that they change the spin by exactly `t`.
    auto inertia = [&](const glm::vec3& v) {
        // Inverting the world inverse inertia gives the inertia itself, which cancels Bullet's own
        // multiplication by the inverse. A determinant within 1e-12 of zero counts as not
        // invertible, and the mass stands in for the inertia.
        const btMatrix3x3& inv = body_->getInvInertiaTensorWorld();
        const float det = inv.determinant();
        return std::abs(det) > 1e-12f ? inv.inverse() * ToBt(v) : ToBt(v) * std::max(mass_, kMinMass);
    };
    switch (mode) {
    case ForceMode::Force: body_->applyTorque(ToBt(t)); break;
    case ForceMode::Acceleration: body_->applyTorque(inertia(t)); break;
    case ForceMode::Impulse: body_->applyTorqueImpulse(ToBt(t)); break;
    case ForceMode::VelocityChange: body_->applyTorqueImpulse(inertia(t)); break;
    }
    body_->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!body_ || isKinematic_) return;
    const glm::vec3 here = Position();
    const float distance = glm::length(here - position);
    if (radius > 0 && distance > radius) return;
    // Fall-off uses the distance to the real centre, not the lowered point. With force 100, radius
    // 10 and a body 4 away along x, the strength is 100 * 0.6 = 60; an upwardsModifier of 3 turns
    // the direction to (0.8, 0.6, 0), giving (48, 36, 0).
    const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    glm::vec3 from = position;
    from.y -= upwardsModifier;
    glm::vec3 dir = here - from;
    const float len = glm::length(dir);
    // A body right on the lowered point has no direction to be pushed in, so it goes straight up
    // instead of dividing by zero.
    dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
    AddForce(dir * (force * falloff), mode);
}

bool Rigidbody::IsSleeping() const { return body_ && !isKinematic_ && !body_->isActive(); }

void Rigidbody::WakeUp() {
    if (body_ && !isKinematic_) body_->activate(true);
}

} // namespace Tolvan::Platform
