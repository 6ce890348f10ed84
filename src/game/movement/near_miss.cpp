/*
 * Follows each traffic collider from the frame it is found beside the rider until a search no
 * longer finds it there, and judges the pass at that moment. The tracked entries carry the
 * smallest gap and the rider's lowest speed from frame to frame, so a pass is judged on its
 * extremes and scores once, however many frames it lasts.
 */
#include "game/movement/near_miss.h"

#include <algorithm>
#include <cmath>

#include "game/movement/kart_controller.h"
#include "game/core/resettable_transform.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/bounds.h"

namespace Tolvan::Movement {

using namespace Platform;

bool NearMiss::IsTraffic(const Collider& collider, int trafficLayerIndex) {
    const GameObject& go = collider.gameObject();
    if (go.Layer() == trafficLayerIndex) return true;
    return go.GetComponentInParent<Obstacle::MovingToPlayer::ResettableTransform>() != nullptr;
}

void NearMiss::Update() {
    // With the controller gone or disabled, open passes are dropped unjudged, so a vehicle
    // alongside at that moment earns nothing.
    if (!kart || !kart->Enabled()) {
        _alongside.clear();
        return;
    }
    const glm::vec3 rider = kart->transform().Position();
    const float speed = kart->MeasuredSpeed();
    // The rider's own width, from its body where it has one.
    const auto* body = kart->gameObject().GetComponent<Collider>();
    const float halfWidth = body ? body->GetBounds().extents.x : RIDER_HALF_WIDTH;
    // Entries start the frame unseen; the search marks those still alongside, and the last loop
    // settles the rest.
    for (Alongside& a : _alongside) a.seen = false;
    const int trafficLayerIndex = Layers::NameToLayer("Traffic"); // looked up once a frame, not per vehicle
    // The fixed buffer caps this search at 16 colliders, and triggers are left out.
    const int n = Physics::OverlapSphereNonAlloc(GetWorld(), rider, SEARCH_RADIUS, _found, trafficLayer, QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        const Collider* c = _found[static_cast<size_t>(i)];
        if (!IsTraffic(*c, trafficLayerIndex)) continue;
        const Bounds b = c->GetBounds();
        const glm::vec3 lo = b.center - b.extents, hi = b.center + b.extents;
        // Beside it: the rider's position lies within its length (a little either way).
        if (rider.z < lo.z - 1.0f || rider.z > hi.z + 1.0f) continue;
        // At most one difference is positive; a gap of 0 means the widths overlap. With the rider
        // at x = 0, half width 0.3, and a vehicle spanning 1.5 to 3.5, they are 1.2 and -3.8, so
        // the gap is 1.2.
        const float gap = std::max({0.0f, lo.x - (rider.x + halfWidth), (rider.x - halfWidth) - hi.x});
        auto it = std::find_if(_alongside.begin(), _alongside.end(), [c](const Alongside& a) { return a.collider == c; });
        if (it == _alongside.end()) {
            _alongside.push_back({c, c->LifeToken(), gap, speed, true});
        } else {
            it->closestGap = std::min(it->closestGap, gap);
            it->slowest = std::min(it->slowest, speed);
            it->seen = true;
        }
    }
    // A vehicle no longer beside the rider: passed, if it now lies behind.
    for (auto it = _alongside.begin(); it != _alongside.end();) {
        if (it->seen) {
            ++it;
            continue;
        }
        bool passed = false;
        // The life token is tested before the stored pointer is used, since the collider may have
        // been destroyed since the last frame.
        if (Alive(it->life) && it->collider->gameObject().ActiveInHierarchy()) {
            const Bounds b = it->collider->GetBounds();
            // The vehicle's far end must be behind the rider, so one that pulled ahead is
            // forgotten without counting.
            passed = b.center.z + b.extents.z < rider.z;
        }
        if (passed && Counts(it->closestGap, it->slowest)) {
            ++_count;
            // During a boost the bar is left alone, yet the pass still counts and scores. With a
            // threshold of 50 and a share of 0.05 the gain is 2.5.
            if (!kart->IsBoosting())
                kart->SetDriftPower(kart->CurrentDriftPower() + nearMissNitro * kart->driftPowerThreshold);
            onNearMiss.Invoke(nearMissScore);
        }
        it = _alongside.erase(it);
    }
}

} // namespace Tolvan::Movement
