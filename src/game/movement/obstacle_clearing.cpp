/*
 * Takes obstacles off the road in two ways, a shove out of a sphere or a shrink inside a box. Both
 * find colliders with a physics query, reduce them to distinct objects and start a tween on each.
 * The functions return at once: an obstacle stays active until its tween completes, and the
 * completion callback then restores its transform and deactivates it.
 */
#include "game/movement/obstacle_clearing.h"

#include <algorithm>
#include <vector>

#include "platform/game_object.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

using namespace Platform;

namespace {

void Shove(Transform& t, const glm::vec3& center, float distance, float duration) {
    const glm::vec3 p = t.LocalPosition();
    glm::vec3 away = t.Position() - center;
    away.y = 0;
    // Normalizing a zero vector would give NaN, so an obstacle standing on the centre gets +z
    // instead.
    away = glm::length(away) > 1e-4f ? glm::normalize(away) : glm::vec3(0, 0, 1);
    // In the parent's frame, so that the shove goes along with a floating-origin shift.
    const Transform* parent = t.Parent();
    // The tween runs on the local position, so the world-space end point is converted; without a
    // parent, local and world positions are the same.
    const glm::vec3 end = parent ? parent->InverseTransformPoint(t.Position() + away * distance) : p + away * distance;
    Tweens::LocalMove(t, end, duration)
        .SetEase(Ease::OutQuad)
        .OnComplete([&t, p] {
            t.SetLocalScale(glm::vec3(1));
            t.SetLocalPosition(p);
            t.gameObject().SetActive(false);
        });
}

} // namespace

void ShoveObstaclesAway(const World& world, const glm::vec3& center, float radius, LayerMask obstacleLayer,
                        std::span<Collider*> results,
                        const std::function<float()>& distance, const std::function<float()>& duration,
                        std::span<GameObject* const> leave) {
    const int n = Physics::OverlapSphereNonAlloc(world, center, radius, results, obstacleLayer);
    for (int i = 0; i < n; ++i) {
        GameObject& obstacle = results[static_cast<size_t>(i)]->gameObject();
        if (obstacle.CompareTag("RacingBoy")) continue;
        if (std::find(leave.begin(), leave.end(), &obstacle) != leave.end()) continue;
        bool seen = false;
        // Looks back through the earlier hits for the same object, so a second collider starts no
        // second tween and draws no extra random values.
        for (int j = 0; j < i; ++j) seen |= &results[static_cast<size_t>(j)]->gameObject() == &obstacle;
        if (seen) continue;
        // Drawn into a local first because C++ leaves the evaluation order of call arguments open,
        // and distance must be drawn before duration.
        const float d = distance();
        Shove(obstacle.transform(), center, d, duration());
    }
    // The buffer belongs to the caller, so it is emptied to leave no pointers to obstacles that
    // may later go away.
    std::fill(results.begin(), results.end(), nullptr);
}

std::vector<GameObject*> ClearObstaclesAlong(const World& world, const glm::vec3& center, float behind, float ahead,
                                             LayerMask obstacleLayer,
                                             float seconds) {
    behind = std::max(0.0f, behind);
    ahead = std::max(0.0f, ahead);
    // The box is centred between its two ends. With 10 behind and 30 ahead, the middle lies 10
    // ahead of the centre and the half length is 20, which spans -10 to +30.
    const glm::vec3 middle = center + glm::vec3(0, ROAD_CLEAR_HEIGHT / 2, (ahead - behind) / 2);
    const glm::vec3 half(ROAD_HALF_WIDTH, ROAD_CLEAR_HEIGHT / 2, (ahead + behind) / 2);
    std::vector<GameObject*> seen;
    for (Collider* c : Physics::OverlapBox(world, middle, half, obstacleLayer, QueryTriggerInteraction::Ignore)) {
        GameObject& obstacle = c->gameObject();
        // Skipping an object already tweening also keeps a halfway position from being recorded as
        // the one to restore.
        if (obstacle.CompareTag("RacingBoy") || Tweens::IsTweening(obstacle)) continue;
        if (std::find(seen.begin(), seen.end(), &obstacle) != seen.end()) continue;
        seen.push_back(&obstacle);
        Transform& t = obstacle.transform();
        const glm::vec3 p = t.LocalPosition();
        Tweens::Scale(t, 0.0f, seconds).SetEase(Ease::InBack).OnComplete([&t, p] {
            t.SetLocalScale(glm::vec3(1));
            t.SetLocalPosition(p);
            t.gameObject().SetActive(false);
        });
    }
    return seen;
}

} // namespace Tolvan::Movement
