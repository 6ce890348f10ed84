#pragma once
// The physics engine system of one World (Bullet underneath). Construct one per World; it joins
// the frame loop: before each fixed step it moves kinematic bodies and moved colliders into the
// simulation, then steps (1/50 s of scaled time, none while the time scale is 0), writes dynamic
// bodies back to their transforms and calls the contact and trigger callbacks.
//
//   World world;
//   PhysicsWorld physics(world);   // lives as long as the world runs frames
//
// Components made before the physics world are picked up when it is constructed.
//
// Contacts: OnCollisionEnter/Stay/Exit and OnTriggerEnter/Exit go to the enabled components of each
// collider's object and, for a collider on a child object, of its body's object too. A contact
// normal points from the other collider toward the receiver. When a collider leaves (deactivated,
// disabled), the other side hears an exit at the next step; nothing is sent about destroyed ones.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics/collision.h"
#include "platform/world.h"

class btCollisionObject;
class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btCollisionShape;

namespace Tolvan::Platform {

class CharacterJoint;
class Collider;
class Rigidbody;
class PhysicsWorld;

namespace detail {
class LayerDispatcher;
// Which physics world serves a World: kept on that World, so that each world finds only its own.
struct PhysicsOfWorld {
    PhysicsWorld* physics = nullptr;
};
} // namespace detail

class LayerCollisionMatrix;

class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics of `world`, or null.
    static PhysicsWorld* Of(const World& world);
    // The physics of the world `c`'s object is in, or null (also for an object in no scene).
    static PhysicsWorld* Of(const Component& c);

    void BeginFrame() override;
    void BeforeFixedStep() override;
    void FixedStep() override;
    void AfterUpdate() override;
    void OnComponentDestroyed(Component& c) override;

    // Gravity of every body that uses it (default (0, -9.81, 0)).
    glm::vec3 Gravity() const { return gravity_; }
    void SetGravity(const glm::vec3& g);

    // Moves every moved collider and kinematic body into the simulation now (queries then see them
    // without waiting for the next step).
    void SyncTransforms();

    // Queries (see Physics for the documented forms).
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit* hit,
                 uint32_t layerMask, QueryTriggerInteraction triggers);
    int OverlapSphere(const glm::vec3& center, float radius, Collider** results, int capacity, uint32_t layerMask,
                      QueryTriggerInteraction triggers, std::vector<Collider*>* all);
    void OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, uint32_t layerMask,
                    QueryTriggerInteraction triggers, std::vector<Collider*>& all);
    // Drops cached contacts between two layers (after the collision matrix changed).
    void OnLayerCollisionChanged(int a, int b);

    size_t BodyCount() const { return bodies_.size(); }
    size_t StandaloneColliderCount() const { return standalone_.size(); }
    uint64_t StepCount() const { return stepIndex_; }

    // Used by the components.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void RebuildCollider(Collider& c);
    void AddBody(Rigidbody& b);
    void RemoveBody(Rigidbody& b);
    void RebuildBody(Rigidbody& b); // after kinematic, constraints or mass changes
    void TeleportBody(Rigidbody& b, const glm::vec3& p, const glm::quat& r);
    void AddJoint(CharacterJoint& j);
    void RemoveJoint(CharacterJoint& j);

    // Internal: the pair filter of the dispatcher, and the collider behind a Bullet object.
    bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
    Collider* ColliderOf(const btCollisionObject* o, int childIndex) const;
    btDiscreteDynamicsWorld& Bullet() { return *world_; }

private:
    // Stops the continuous bodies' motion of the last step at what they ran into (see
    // CollisionDetectionMode).
    void SweepContinuousBodies();
    // Puts each joint into the simulation while one of its bodies is dynamic, and out of it otherwise
    // or when a body was rebuilt.
    void SyncJoints();
    void DropJoint(CharacterJoint& j);
    void DropJointsOf(const Rigidbody& b);

    struct PairKey {
        const Collider* a;
        const Collider* b;
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
        }
    };
    struct PairState {
        Collider* a = nullptr;
        Collider* b = nullptr;
        uint64_t seenStep = 0;  // the step in which contact was last found
        bool touching = false;  // Enter was sent
        bool trigger = false;
        std::vector<ContactPoint> pointsA; // normals toward a
        std::vector<ContactPoint> pointsB; // normals toward b
    };
    enum class EventKind : uint8_t { Enter, Stay, Exit, TriggerEnter, TriggerExit };
    struct Event {
        EventKind kind;
        Collider* self;
        Collider* other;
        std::weak_ptr<const void> selfLife, otherLife;
        glm::vec3 relativeVelocity;
        uint32_t firstPoint, pointCount;
    };

    void Adopt(World& world);
    Rigidbody* FindBodyFor(const Collider& c) const;
    void AttachToBody(Collider& c, Rigidbody& b);
    void DetachFromBody(Collider& c);
    void AddStandalone(Collider& c);
    void RemoveStandalone(Collider& c);
    void RebuildCompound(Rigidbody& b);
    void AddBulletBody(Rigidbody& b);
    void RemoveBulletBody(Rigidbody& b);
    void PlaceStandalone(Collider& c);
    void SyncBody(Rigidbody& b);
    void WriteBack();
    void CollectContacts();
    void DeliverEvents();
    void Deliver(const Event& e);
    void ForgetPairs(const Collider& c);
    void SortBodies();

    World& world_ref_;
    glm::vec3 gravity_{0, -9.81f, 0};
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<detail::LayerDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<Collider*> standalone_;
    std::vector<Rigidbody*> bodies_;
    std::vector<CharacterJoint*> joints_;
    bool bodiesUnsorted_ = false;
    std::vector<PairState> pairList_; // in the order contacts began: callbacks run in a stable order
    std::unordered_map<PairKey, uint32_t, PairHash> pairIndex_;
    std::vector<Event> events_;
    std::vector<ContactPoint> eventPoints_;
    std::vector<Event> pendingExits_; // contacts ended by a collider leaving the world
    uint64_t stepIndex_ = 0;
    int addedSinceOptimize_ = 0;
    uint64_t lastAddStep_ = 0;
    double sinceStep_ = 0; // scaled time since the last step, for interpolation

    const LayerCollisionMatrix* layers_ = nullptr; // the world's, which outlives its scenes' bodies
};

} // namespace Tolvan::Platform
