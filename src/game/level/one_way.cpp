/*
 * Fills a one-way traffic piece each time it is enabled: the length is set first, because placing
 * reads it back from the end marker, and then one loop lays vehicles and coins until the overrun
 * is passed.
 */
#include "game/level/one_way.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/random.h"

namespace Tolvan::Level {

using namespace Platform;

void OneWay::Awake() {
    FindSceneParts();
    MakeMovingObstaclePool();
}

void OneWay::OnEnable() {
    if (movingObstacleTemplate) movingObstacleTemplate->SetActive(false);
    SetLevelLength();
    PlaceObstacles();
}

void OneWay::PrepareMovingObstacle(GameObject& movingObstacle) { movingObstacle.transform().SetLocalScale(glm::vec3(1)); }

void OneWay::PlaceObstacles() {
    const float end = LevelLength();
    int32_t lane = 0;
    float z = OBSTACLE_SPAWN_OFFSET;
    do {
        float length = 0;
        const ObstacleType kind = DrawKind(length);
        if (!AdvanceByGap(z, length)) break;
        if (z > end + OBSTACLE_SPAWN_OFFSET) break;
        PlaceMovingObstacle(ChooseLane(lane), z, kind);
        // With an end at 225, a vehicle at 240 stands in the overrun and gets no coins.
        if (z < end)
            PlaceCoinCurve({LANE_WIDTH * static_cast<float>(Random::Range(-1, 1)), 0, z - COIN_CURVE_OFFSET});
        z += length;
    } while (z <= end + OBSTACLE_SPAWN_OFFSET);
}

} // namespace Tolvan::Level
