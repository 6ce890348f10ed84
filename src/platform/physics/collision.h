#pragma once
// What the physics reports to components: contact points and collisions (for the contact
// callbacks), ray hits, and the ways a force can be applied to a body.
#include <glm/glm.hpp>
#include <span>

namespace Tolvan::Platform {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

enum class ForceMode {
    Force,          // newtons, integrated over the step, divided by the mass
    Acceleration,   // units per second squared, independent of the mass
    Impulse,        // an instant change of momentum
    VelocityChange, // an instant change of velocity, independent of the mass
};

// Whether a query reports trigger volumes; UseGlobal follows Physics::QueriesHitTriggers().
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct ContactPoint {
    glm::vec3 point{0};
    glm::vec3 normal{0};            // unit length, from the other collider toward the receiver
    float separation = 0;           // negative while the two overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// One contact between the receiver and another collider, valid during the callback only.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    Rigidbody* rigidbody = nullptr; // the other collider's body; null for a static collider
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    glm::vec3 relativeVelocity{0};  // the receiver's velocity minus the other's
    std::span<const ContactPoint> contacts; // empty on exit

    int ContactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<size_t>(i)]; }
};

struct RaycastHit {
    glm::vec3 point{0};
    glm::vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;
};

} // namespace Tolvan::Platform
