#include "game/movement/rider_body.h"

#include "platform/physics/collider.h"

namespace Tolvan::Movement {

using namespace Platform;

Rigidbody* AddRiderBody(GameObject& rider) {
    auto* box = rider.AddComponent<BoxCollider>();
    box->SetSize({0.6f, 1.0f, 1.8f});
    box->SetCenter({0, 0.4f, 0});
    auto* body = rider.AddComponent<Rigidbody>();
    body->SetConstraints(kFreezeRotation);
    // The swept sphere sits inside the box and clear of the road, so that riding along the road
    // and over its seams never stops it; rails and obstacles stand high enough to meet it.
    body->SetCollisionDetection(CollisionDetectionMode::Continuous, 0.25f, {0, 0.45f, 0});
    return body;
}

} // namespace Tolvan::Movement
