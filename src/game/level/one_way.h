#pragma once
// A one-way traffic level: each time its piece is laid, vehicles (moving obstacles) are placed along
// it from z = 30 to 30 beyond its end, each after a random gap, with a row of coins 38 before each
// vehicle that stands before the end.
#include "game/level/traffic_spawner.h"

namespace Tolvan::Level {

class OneWay : public TrafficSpawner {
public:
    static constexpr float OBSTACLE_SPAWN_OFFSET = 30.0f; // start z and overrun beyond the end
    static constexpr float COIN_CURVE_OFFSET = 38.0f;     // coins this far before their vehicle

    void Awake() override;
    void OnEnable() override;

protected:
    void PrepareMovingObstacle(Platform::GameObject& movingObstacle) override;

private:
    void PlaceObstacles();
};

} // namespace Tolvan::Level
