/*
 * Runs the rigid body simulation on top of Bullet and keeps it in step with the object transforms.
 * Colliders become either children of a body's compound shape or standalone Bullet objects, and
 * user pointers lead from Bullet back to the components. Before a fixed step, placements changed
 * by code flow into Bullet; the step then simulates, corrects fast bodies, writes poses back and
 * turns contact manifolds into enter, stay and exit callbacks. The hasChanged flag of a transform
 * tells the two directions apart, so writes made here clear it. Between steps, interpolated bodies
 * show a blend that is undone before the next sync.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <limits>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/physics.h"
#include "platform/time.h"

namespace Tolvan::Platform {

using detail::ToBt;
using detail::ToGlm;

namespace {
// What a Bullet object's user pointer is.
constexpr int kKindBody = 1;
// The user index holds one of these kinds and decides which type the user pointer is cast to, so
// the two must be set together.
constexpr int kKindCollider = 2;

// Broadphase groups: which kinds of objects may meet at all.
constexpr int kGroupDynamic = 1;
constexpr int kGroupStatic = 2;
// Bullet pairs two objects only if each one's mask contains the other's group. A kinematic body
// (4) and static geometry, whose mask is 1 | 32 = 33, give 4 & 33 = 0 and never meet; a static
// trigger, with mask 1 | 4 | 32 = 37, does meet the body.
constexpr int kGroupKinematic = 4;
constexpr int kGroupStaticTrigger = 16;
constexpr int kGroupBodyTrigger = 32;
constexpr int kGroupAll = -1;

// Contacts closer than this count as touching (Bullet keeps points up to 0.02 apart).
constexpr float kContactOffset = 0.01f;
// Rays longer than this are cut (the floating origin keeps the world far smaller).
constexpr float kMaxRayLength = 1e5f;
// The broadphase trees are rebuilt after this many new colliders, this many steps after the last.
constexpr int kOptimizeAfterAdds = 16;
// Colliders last added at step 10 allow the rebuild at step 13 at the earliest, so a level that
// loads over several steps is not rebuilt again and again.
constexpr uint64_t kOptimizeSettleSteps = 3;
// The rebuild splits the trees top-down to groups of this many leaves and joins each group
// bottom-up. Bullet's default, 128, joins a whole set of up to 128 colliders bottom-up, at a cost
// growing with the cube of its size (2 ms for 125); small groups give trees as good for far less.
constexpr int kBottomUpLeaves = 8;
// Below this a relative placement of a body's collider counts as unchanged.
constexpr float kPlacementEpsilon = 1e-5f;

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

// The centre goes through the full transform, scale included, but the pose itself holds only
// position and rotation: scale is already built into the shape.
btTransform ColliderWorldPose(const Collider& c) {
    const Transform& t = c.gameObject().transform();
    return ToBt(t.TransformPoint(c.Center()), t.Rotation());
}

// A NaN in either scale compares false here, which RebuildCollider uses to force a new shape.
bool SameScale(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-6f))); }

// A quaternion and its negative describe the same rotation, so the absolute value of the dot
// product is compared with 1.
bool NearlyEqual(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > kPlacementEpsilon * kPlacementEpsilon) return false;
    const btQuaternion qa = a.getRotation(), qb = b.getRotation();
    return std::abs(std::abs(qa.dot(qb)) - 1.0f) < kPlacementEpsilon;
}
} // namespace

namespace detail {
// Applies the layer-pair collision matrix in the narrow phase and the solver, so that a change
// takes effect at once, even for pairs whose boxes already overlap.
class LayerDispatcher : public btCollisionDispatcher {
public:
    LayerDispatcher(btCollisionConfiguration* config, PhysicsWorld& world) : btCollisionDispatcher(config), world_(world) {}
    // The base class also turns down pairs in which both objects are inactive, which is why the
    // activation states chosen in AddStandalone and AddBulletBody matter for triggers.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        return btCollisionDispatcher::needsCollision(a, b) && world_.PairAllowed(a, b);
    }
    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override {
        return btCollisionDispatcher::needsResponse(a, b) && world_.PairAllowed(a, b);
    }

private:
    PhysicsWorld& world_;
};
} // namespace detail

// ---- life ----

PhysicsWorld::PhysicsWorld(World& world) : world_ref_(world), layers_(&world.Get<LayerCollisionMatrix>()) {
    // Bullet's world keeps plain pointers to the dispatcher, broadphase and solver, so they are
    // created before it. Adopt comes last because it adds objects to the finished world.
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<detail::LayerDispatcher>(config_.get(), *this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(ToBt(gravity_));
    // Only objects that move get new boxes: active bodies in the step, moved colliders here.
    world_->setForceUpdateAllAabbs(false);
    if (current_) Log::Warning("A second physics world replaces the first");
    current_ = this;
    world.AddSystem(this);
    Adopt(world);
}

// Constraints go first because they refer to the bodies, then bodies and colliders leave Bullet
// before their shapes are freed. The components are reset to their unsimulated state so that they
// can join another world, and velocities are kept for that. No exit callbacks are sent from here.
PhysicsWorld::~PhysicsWorld() {
    for (CharacterJoint* j : joints_) DropJoint(*j);
    joints_.clear();
    for (Rigidbody* b : bodies_) {
        if (b->body_) world_->removeRigidBody(b->body_.get());
        b->velocity_ = ToGlm(b->body_->getLinearVelocity());
        b->angularVelocity_ = ToGlm(b->body_->getAngularVelocity());
        b->body_.reset();
        b->compound_.reset();
        for (Collider* c : b->members_) {
            c->shape_.reset();
            c->attached_ = nullptr;
            c->inWorld_ = false;
        }
        b->members_.clear();
        b->slot_ = -1;
    }
    for (Collider* c : standalone_) {
        if (c->object_) world_->removeCollisionObject(c->object_.get());
        c->object_.reset();
        c->shape_.reset();
        c->attached_ = nullptr;
        c->inWorld_ = false;
        c->slot_ = -1;
    }
    bodies_.clear();
    standalone_.clear();
    // Destroyed explicitly while the dispatcher, broadphase and solver it points to still exist.
    world_.reset();
    if (current_ == this) current_ = nullptr;
}

// Stricter than Of: besides being current, the physics world must still be joined to the World it
// was created for.
PhysicsWorld* PhysicsWorld::Get() {
    if (current_ && current_->JoinedWorld() == &current_->world_ref_) return current_;
    return nullptr;
}

PhysicsWorld* PhysicsWorld::Of(const World& world) {
    return current_ && &current_->world_ref_ == &world ? current_ : nullptr;
}

// Picks up components that were enabled before this physics world existed. Inactive objects and
// disabled components are passed over. AddBody and AddCollider ignore what is already simulated,
// so meeting a component twice does no harm.
void PhysicsWorld::Adopt(World& world) {
    // Bodies first, so that colliders join them directly.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& scene : world.Scenes())
            for (auto& obj : scene->Objects()) {
                if (!obj->ActiveInHierarchy()) continue;
                for (auto& comp : obj->Components()) {
                    if (!comp->IsActiveAndEnabled() || comp->MarkedForDestroyComponent()) continue;
                    if (pass == 0) {
                        if (auto* b = dynamic_cast<Rigidbody*>(comp.get())) AddBody(*b);
                    } else if (auto* c = dynamic_cast<Collider*>(comp.get())) {
                        AddCollider(*c);
                    }
                }
            }
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    gravity_ = g;
    world_->setGravity(ToBt(g));
    // Bullet keeps a gravity value in each body, so the new one is applied body by body. Sleeping
    // bodies must be woken, or they would hang where they came to rest.
    for (Rigidbody* b : bodies_) {
        b->ApplyGravity();
        b->WakeUp();
    }
}

// ---- colliders ----

Rigidbody* PhysicsWorld::FindBodyFor(const Collider& c) const {
    // Walks from the collider's own object to the root and takes the nearest Rigidbody that is
    // simulated. One without a Bullet body is passed over, so the collider goes to the next body
    // further up.
    for (const Transform* t = &c.gameObject().transform(); t; t = t->Parent())
        if (auto* b = t->gameObject().GetComponent<Rigidbody>(); b && b->body_) return b;
    return nullptr;
}

// A solid convex collider under a body joins that body's compound. Triggers and non-convex shapes
// get a Bullet object of their own, but still remember the body in attached_, so that they follow
// it and do not collide with it.
void PhysicsWorld::AddCollider(Collider& c) {
    if (c.inWorld_ || c.MarkedForDestroyComponent()) return;
    c.inWorld_ = true;
    Rigidbody* b = FindBodyFor(c);
    if (b && !c.isTrigger_ && c.Convex()) {
        AttachToBody(c, *b);
    } else {
        c.attached_ = b;
        AddStandalone(c);
    }
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    if (!c.inWorld_) return;
    // Done while the pair entries can still be matched to this collider, so that whatever it was
    // touching gets an exit event.
    ForgetPairs(c);
    // This test must come before the one on attached_: a trigger under a body has both a slot and
    // an attached body, but is not in the body's member list.
    if (c.object_ || c.slot_ >= 0)
        RemoveStandalone(c);
    else if (c.attached_)
        DetachFromBody(c);
    c.shape_.reset();
    c.attached_ = nullptr;
    c.inWorld_ = false;
}

void PhysicsWorld::RebuildCollider(Collider& c) {
    if (!c.inWorld_) return;
    if (c.slot_ >= 0) {
        // Same object, new shape: contacts carry on.
        if (c.object_) world_->removeCollisionObject(c.object_.get());
        c.object_.reset();
        c.shape_.reset();
        // The last entry takes over the freed slot and learns its new index. Removal is then
        // constant time, but the order of the list is not stable. When the collider is itself the
        // last entry, it is briefly assigned to its own slot and then popped.
        const int slot = c.slot_;
        standalone_[slot] = standalone_.back();
        standalone_[slot]->slot_ = slot;
        standalone_.pop_back();
        c.slot_ = -1;
        AddStandalone(c);
    } else if (c.attached_) {
        // The compound still points at the old shape: it is replaced once the compound let go.
        c.shapeScale_ = glm::vec3(std::numeric_limits<float>::quiet_NaN());
        RebuildCompound(*c.attached_);
    }
}

void PhysicsWorld::AttachToBody(Collider& c, Rigidbody& b) {
    c.attached_ = &b;
    c.shapeScale_ = c.gameObject().transform().LossyScale();
    c.shape_ = c.BuildShape(c.shapeScale_);
    b.members_.push_back(&c);
    RebuildCompound(b);
}

// The compound is rebuilt while the collider's shape is still alive; RemoveCollider frees the
// shape only after this returns. The other way round, the compound would hold a pointer to a freed
// shape.
void PhysicsWorld::DetachFromBody(Collider& c) {
    Rigidbody& b = *c.attached_;
    auto& m = b.members_;
    m.erase(std::remove(m.begin(), m.end(), &c), m.end());
    RebuildCompound(b);
}

// The collider is listed even when it has no shape, and its slot marks it as standalone. The
// transform flag is cleared because the current placement is taken over here.
void PhysicsWorld::AddStandalone(Collider& c) {
    Transform& t = c.gameObject().transform();
    c.shapeScale_ = t.LossyScale();
    c.shape_ = c.BuildShape(c.shapeScale_);
    c.slot_ = static_cast<int32_t>(standalone_.size());
    standalone_.push_back(&c);
    t.hasChanged = false;
    ++addedSinceOptimize_;
    lastAddStep_ = stepIndex_;
    if (!c.shape_) return; // nothing to collide with (an empty mesh); kept listed for rebuilds
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.shape_.get());
    obj->setUserPointer(&c);
    obj->setUserIndex(kKindCollider);
    obj->setWorldTransform(ColliderWorldPose(c));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger keeps its contact points but takes no part in the solver, so overlaps can be
    // reported without pushing anything.
    obj->setCollisionFlags(flags);
    obj->setFriction(0.6f);
    // A trigger on a body can meet everything, static geometry included. A trigger without a body
    // skips static geometry and other static triggers, since neither of them moves by itself.
    int group, mask;
    if (c.isTrigger_ && c.attached_) {
        group = kGroupBodyTrigger;
        mask = kGroupAll;
    } else if (c.isTrigger_) {
        group = kGroupStaticTrigger;
        mask = kGroupDynamic | kGroupKinematic | kGroupBodyTrigger;
    } else {
        group = kGroupStatic;
        mask = kGroupDynamic | kGroupBodyTrigger;
    }
    world_->addCollisionObject(obj.get(), group, mask);
    // Colliders that ride on a body move every step; others sleep until they are moved.
    obj->forceActivationState(c.attached_ ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    c.object_ = std::move(obj);
}

void PhysicsWorld::RemoveStandalone(Collider& c) {
    if (c.object_) world_->removeCollisionObject(c.object_.get());
    c.object_.reset();
    if (c.slot_ >= 0) {
        const int slot = c.slot_;
        standalone_[slot] = standalone_.back();
        standalone_[slot]->slot_ = slot;
        standalone_.pop_back();
        c.slot_ = -1;
    }
}

// A change of scale needs a new shape, and the rebuild also takes the new placement. Otherwise
// only the pose and its bounding box are refreshed; the box must be updated by hand because the
// world does not update the boxes of inactive objects.
void PhysicsWorld::PlaceStandalone(Collider& c) {
    Transform& t = c.gameObject().transform();
    const glm::vec3 scale = t.LossyScale();
    t.hasChanged = false;
    if (!SameScale(scale, c.shapeScale_)) {
        RebuildCollider(c);
        return;
    }
    if (!c.object_) return;
    c.object_->setWorldTransform(ColliderWorldPose(c));
    world_->updateSingleAabb(c.object_.get());
}

// Finds the component behind a Bullet object. A standalone collider is the object itself, so the
// index, which may be a triangle number, is ignored. For a body, the index selects a child of its
// compound.
Collider* PhysicsWorld::ColliderOf(const btCollisionObject* o, int childIndex) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kKindCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kKindBody) return nullptr;
    auto* b = static_cast<Rigidbody*>(o->getUserPointer());
    if (!b->compound_) return nullptr;
    const int n = b->compound_->getNumChildShapes();
    // Bullet may give no usable child index. With a single child the answer is still clear; with
    // several, null is returned rather than a guess, and callers drop that contact or hit.
    if (childIndex < 0 || childIndex >= n) childIndex = n == 1 ? 0 : -1;
    if (childIndex < 0) return nullptr;
    return static_cast<Collider*>(b->compound_->getChildShape(childIndex)->getUserPointer());
}

// Called for contact generation, solver response, contact collection and the continuous sweep, so
// these agree on which pairs exist.
bool PhysicsWorld::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    auto info = [](const btCollisionObject* o, Rigidbody*& body) -> int {
        if (o->getUserIndex() == kKindBody) {
            body = static_cast<Rigidbody*>(o->getUserPointer());
            // A body is judged by the layer of its own object, even when the touching collider
            // sits on a child with another layer. Ray casts and overlaps look at the collider's
            // own layer instead.
            return body->gameObject().Layer();
        }
        if (o->getUserIndex() == kKindCollider) {
            auto* c = static_cast<Collider*>(o->getUserPointer());
            body = c->attached_;
            return c->gameObject().Layer();
        }
        body = nullptr;
        return 0;
    };
    Rigidbody* ba = nullptr;
    Rigidbody* bb = nullptr;
    const int la = info(a, ba);
    const int lb = info(b, bb);
    if (ba && ba == bb) return false; // a body never collides with its own colliders
    return !layers_->Ignored(la, lb);
}

// ---- bodies ----

void PhysicsWorld::AddBody(Rigidbody& b) {
    if (b.body_ || b.MarkedForDestroyComponent()) return;
    Transform& t = b.transform();
    // The compound starts empty and is filled by RebuildCompound. The body keeps a pointer to it,
    // so the compound has to outlive the body.
    b.compound_ = std::make_unique<btCompoundShape>(true, 1);
    btRigidBody::btRigidBodyConstructionInfo info(b.isKinematic_ ? 0.0f : b.mass_, nullptr, b.compound_.get(),
                                                  btVector3(0, 0, 0));
    b.body_ = std::make_unique<btRigidBody>(info);
    b.body_->setUserPointer(&b);
    b.body_->setUserIndex(kKindBody);
    const btTransform pose = ToBt(t.Position(), t.Rotation());
    b.body_->setWorldTransform(pose);
    b.body_->setInterpolationWorldTransform(pose);
    // Previous and current start out equal, so the first interpolated frames do not blend from an
    // old placement.
    b.currentPosition_ = b.previousPosition_ = t.Position();
    b.currentRotation_ = b.previousRotation_ = t.Rotation();
    b.interpolated_ = false;
    b.slot_ = static_cast<int32_t>(bodies_.size());
    bodies_.push_back(&b);
    bodiesUnsorted_ = true;
    t.hasChanged = false;

    // Colliders already simulated on this object and below, that now belong to this body.
    std::vector<Collider*> found;
    // A collider may already be static geometry or belong to a body further up. Only those whose
    // nearest simulated body is now this one are moved; colliders below another body stay with
    // that one. This works because body_ is already set and FindBodyFor can see it.
    b.gameObject().GetComponentsInChildren(found);
    for (Collider* c : found)
        if (c->inWorld_ && c->attached_ != &b && FindBodyFor(*c) == &b) {
            RemoveCollider(*c);
            AddCollider(*c);
        }
    RebuildCompound(b);
    // Added only after the compound is filled, so that mass properties and the bounding box come
    // from the real shape. The stored velocities follow, which lets a body carry on after it was
    // disabled and enabled again.
    AddBulletBody(b);
    b.body_->setLinearVelocity(ToBt(b.velocity_));
    b.body_->setAngularVelocity(ToBt(b.angularVelocity_));
}

void PhysicsWorld::RemoveBody(Rigidbody& b) {
    if (!b.body_) return;
    // Saved before the Bullet body is freed, for AddBody to restore.
    b.velocity_ = ToGlm(b.body_->getLinearVelocity());
    b.angularVelocity_ = ToGlm(b.body_->getAngularVelocity());
    for (Collider* c : b.members_) ForgetPairs(*c);
    RemoveBulletBody(b);
    b.body_.reset();
    b.compound_.reset();
    // The list is moved out so that AddCollider below can work on clean state. By then body_ is
    // null, so FindBodyFor no longer returns this body.
    std::vector<Collider*> members = std::move(b.members_);
    b.members_.clear();
    for (Collider* c : members) {
        c->shape_.reset();
        c->attached_ = nullptr;
        c->inWorld_ = false;
    }
    if (b.slot_ >= 0) {
        const int slot = b.slot_;
        bodies_[slot] = bodies_.back();
        bodies_[slot]->slot_ = slot;
        bodies_.pop_back();
        b.slot_ = -1;
        bodiesUnsorted_ = true;
    }
    // Colliders that rode on the body, and former members still live, go to the next body up or
    // become static geometry.
    std::vector<Collider*> riders;
    // Collected first, because RemoveCollider and AddCollider reorder standalone_ and would
    // disturb a loop over it.
    for (Collider* c : standalone_)
        if (c->attached_ == &b) riders.push_back(c);
    for (Collider* c : riders) {
        RemoveCollider(*c);
        if (c->IsActiveAndEnabled()) AddCollider(*c);
    }
    for (Collider* c : members)
        if (c->IsActiveAndEnabled() && !c->MarkedForDestroyComponent()) AddCollider(*c);
}

// Flags and mass are set before the body enters the world, because Bullet treats static, kinematic
// and dynamic bodies differently when they are added. Gravity is applied after, since adding a
// dynamic body overwrites its gravity with that of the world.
void PhysicsWorld::AddBulletBody(Rigidbody& b) {
    btRigidBody& body = *b.body_;
    int group, mask;
    if (b.isKinematic_) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        group = kGroupKinematic;
        mask = kGroupAll & ~(kGroupStatic | kGroupKinematic);
    } else {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        group = kGroupDynamic;
        mask = kGroupAll;
    }
    b.ApplyMassProperties();
    world_->addRigidBody(&body, group, mask);
    // A kinematic body never sleeps, so that Bullet looks at its placement in each step and
    // derives a velocity from it.
    body.forceActivationState(b.isKinematic_ ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body.setDeactivationTime(0);
    b.ApplyConstraints();
    b.ApplyDamping();
    b.ApplyGravity();
}

void PhysicsWorld::RemoveBulletBody(Rigidbody& b) {
    // A joint never outlives the Bullet body it holds.
    DropJointsOf(b);
    if (b.body_ && b.body_->isInWorld()) world_->removeRigidBody(b.body_.get());
}

// ---- joints ----

void PhysicsWorld::AddJoint(CharacterJoint& j) {
    // Only lists the joint, and adding it twice has no effect. SyncJoints creates the constraint
    // once both bodies are simulated.
    if (std::find(joints_.begin(), joints_.end(), &j) == joints_.end()) joints_.push_back(&j);
}

void PhysicsWorld::RemoveJoint(CharacterJoint& j) {
    DropJoint(j);
    joints_.erase(std::remove(joints_.begin(), joints_.end(), &j), joints_.end());
}

// The constraint leaves the world before it is freed. The joint stays in joints_, so SyncJoints
// can create a new constraint later.
void PhysicsWorld::DropJoint(CharacterJoint& j) {
    if (!j.constraint_) return;
    world_->removeConstraint(j.constraint_.get());
    j.constraint_.reset();
    j.boundA_ = j.boundB_ = nullptr;
}

void PhysicsWorld::DropJointsOf(const Rigidbody& b) {
    if (!b.body_) return;
    for (CharacterJoint* j : joints_)
        if (j->boundA_ == b.body_.get() || j->boundB_ == b.body_.get()) DropJoint(*j);
}

// Compares each joint with the Bullet bodies its constraint was made for. The constraint is
// dropped when a body is gone, replaced or changed, or when both are kinematic and there is
// nothing to solve. Axis and limits are read here only when a constraint is created.
void PhysicsWorld::SyncJoints() {
    for (CharacterJoint* j : joints_) {
        Rigidbody* a = j->gameObject().GetComponent<Rigidbody>();
        Rigidbody* b = j->connectedBody;
        const bool simulated = a && b && a != b && a->body_ && b->body_ && a->body_->isInWorld() && b->body_->isInWorld();
        const bool moving = simulated && (!a->isKinematic_ || !b->isKinematic_);
        if (j->constraint_ && (!moving || j->boundA_ != a->body_.get() || j->boundB_ != b->body_.get())) DropJoint(*j);
        if (!moving || j->constraint_) continue;
        // The pivot at the own body's origin, the axis along its local axis; the connected body's
        // frame is the same place as it lies now.
        const glm::vec3 axis = glm::length(j->axis) > 1e-6f ? glm::normalize(j->axis) : glm::vec3(0, 1, 0);
        // Bullet's cone-twist joint twists about its frame's x axis.
        const btQuaternion turn = shortestArcQuat(btVector3(1, 0, 0), ToBt(axis));
        const btTransform frameA(turn, btVector3(0, 0, 0));
        // Pose of A seen from B, followed by A's frame. Both frames then coincide in the world at
        // this moment, so the joint starts without an error that the solver would correct with a
        // jerk.
        const btTransform frameB = b->body_->getWorldTransform().inverse() * a->body_->getWorldTransform() * frameA;
        auto* joint = new btConeTwistConstraint(*a->body_, *b->body_, frameA, frameB);
        // The limits are given in degrees as half angles. A swingLimit of 200 is cut to 179 and a
        // negative one becomes 0.
        const float swing = glm::radians(std::clamp(j->swingLimit, 0.0f, 179.0f));
        joint->setLimit(swing, swing, glm::radians(std::clamp(j->twistLimit, 0.0f, 179.0f)));
        j->constraint_.reset(joint);
        world_->addConstraint(joint, true); // the two bones do not collide with each other
        j->boundA_ = a->body_.get();
        j->boundB_ = b->body_.get();
    }
}

void PhysicsWorld::RebuildBody(Rigidbody& b) {
    if (!b.body_) return;
    // Taking the body out and adding it again is what gives it new broadphase groups and flags.
    // Its joints are dropped on the way and come back in the next SyncJoints, with the placement
    // of that moment.
    RemoveBulletBody(b);
    AddBulletBody(b);
}

// Empties the compound and adds the members again, in list order. Members without a shape get no
// child, and SyncBody counts children by the same rule.
void PhysicsWorld::RebuildCompound(Rigidbody& b) {
    if (!b.compound_) return;
    btCompoundShape& compound = *b.compound_;
    while (compound.getNumChildShapes() > 0) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    const Transform& bt = b.transform();
    const btTransform inv = ToBt(bt.Position(), bt.Rotation()).inverse();
    for (Collider* c : b.members_) {
        Transform& ct = c->gameObject().transform();
        const glm::vec3 scale = ct.LossyScale();
        // The old shape is freed by this assignment, which is allowed only because the compound
        // was emptied above.
        if (!c->shape_ || !SameScale(scale, c->shapeScale_)) {
            c->shapeScale_ = scale;
            c->shape_ = c->BuildShape(scale);
        }
        // The body's own transform keeps its flag, because SyncBody still needs it to notice a
        // move of the body itself.
        if (&ct != &bt) ct.hasChanged = false;
        if (!c->shape_) continue;
        c->shape_->setUserPointer(c);
        // Child placements are relative to the body, hence the inverse body pose in front. A child
        // one unit right of a body at x = 5 lies at x = 6 in the world and at x = 1 in the
        // compound.
        compound.addChildShape(inv * ColliderWorldPose(*c), c->shape_.get());
    }
    b.shapeDirty_ = false;
    if (!b.body_) return;
    b.ApplyMassProperties();
    // Fast bodies sweep a sphere between steps so that they do not pass through thin obstacles.
    if (compound.getNumChildShapes() > 0) {
        btVector3 lo, hi;
        compound.getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 size = hi - lo;
        // For a body measuring 0.2 by 1 by 1 the smallest side is 0.2: sweeping starts when it
        // moves more than 0.1 in one step, with a sphere of radius 0.04. The floor of 0.01 keeps
        // flat shapes from getting a threshold of 0, which turns sweeping off.
        const float smallest = std::max(0.01f, std::min({size.x(), size.y(), size.z()}));
        b.body_->setCcdMotionThreshold(smallest * 0.5f);
        b.body_->setCcdSweptSphereRadius(smallest * 0.2f);
    } else {
        b.body_->setCcdMotionThreshold(0);
    }
    if (b.body_->isInWorld()) world_->updateSingleAabb(b.body_.get());
}

void PhysicsWorld::TeleportBody(Rigidbody& b, const glm::vec3& p, const glm::quat& r) {
    if (!b.body_) return;
    const btTransform pose = ToBt(p, r);
    b.body_->setWorldTransform(pose);
    b.body_->setInterpolationWorldTransform(pose);
    // The blend shown between steps moves along with the body, so an interpolated body jumps by
    // exactly the teleport (the floating origin relies on this).
    const glm::quat nr = glm::normalize(r);
    // With previous at 1 and current at 2, a teleport to 12 moves previous to 11, so the blend
    // keeps its distance of 1. The rotation below is carried over in the same way, by the turn
    // from the old current to the new one.
    b.previousPosition_ += p - b.currentPosition_;
    b.previousRotation_ = glm::normalize(nr * glm::inverse(b.currentRotation_) * b.previousRotation_);
    b.currentPosition_ = p;
    b.currentRotation_ = nr;
    b.interpolated_ = false;
    Transform& t = b.transform();
    t.SetPositionAndRotation(p, r);
    // Without this, the next SyncBody would take the write for a move by code and set previous
    // equal to current, losing the blend.
    t.hasChanged = false;
    if (b.body_->isInWorld()) world_->updateSingleAabb(b.body_.get());
    if (!b.isKinematic_) b.body_->activate(true);
}

// Brings one body up to date before a step: first a placement set by code, then moved child
// colliders, then the shape, and last a requested move, which therefore starts from the synced
// pose. The body must have its Bullet body.
void PhysicsWorld::SyncBody(Rigidbody& b) {
    btRigidBody& body = *b.body_;
    Transform& t = b.transform();
    if (t.hasChanged) {
        // Moved by code (a tween, re-parenting, the floating origin): the body jumps there.
        const btTransform pose = ToBt(t.Position(), t.Rotation());
        // Setting the interpolation pose as well keeps Bullet from reading the jump as motion and
        // giving a kinematic body a huge velocity.
        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        b.currentPosition_ = b.previousPosition_ = t.Position();
        b.currentRotation_ = b.previousRotation_ = t.Rotation();
        if (!b.isKinematic_) body.activate(true);
        world_->updateSingleAabb(&body);
        for (Collider* c : b.members_)
            if (&c->gameObject().transform() == &t && !SameScale(t.LossyScale(), c->shapeScale_)) b.shapeDirty_ = true;
        t.hasChanged = false;
    } else if (b.interpolated_) {
        // Physics code sees the stepped placement, not the blend shown between steps.
        t.SetPositionAndRotation(b.currentPosition_, b.currentRotation_);
        t.hasChanged = false;
    }
    b.interpolated_ = false;
    if (!b.shapeDirty_ && b.compound_) {
        // Colliders on child objects may have moved relative to the body.
        const btTransform inv = ToBt(t.Position(), t.Rotation()).inverse();
        // Index into the compound, which has children only for members with a shape. If the second
        // of three members has none, the third member is child 1.
        int child = 0;
        for (Collider* c : b.members_) {
            Transform& ct = c->gameObject().transform();
            const bool hasShape = c->shape_ != nullptr;
            if (&ct != &t && ct.hasChanged) {
                ct.hasChanged = false;
                if (!SameScale(ct.LossyScale(), c->shapeScale_)) {
                    b.shapeDirty_ = true;
                    // The rest need no check: the rebuild below places all the members anew.
                    break;
                }
                if (hasShape) {
                    const btTransform rel = inv * ColliderWorldPose(*c);
                    // A child can be flagged merely because its parent moved. Its relative
                    // placement is then unchanged, and the update of the compound is spared.
                    if (!NearlyEqual(rel, b.compound_->getChildTransform(child)))
                        b.compound_->updateChildTransform(child, rel, true);
                }
            }
            if (hasShape) ++child;
        }
    }
    if (b.shapeDirty_) RebuildCompound(b);
    if (b.hasMovePosition_ || b.hasMoveRotation_) {
        const btTransform cur = body.getWorldTransform();
        // The part that was not requested keeps its current value, so a position move leaves the
        // rotation alone and the other way round.
        const btVector3 p = b.hasMovePosition_ ? ToBt(b.movePosition_) : cur.getOrigin();
        const btQuaternion r = b.hasMoveRotation_ ? ToBt(glm::normalize(b.moveRotation_)) : cur.getRotation();
        b.hasMovePosition_ = b.hasMoveRotation_ = false;
        if (b.isKinematic_) {
            // Only the target placement: the step derives the body's velocity from the move, and
            // the transform follows after the step.
            body.setWorldTransform(btTransform(r, p));
            b.kinematicMoved_ = true;
        } else {
            TeleportBody(b, ToGlm(p), ToGlm(r));
        }
    }
}

// Orders bodies by their depth in the hierarchy. The stable sort keeps the order among bodies of
// equal depth, and the slots must be renumbered because RemoveBody relies on them.
void PhysicsWorld::SortBodies() {
    for (Rigidbody* b : bodies_) b->depth_ = Depth(b->transform());
    std::stable_sort(bodies_.begin(), bodies_.end(), [](const Rigidbody* x, const Rigidbody* y) { return x->depth_ < y->depth_; });
    for (size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->slot_ = static_cast<int32_t>(i);
    bodiesUnsorted_ = false;
}

// ---- the step ----

void PhysicsWorld::BeginFrame() { sinceStep_ += world_ref_.Get<Time>().DeltaTime(); }

void PhysicsWorld::SyncTransforms() {
    for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
    // Colliders riding on a body are placed each time, whatever their flag says; the others only
    // after their transform changed.
    for (size_t i = 0; i < standalone_.size(); ++i) {
        Collider& c = *standalone_[i];
        if (c.attached_ || c.gameObject().transform().hasChanged) PlaceStandalone(c);
    }
}

void PhysicsWorld::BeforeFixedStep() { SyncTransforms(); }

void PhysicsWorld::FixedStep() {
    const float dt = world_ref_.Get<Time>().FixedDeltaTime();
    // Raised before contacts are collected: a pair whose seenStep equals this number touched in
    // this step, and one with an older number has parted.
    ++stepIndex_;
    SyncJoints();
    // The starting point of the sweep has to be taken after transforms were synced and before
    // Bullet moves the body.
    for (Rigidbody* b : bodies_)
        if (b->collisionDetection_ == CollisionDetectionMode::Continuous && b->body_)
            b->sweepFrom_ = ToGlm(b->body_->getWorldTransform() * ToBt(b->sweptSphereCenter_));
    // With zero sub-steps Bullet advances exactly once by dt, instead of running its own time
    // accumulator.
    world_->stepSimulation(dt, 0);
    // Comes before WriteBack, so that the transforms receive the corrected poses.
    SweepContinuousBodies();
    // Boxes added one by one make unbalanced trees that slow every ray; once a batch of new
    // colliders has settled into the broadphase's fixed set, rebuild the trees.
    if (addedSinceOptimize_ >= kOptimizeAfterAdds && stepIndex_ - lastAddStep_ >= kOptimizeSettleSteps) {
        for (btDbvt& set : static_cast<btDbvtBroadphase*>(broadphase_.get())->m_sets) set.optimizeTopDown(kBottomUpLeaves);
        addedSinceOptimize_ = 0;
    }
    // Time that has passed since the simulated moment. If 0.032 s have gathered and the step is
    // 0.02 s, 0.012 s remain for AfterUpdate to blend with.
    sinceStep_ = std::clamp(sinceStep_ - dt, 0.0, static_cast<double>(dt));
    WriteBack();
    CollectContacts();
    DeliverEvents();
}

namespace {

// The first surface in the way of a swept sphere that the sphere moves into. Only what does not move
// (static colliders, kinematic bodies) counts, never triggers, the body's own colliders or layers
// that do not collide with it; surfaces the sphere moves along or away from, the ground and what it
// already overlaps are passed.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    static constexpr float kGroundNormalY = 0.7f; // surfaces facing up more steeply than 45 degrees
    SweepCallback(const PhysicsWorld& world, const btCollisionObject* me, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), world_(world), me_(me), motion_(to - from) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == me_ || !other->isStaticOrKinematicObject()) return false;
        if (other->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return world_.PairAllowed(me_, other);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Bullet reports some normals in the frame of the object that was hit; those are turned
        // into world space before they are compared with the motion.
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Returning 1 without calling the base class leaves the closest hit untouched, so surfaces
        // further along can still be found.
        if (n.dot(motion_) >= 0) return 1;
        // Ground under the body is left to the contacts of the step: sweeping against it would hold
        // a body that has sunk a little into it on every step.
        if (n.y() > kGroundNormalY * n.length()) return 1;
        // What the sphere already overlaps at the start is no surface it is about to run into.
        if (r.m_hitFraction <= 0) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

private:
    const PhysicsWorld& world_;
    const btCollisionObject* me_;
    btVector3 motion_;
};

} // namespace

// After the step, repeats each continuous body's motion as the sweep of one sphere from where it
// was to where it ended. If something was in the way, the body is put back in front of it and the
// rest of the motion slides along the surface. Kinematic and sleeping bodies are left out.
void PhysicsWorld::SweepContinuousBodies() {
    constexpr int kSlides = 3;          // a corner can stop the slide along the first surface
    constexpr float kSkin = 0.002f;     // kept between the sphere and what it met
    for (Rigidbody* b : bodies_) {
        if (b->collisionDetection_ != CollisionDetectionMode::Continuous || b->isKinematic_ || !b->body_) continue;
        btRigidBody& body = *b->body_;
        if (!body.isActive()) continue;
        btTransform pose = body.getWorldTransform();
        const btVector3 start = ToBt(b->sweepFrom_);
        const btVector3 end = pose * ToBt(b->sweptSphereCenter_);
        btVector3 at = start, remaining = end - start;
        btVector3 velocity = body.getLinearVelocity();
        bool stopped = false;
        btSphereShape sphere(b->sweptSphereRadius_);
        // Ends early when nothing is left to travel. Motion that remains after the last slide is
        // dropped, so the body stays short of the obstacle.
        for (int i = 0; i < kSlides && remaining.length2() > 1e-10f; ++i) {
            const btVector3 to = at + remaining;
            SweepCallback hit(*this, &body, at, to);
            world_->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), at),
                                    btTransform(btQuaternion::getIdentity(), to), hit);
            if (!hit.hasHit()) {
                at = to;
                remaining.setZero();
                break;
            }
            stopped = true;
            const btVector3 n = hit.m_hitNormalWorld.normalized();
            // Stops slightly before the surface, since a sphere resting exactly on it would begin
            // the next sweep in contact. The maximum keeps the skin from pushing the sphere
            // backwards.
            const float reach = std::max(0.0f, hit.m_closestHitFraction * remaining.length() - kSkin);
            at += remaining.normalized() * reach;
            btVector3 rest = remaining * (1.0f - hit.m_closestHitFraction);
            // Removes the part going into the surface. With remaining (0.4, 0, 0.2), a hit at
            // fraction 0.5 and normal (-1, 0, 0), rest is (0.2, 0, 0.1) and (0, 0, 0.1) is left to
            // slide.
            remaining = rest - n * rest.dot(n);
            const float into = velocity.dot(n);
            // Only speed towards the surface is taken away; a body that the solver already sent
            // back from it keeps its bounce.
            if (into < 0) velocity -= n * into;
        }
        if (!stopped) continue;
        // The sphere's centre is fixed in the body, and the rotation does not change here, so the
        // body's origin moves by the same amount as the centre.
        pose.setOrigin(pose.getOrigin() + at - end);
        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        body.setLinearVelocity(velocity);
        world_->updateSingleAabb(&body);
    }
}

// Copies the simulated poses to the transforms. A moved kinematic body gets its target; a dynamic
// one shifts its current pose to previous, which gives AfterUpdate the two ends of its blend.
void PhysicsWorld::WriteBack() {
    if (bodiesUnsorted_) SortBodies();
    // Parents before children, so that a child's own placement is written last.
    for (Rigidbody* b : bodies_) {
        if (b->kinematicMoved_) {
            const btTransform& pose = b->body_->getWorldTransform();
            b->transform().SetPositionAndRotation(ToGlm(pose.getOrigin()), glm::normalize(ToGlm(pose.getRotation())));
            b->transform().hasChanged = false;
            b->kinematicMoved_ = false;
            continue;
        }
        if (b->isKinematic_ || !b->body_->isActive()) continue;
        const btTransform& pose = b->body_->getWorldTransform();
        b->previousPosition_ = b->currentPosition_;
        b->previousRotation_ = b->currentRotation_;
        b->currentPosition_ = ToGlm(pose.getOrigin());
        b->currentRotation_ = glm::normalize(ToGlm(pose.getRotation()));
        b->transform().SetPositionAndRotation(b->currentPosition_, b->currentRotation_);
    }
    // A second pass, after all the writes, because writing one transform can flag others below it.
    // A flag left standing would make the next SyncBody treat the result of the simulation as a
    // move by code.
    for (Rigidbody* b : bodies_)
        if (!b->isKinematic_ && b->body_->isActive()) b->transform().hasChanged = false;
}

void PhysicsWorld::AfterUpdate() {
    const float fixed = world_ref_.Get<Time>().FixedDeltaTime();
    if (fixed <= 0) return;
    // With a step of 0.02 s and 0.012 s gathered, alpha is 0.6, so the object is shown 60 percent
    // of the way from the previous to the current pose. What is shown therefore lags the
    // simulation by up to one step.
    const float alpha = static_cast<float>(std::clamp(sinceStep_ / fixed, 0.0, 1.0));
    for (Rigidbody* b : bodies_) {
        if (b->interpolation_ != RigidbodyInterpolation::Interpolate || b->isKinematic_) continue;
        Transform& t = b->transform();
        if (t.hasChanged) continue; // moved by code since the step: that placement wins
        t.SetPositionAndRotation(glm::mix(b->previousPosition_, b->currentPosition_, alpha),
                                 glm::slerp(b->previousRotation_, b->currentRotation_, alpha));
        t.hasChanged = false;
        // Tells SyncBody to put the stepped pose back before the next step.
        b->interpolated_ = true;
    }
}

// ---- contacts ----

void PhysicsWorld::CollectContacts() {
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // Bullet may still hold a manifold for a pair that is no longer allowed. Skipping it lets
        // the pair go unseen, and DeliverEvents then reports the exit.
        if (!PairAllowed(o0, o1)) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool trigger = c0->isTrigger_ || c1->isTrigger_;
            // A gap of 0.005 counts as touching between solid colliders, but not for a trigger,
            // which needs a real overlap.
            if (pt.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
            // Ordering the two pointers gives a pair the same key whichever way round Bullet lists
            // it.
            const PairKey key = c0 < c1 ? PairKey{c0, c1} : PairKey{c1, c0};
            // The map stores an index into pairList_, because the vector may move its elements as
            // it grows. The index is that of the entry appended just below.
            auto [it, added] = pairIndex_.try_emplace(key, static_cast<uint32_t>(pairList_.size()));
            if (added) {
                pairList_.emplace_back();
                PairState& s = pairList_.back();
                s.a = const_cast<Collider*>(key.a);
                s.b = const_cast<Collider*>(key.b);
            }
            PairState& s = pairList_[it->second];
            // The first point of this pair in this step clears the points of the last one. Further
            // points, also from other manifolds, are then added to the same lists.
            if (s.seenStep != stepIndex_) {
                s.seenStep = stepIndex_;
                s.trigger = trigger;
                s.pointsA.clear();
                s.pointsB.clear();
            }
            // Bullet's normal points from object 1 toward object 0.
            const glm::vec3 n = ToGlm(pt.m_normalWorldOnB);
            const glm::vec3 p = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
            const float d = pt.getDistance();
            // The points are stored once for each receiver, with the normal turned round for the
            // second, so that it always points toward the collider that gets the callback.
            const bool zeroIsA = s.a == c0;
            s.pointsA.push_back({p, zeroIsA ? n : -n, d, s.a, s.b});
            s.pointsB.push_back({p, zeroIsA ? -n : n, d, s.b, s.a});
        }
    }
}

// Takes a collider out of the pair list when it leaves the simulation. The other side's exit waits
// in pendingExits_ for the next delivery; the leaving collider itself is sent none.
void PhysicsWorld::ForgetPairs(const Collider& c) {
    // Runs backwards, so the last entry that fills a gap has already been checked. Its index in
    // the map must be corrected after the move.
    for (size_t i = pairList_.size(); i-- > 0;) {
        PairState& s = pairList_[i];
        if (s.a != &c && s.b != &c) continue;
        if (s.touching) {
            Collider* other = s.a == &c ? s.b : s.a;
            pendingExits_.push_back({s.trigger ? EventKind::TriggerExit : EventKind::Exit, other, const_cast<Collider*>(&c),
                                     other->LifeToken(), c.LifeToken(), glm::vec3(0), 0, 0});
        }
        pairIndex_.erase(PairKey{s.a, s.b});
        if (i != pairList_.size() - 1) {
            pairList_[i] = std::move(pairList_.back());
            pairIndex_[PairKey{pairList_[i].a, pairList_[i].b}] = static_cast<uint32_t>(i);
        }
        pairList_.pop_back();
    }
}

// Works out all events first and calls components afterwards, because a callback can remove
// colliders and so change pairList_. Life tokens are stored with each event, to notice colliders
// destroyed before their turn.
void PhysicsWorld::DeliverEvents() {
    events_.clear();
    eventPoints_.clear();
    // The linear velocity of the body after the step; spin is not included, and a collider without
    // a body counts as standing still.
    auto velocityOf = [](const Collider* c) {
        return c->attached_ && c->attached_->body_ ? ToGlm(c->attached_->body_->getLinearVelocity()) : glm::vec3(0);
    };
    // The index does not advance after a removal, because the last entry has moved into this place
    // and still needs its turn.
    for (size_t i = 0; i < pairList_.size();) {
        PairState& s = pairList_[i];
        if (s.seenStep == stepIndex_) {
            EventKind kind;
            if (s.trigger)
                kind = EventKind::TriggerEnter;
            else
                kind = s.touching ? EventKind::Stay : EventKind::Enter;
            const bool send = !(s.trigger && s.touching); // triggers report entering only once
            s.touching = true;
            if (send) {
                const glm::vec3 va = velocityOf(s.a), vb = velocityOf(s.b);
                const auto first = static_cast<uint32_t>(eventPoints_.size());
                eventPoints_.insert(eventPoints_.end(), s.pointsA.begin(), s.pointsA.end());
                events_.push_back({kind, s.a, s.b, s.a->LifeToken(), s.b->LifeToken(), va - vb, first,
                                   static_cast<uint32_t>(s.pointsA.size())});
                const auto second = static_cast<uint32_t>(eventPoints_.size());
                eventPoints_.insert(eventPoints_.end(), s.pointsB.begin(), s.pointsB.end());
                events_.push_back({kind, s.b, s.a, s.b->LifeToken(), s.a->LifeToken(), vb - va, second,
                                   static_cast<uint32_t>(s.pointsB.size())});
            }
            ++i;
            continue;
        }
        if (s.touching) {
            const EventKind kind = s.trigger ? EventKind::TriggerExit : EventKind::Exit;
            events_.push_back({kind, s.a, s.b, s.a->LifeToken(), s.b->LifeToken(), glm::vec3(0), 0, 0});
            events_.push_back({kind, s.b, s.a, s.b->LifeToken(), s.a->LifeToken(), glm::vec3(0), 0, 0});
        }
        pairIndex_.erase(PairKey{s.a, s.b});
        if (i != pairList_.size() - 1) {
            pairList_[i] = std::move(pairList_.back());
            pairIndex_[PairKey{pairList_[i].a, pairList_[i].b}] = static_cast<uint32_t>(i);
        }
        pairList_.pop_back();
    }
    // Moved into a local list because callbacks may add new exits while these are delivered. Those
    // wait for the next step.
    std::vector<Event> exits = std::move(pendingExits_);
    pendingExits_.clear();
    for (const Event& e : exits) Deliver(e);
    for (size_t i = 0; i < events_.size(); ++i) Deliver(events_[i]);
}

void PhysicsWorld::Deliver(const Event& e) {
    // Nothing is sent to or about a collider that no longer exists.
    if (!Alive(e.selfLife) || !Alive(e.otherLife)) return;
    // Exits are let through for colliders that have left the simulation, since leaving is often
    // the reason for the exit.
    const bool exit = e.kind == EventKind::Exit || e.kind == EventKind::TriggerExit;
    // A collider taken out by an earlier callback of this step gets no more enters and stays.
    if (!exit && (!e.self->inWorld_ || !e.other->inWorld_)) return;
    if (!e.self->gameObject().ActiveInHierarchy()) return;

    Collision col;
    col.collider = e.other;
    col.rigidbody = e.other->attached_;
    col.gameObject = &e.other->gameObject();
    col.transform = &e.other->gameObject().transform();
    col.relativeVelocity = e.relativeVelocity;
    if (e.pointCount) col.contacts = std::span<const ContactPoint>(eventPoints_.data() + e.firstPoint, e.pointCount);

    auto sendTo = [&](GameObject& go) {
        const auto life = go.LifeToken();
        const auto& comps = go.Components();
        // Goes by index and reads the size anew each time, because a callback may add components
        // and make the vector move its storage.
        for (size_t i = 0; i < comps.size(); ++i) {
            if (!Alive(life) || !Alive(e.otherLife)) return;
            Component* c = comps[i].get();
            if (c->MarkedForDestroyComponent() || !c->IsActiveAndEnabled()) continue;
            switch (e.kind) {
            case EventKind::Enter: c->OnCollisionEnter(col); break;
            case EventKind::Stay: c->OnCollisionStay(col); break;
            case EventKind::Exit: c->OnCollisionExit(col); break;
            case EventKind::TriggerEnter: c->OnTriggerEnter(*e.other); break;
            case EventKind::TriggerExit: c->OnTriggerExit(*e.other); break;
            }
        }
    };
    GameObject& own = e.self->gameObject();
    Rigidbody* body = e.self->attached_;
    GameObject* bodyObject = body ? &body->gameObject() : nullptr;
    sendTo(own);
    // The body's object hears about the contacts of its colliders on child objects.
    if (bodyObject && bodyObject != &own && Alive(e.selfLife)) sendTo(*bodyObject);
}

// Clears the points of touching pairs on these layers in either order. Once the dispatcher turns a
// pair down, its manifold is no longer refreshed, and old points would otherwise linger.
void PhysicsWorld::OnLayerCollisionChanged(int a, int b) {
    auto layerOf = [](const btCollisionObject* o) {
        if (o->getUserIndex() == kKindBody) return static_cast<Rigidbody*>(o->getUserPointer())->gameObject().Layer();
        if (o->getUserIndex() == kKindCollider) return static_cast<Collider*>(o->getUserPointer())->gameObject().Layer();
        return -1;
    };
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int l0 = layerOf(m->getBody0()), l1 = layerOf(m->getBody1());
        if ((l0 == a && l1 == b) || (l0 == b && l1 == a)) m->clearManifold();
    }
}

void PhysicsWorld::OnComponentDestroyed(Component& c) {
    if (auto* col = dynamic_cast<Collider*>(&c)) {
        RemoveCollider(*col);
    } else if (auto* b = dynamic_cast<Rigidbody*>(&c)) {
        // This drops the constraints held by the body. Clearing connectedBody afterwards keeps
        // SyncJoints from following a pointer to a destroyed component.
        RemoveBody(*b);
        for (CharacterJoint* j : joints_)
            if (j->connectedBody == b) j->connectedBody = nullptr;
    } else if (auto* j = dynamic_cast<CharacterJoint*>(&c)) {
        RemoveJoint(*j);
    }
}

// ---- queries ----

namespace {
struct RayCallback : btCollisionWorld::RayResultCallback {
    const PhysicsWorld& world;
    Collider* (PhysicsWorld::*resolve)(const btCollisionObject*, int) const;
    glm::vec3 origin;
    LayerMask mask;
    bool triggers;
    Collider* collider = nullptr;
    btVector3 normal{0, 1, 0};

    RayCallback(const PhysicsWorld& w, Collider* (PhysicsWorld::*r)(const btCollisionObject*, int) const, glm::vec3 o,
                LayerMask m, bool t)
        : world(w), resolve(r), origin(o), mask(m), triggers(t) {}

    // Replaces Bullet's own group and mask test, so broadphase groups play no part in ray casts.
    // Layers are checked later, once the collider is known.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return triggers || obj->hasContactResponse();
    }
    // Rejected hits return the closest fraction unchanged, so the ray goes on to what lies behind
    // them. Only an accepted hit shortens it.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = (world.*resolve)(r.m_collisionObject, child);
        if (!c || !(Layers::Bit(c->gameObject().Layer()) & mask)) return m_closestHitFraction;
        if (c->IsTrigger() && !triggers) return m_closestHitFraction;
        if (c->ContainsPoint(origin)) return m_closestHitFraction; // a ray from inside does not hit
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// The face normal of a box at a point on its surface: exact, where the ray cast's is approximate.
glm::vec3 BoxFaceNormal(const BoxCollider& box, const glm::vec3& point) {
    // Brings the point into the box's frame and divides by the half extents; the face is on the
    // axis where the result is largest. With half extents (2, 1, 1) and local point (1.9, 1, 0)
    // the ratios are 0.95, 1 and 0, so the normal is +y, although x is the longer distance.
    const Transform& t = box.gameObject().transform();
    const glm::quat rot = t.Rotation();
    // The lower limit avoids a division by zero for a box that is flat along one axis.
    const glm::vec3 half = glm::max(glm::abs(box.Size() * t.LossyScale()) * 0.5f, glm::vec3(1e-6f));
    const glm::vec3 local = glm::inverse(rot) * (point - t.TransformPoint(box.Center()));
    const glm::vec3 rel = glm::abs(local) / half;
    int axis = 0;
    if (rel.y > rel[axis]) axis = 1;
    if (rel.z > rel[axis]) axis = 2;
    glm::vec3 n(0);
    n[axis] = local[axis] >= 0 ? 1.0f : -1.0f;
    return glm::normalize(rot * n);
}

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld& world;
    Collider* (PhysicsWorld::*resolve)(const btCollisionObject*, int) const;
    const btCollisionObject* query;
    LayerMask mask;
    bool triggers;
    Collider** results;
    int capacity;
    int count = 0;
    std::vector<Collider*>* all;

    OverlapCallback(const PhysicsWorld& w, Collider* (PhysicsWorld::*r)(const btCollisionObject*, int) const,
                    const btCollisionObject* q, LayerMask m, bool t, Collider** res, int cap, std::vector<Collider*>* a)
        : world(w), resolve(r), query(q), mask(m), triggers(t), results(res), capacity(cap), all(a) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == query) return false;
        // Once the buffer is full, further objects are not even tested.
        if (results && count >= capacity) return false;
        return triggers || obj->hasContactResponse();
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points of shapes that are merely close; a positive distance means
        // there is no overlap.
        if (cp.getDistance() > 0) return 0;
        const bool firstIsQuery = w0->getCollisionObject() == query;
        const btCollisionObject* other = firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
        const int index = firstIsQuery ? index1 : index0;
        Collider* c = (world.*resolve)(other, index);
        if (!c || !(Layers::Bit(c->gameObject().Layer()) & mask)) return 0;
        if (c->IsTrigger() && !triggers) return 0;
        // One collider can yield several contact points, so both modes look for it before adding
        // it. Without the vector, results must have room for capacity entries.
        if (all) {
            if (std::find(all->begin(), all->end(), c) == all->end()) all->push_back(c);
        } else if (count < capacity && std::find(results, results + count, c) == results + count) {
            results[count++] = c;
        }
        return 0;
    }
};
} // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit* hit,
                           uint32_t layerMask, QueryTriggerInteraction triggers) {
    // A unit direction makes the distance come out in world units, whatever length the caller
    // passed. A zero direction cannot be normalized; Physics::Raycast turns it away beforehand.
    const glm::vec3 dir = glm::normalize(direction);
    const float length = std::min(maxDistance, kMaxRayLength);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * length);
    RayCallback cb(*this, &PhysicsWorld::ColliderOf, origin, layerMask, Physics::HitsTriggers(triggers));
    world_->rayTest(from, to, cb);
    if (!cb.collider) return false;
    if (hit) {
        // The fraction refers to the cut length: 0.25 of a 100 unit ray is 25, and an infinite ray
        // counts as 100000 units long.
        hit->distance = cb.m_closestHitFraction * length;
        hit->point = origin + dir * hit->distance;
        hit->normal = glm::normalize(ToGlm(cb.normal));
        if (auto* box = dynamic_cast<BoxCollider*>(cb.collider)) hit->normal = BoxFaceNormal(*box, hit->point);
        hit->collider = cb.collider;
        hit->rigidbody = cb.collider->AttachedRigidbody();
        hit->transform = &cb.collider->gameObject().transform();
    }
    return true;
}

int PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, Collider** results, int capacity,
                                uint32_t layerMask, QueryTriggerInteraction triggers, std::vector<Collider*>* all) {
    // The lower limit gives a query of radius 0 a real shape, so it works as a point test. The
    // query object lives on the stack and is never added to the world.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb(*this, &PhysicsWorld::ColliderOf, &query, layerMask, Physics::HitsTriggers(triggers), results,
                       capacity, all);
    world_->contactTest(&query, cb);
    // With the vector this is its whole size, which equals the number found only if it was empty
    // at the start.
    return all ? static_cast<int>(all->size()) : cb.count;
}

void PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, uint32_t layerMask,
                              QueryTriggerInteraction triggers, std::vector<Collider*>& all) {
    // The limit works on each axis, so a box that is flat in one direction keeps its other
    // extents.
    btBoxShape box(ToBt(glm::max(halfExtents, glm::vec3(1e-4f))));
    btCollisionObject query;
    query.setCollisionShape(&box);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb(*this, &PhysicsWorld::ColliderOf, &query, layerMask, Physics::HitsTriggers(triggers), nullptr, 0,
                       &all);
    world_->contactTest(&query, cb);
}

} // namespace Tolvan::Platform
