#include "game/movement/obstacle_clearing.h"

#include <algorithm>
#include <vector>

#include "platform/game_object.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

using namespace Platform;

namespace {

void Lift(Transform& t, float up, float duration) {
    const glm::vec3 p = t.LocalPosition();
    Tweens::LocalMove(t, p + glm::vec3(0, up, 0), duration)
        .SetEase(Ease::OutQuad)
        .OnComplete([&t, p] {
            t.SetLocalScale(glm::vec3(1));
            t.SetLocalPosition(p);
            t.gameObject().SetActive(false);
        });
}

} // namespace

void LiftObstaclesAway(const glm::vec3& center, float radius, LayerMask obstacleLayer, std::span<Collider*> results,
                       const std::function<float()>& rise, const std::function<float()>& duration) {
    const int n = Physics::OverlapSphereNonAlloc(center, radius, results, obstacleLayer);
    for (int i = 0; i < n; ++i) {
        GameObject& obstacle = results[static_cast<size_t>(i)]->gameObject();
        if (obstacle.CompareTag("RacingBoy")) continue;
        bool seen = false;
        for (int j = 0; j < i; ++j) seen |= &results[static_cast<size_t>(j)]->gameObject() == &obstacle;
        if (seen) continue;
        const float up = rise();
        Lift(obstacle.transform(), up, duration());
    }
    std::fill(results.begin(), results.end(), nullptr);
}

void ClearObstaclesAlong(const glm::vec3& center, float behind, float ahead, LayerMask obstacleLayer, float seconds) {
    behind = std::max(0.0f, behind);
    ahead = std::max(0.0f, ahead);
    const glm::vec3 middle = center + glm::vec3(0, ROAD_CLEAR_HEIGHT / 2, (ahead - behind) / 2);
    const glm::vec3 half(ROAD_HALF_WIDTH, ROAD_CLEAR_HEIGHT / 2, (ahead + behind) / 2);
    std::vector<GameObject*> seen;
    for (Collider* c : Physics::OverlapBox(middle, half, obstacleLayer, QueryTriggerInteraction::Ignore)) {
        GameObject& obstacle = c->gameObject();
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
}

} // namespace Tolvan::Movement
