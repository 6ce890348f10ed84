#pragma once
// What the two traffic levels share: they fill their level piece at run time each time it is laid,
// with moving obstacles in the lanes x = -3, 0 and 3 (never two in a row in one lane, also across
// uses), each carrying a random Big or Medium obstacle model, and with rows of coins near them. The
// piece's length follows the rider's top speed: crossing it at top speed takes LEVEL_TIME seconds.
// When the piece is put away everything placed goes back to its pool.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/pool_initializer.h"
#include "game/level/level_data.h"
#include "game/level/obstacle_model_pool.h"
#include "game/movement/kart_controller.h"

namespace Tolvan::Level {

class TrafficSpawner : public Platform::Component {
public:
    static constexpr float LEVEL_TIME = 15.0f; // seconds at top speed that the level lasts
    static constexpr int POOL_CAPACITY = 20;
    static constexpr float LANE_WIDTH = 3.0f;

    LevelData* levelData = nullptr;
    Movement::KartController* player = nullptr;     // found on creation
    ObstacleModelPool* obstacleModelPool = nullptr; // found on creation
    Platform::GameObject* movingObstacleTemplate = nullptr; // child 1, "Obstacle", receives the model
    Platform::GameObject* levelEnd = nullptr;               // local z: the level's length
    Platform::GameObject* coinCurveTemplate = nullptr;      // carries a SceneObjectCurve
    float maxForwardDistance = 0; // upper bound of the random gap before an obstacle

    void Fields(Platform::FieldList& f) override {
        f("levelData", levelData)("player", player)("obstacleModelPool", obstacleModelPool)(
            "movingObstacleTemplate", movingObstacleTemplate)("levelEnd", levelEnd)("coinCurveTemplate", coinCurveTemplate)(
            "maxForwardDistance", maxForwardDistance);
    }
    void OnDisable() override;

    // Run state, for the scene and tests.
    int32_t LastX() const { return _lastX; }
    float LevelLength() const;
    const std::vector<Platform::GameObject*>& ActiveMovingObstacles() const { return _activeMovingObstacles; }
    const std::vector<Platform::GameObject*>& ActiveObstacleModels() const { return _activeObstacleModels; }
    PoolInitializer* MovingObstaclePool() const { return _movingObstaclePool.get(); }

protected:
    // Finds the rider and the model pools and gives the level an empty coin-curve list.
    void FindSceneParts();
    void MakeMovingObstaclePool();
    // Puts `levelEnd` at the rider's top speed x LEVEL_TIME.
    void SetLevelLength();
    // Big or Medium, uniformly, and its length along the road.
    ObstacleType DrawKind(float& length) const;
    // Moves `z` on by a random gap from twice `length` to maxForwardDistance; false (with a warning)
    // when neither would move it, so that a pass cannot run for ever.
    bool AdvanceByGap(float& z, float length) const;
    // The next lane of a pass: redrawn while it equals the last obstacle's lane.
    float ChooseLane(int32_t& lane);
    // A moving obstacle at local (x, 0, z) carrying a random model of `kind`.
    Platform::GameObject* PlaceMovingObstacle(float x, float z, ObstacleType kind);
    // The pass's next coin-curve object (reused or copied), put at local `position` and activated.
    void PlaceCoinCurve(const glm::vec3& position);
    // What the subclass does to a moving obstacle right after placing it.
    virtual void PrepareMovingObstacle(Platform::GameObject& movingObstacle) = 0;
    float TopSpeed() const;

    int32_t _lastX = 0;
    int32_t _currentCoinCurveIndex = 0;
    std::unique_ptr<PoolInitializer> _movingObstaclePool;
    std::vector<Platform::GameObject*> _activeMovingObstacles;
    std::vector<Platform::GameObject*> _activeObstacleModels;

private:
    std::weak_ptr<const void> _modelPoolLife;
};

} // namespace Tolvan::Level
