#pragma once
// A rival-rider level: each time its piece is laid, moving obstacles that drive ahead of the rider
// are placed along it up to 30 before its end, each with a row of coins in another lane, and rival
// riders are scattered over the next frames, 0.1 seconds apart, up to 50 before its end.
#include <vector>

#include "game/level/traffic_spawner.h"
#include "platform/routine.h"

namespace Tolvan::Level {

class RacingBoySpawner : public TrafficSpawner {
public:
    static constexpr float RACING_BOY_SPAWN_OFFSET = -50.0f; // rival riders stop this far before the end
    static constexpr float OBSTACLE_SPAWN_OFFSET = -30.0f;   // obstacles stop this far before the end
    static constexpr float HALF_LEVEL_WIDTH = 3.5f;          // rival riders stand with x in [-3.5, 3.5]
    static constexpr float TRIGGER_OFFSET = -50.0f;          // moving obstacles set off this far before the rider
    static constexpr float WAIT_TIME = 0.1f;                 // seconds between two rival riders

    Platform::GameObject* racingBoyTemplate = nullptr;
    float minRacingBoyForwardDistance = 40.0f;
    float maxRacingBoyForwardDistance = 60.0f;

    void Fields(Platform::FieldList& f) override {
        TrafficSpawner::Fields(f);
        f("racingBoyTemplate", racingBoyTemplate)("minRacingBoyForwardDistance", minRacingBoyForwardDistance)(
            "maxRacingBoyForwardDistance", maxRacingBoyForwardDistance);
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    const std::vector<Platform::GameObject*>& ActiveRacingBoys() const { return _activeRacingBoys; }
    PoolInitializer* RacingBoyPool() const { return _racingBoyPool.get(); }
    bool IsSpawningRacingBoys() const;

protected:
    void PrepareMovingObstacle(Platform::GameObject& movingObstacle) override;

private:
    void PlaceObstacles();
    Platform::Routine SpawnRacingBoys();

    Platform::RoutineHandle _spawnRacingBoyRoutine;
    std::unique_ptr<PoolInitializer> _racingBoyPool;
    std::vector<Platform::GameObject*> _activeRacingBoys;
};

} // namespace Tolvan::Level
