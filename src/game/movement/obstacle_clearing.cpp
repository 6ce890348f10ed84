/*
 * Searches the sphere once and starts one rise tween per distinct obstacle found. The call itself
 * returns straight away; each object is restored and switched off later, when its own tween
 * completes.
 */
#include "game/movement/obstacle_clearing.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

using namespace Platform;

void LiftObstaclesAway(const glm::vec3& center, float radius, LayerMask obstacleLayer, std::span<Collider*> results,
                       const std::function<float()>& rise, const std::function<float()>& duration) {
    const int n = Physics::OverlapSphereNonAlloc(center, radius, results, obstacleLayer);
    for (int i = 0; i < n; ++i) {
        GameObject& obstacle = results[static_cast<size_t>(i)]->gameObject();
        if (obstacle.CompareTag("RacingBoy")) continue;
        bool seen = false;
        // For colliders of objects A, B, A the third is skipped, so A gets one tween.
        for (int j = 0; j < i; ++j) seen |= &results[static_cast<size_t>(j)]->gameObject() == &obstacle;
        if (seen) continue;
        Transform& t = obstacle.transform();
        const glm::vec3 p = t.LocalPosition();
        const float up = rise();
        // p is held by value for the restore; t is held by reference and must outlive the tween.
        Tweens::LocalMove(t, p + glm::vec3(0, up, 0), duration())
            .SetEase(Ease::OutQuad)
            .OnComplete([&t, p] {
                t.SetLocalScale(glm::vec3(1));
                t.SetLocalPosition(p);
                t.gameObject().SetActive(false);
            });
    }
    // Leaves no collider pointers in the caller's buffer.
    std::fill(results.begin(), results.end(), nullptr);
}

} // namespace Tolvan::Movement
