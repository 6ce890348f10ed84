#pragma once
// Fills the empty obstacle slots of a level piece with random pooled models of each slot's kind,
// so that the same piece looks different on every use. Occupied slots keep what they hold.
#include <vector>

#include "game/level/level_data.h"
#include "game/level/obstacle_model_pool.h"

namespace Tolvan::Level {

class RandomizeLevel {
public:
    explicit RandomizeLevel(ObstacleModelPool* obstacleModelPool) : _obstacleModelPool(obstacleModelPool) {}

    // Big slots, then medium, then bike. Bonus-run and power-up points are not filled here.
    void Randomize(LevelData& levelData);
    // Puts a random model of `type` into every slot of the list that has no child.
    void RandomizeObstacles(const std::vector<Platform::GameObject*>& slots, ObstacleType type);

private:
    ObstacleModelPool* _obstacleModelPool;
};

} // namespace Tolvan::Level
