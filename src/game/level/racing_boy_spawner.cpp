/*
 * Fills a level piece with moving obstacles, coin rows and rival riders each time it is enabled,
 * and empties it of riders when it is disabled. Awake prepares the template and the pools once.
 * OnEnable then measures the piece, places the obstacles and coins at once, and leaves the riders
 * to a routine that adds them step by step. The routine and OnDisable share the list of active
 * riders, which records what has to go back to the pool.
 */
#include "game/level/racing_boy_spawner.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/random.h"
#include "platform/world.h"

namespace Tolvan::Level {

using namespace Platform;

void RacingBoySpawner::Awake() {
    FindSceneParts();
    // Every copy sets off when the rider is 50 behind it.
    if (movingObstacleTemplate && movingObstacleTemplate->transform().ChildCount() > 1) {
        if (auto* box = movingObstacleTemplate->transform().GetChild(1)->gameObject().GetComponent<BoxCollider>()) {
            glm::vec3 c = box->Center();
            c.z = TRIGGER_OFFSET;
            box->SetCenter(c);
        }
    }
    // Made only after the template's trigger box was moved, so that copies taken from the template
    // carry the new centre.
    MakeMovingObstaclePool();
    if (racingBoyTemplate)
        _racingBoyPool = std::make_unique<PoolInitializer>(racingBoyTemplate, false, POOL_CAPACITY);
    else
        Log::Error("no racingBoyTemplate", gameObject());
}

void RacingBoySpawner::OnEnable() {
    // The length has to be known first: both the obstacle loop and the rider routine stop by it.
    SetLevelLength();
    PlaceObstacles();
    _spawnRacingBoyRoutine = StartRoutine(SpawnRacingBoys());
}

void RacingBoySpawner::OnDisable() {
    // The routine is stopped before the riders are handed back, so it cannot add another one to a
    // list that is being emptied.
    StopRoutine(_spawnRacingBoyRoutine);
    TrafficSpawner::OnDisable();
    if (_racingBoyPool)
        for (GameObject* rider : _activeRacingBoys) _racingBoyPool->ReleaseObject(rider);
    _activeRacingBoys.clear();
}

bool RacingBoySpawner::IsSpawningRacingBoys() const {
    return _spawnRacingBoyRoutine.Valid() && GetWorld().Routines().IsRunning(_spawnRacingBoyRoutine.Id());
}

void RacingBoySpawner::PrepareMovingObstacle(GameObject& movingObstacle) {
    if (movingObstacle.transform().ChildCount() == 0) return;
    const float d = static_cast<float>(Random::Range(30, 39));
    movingObstacle.transform().GetChild(0)->SetLocalPosition(transform().Forward() * d);
}

void RacingBoySpawner::PlaceObstacles() {
    const float end = LevelLength();
    int32_t lane = 0;
    float z = 0;
    // Each round draws a kind, leaves a gap, and places one obstacle and its coins. On a piece 200
    // long no obstacle stands beyond z = 170. With a length of 10, an obstacle at 60 has its coins
    // at 80, and the next gap is counted from there.
    do {
        float length = 0;
        const ObstacleType kind = DrawKind(length);
        if (!AdvanceByGap(z, length)) break;
        if (z > end + OBSTACLE_SPAWN_OFFSET) break;
        const float x = ChooseLane(lane);
        PlaceMovingObstacle(x, z, kind);
        float coinX = 0;
        // An obstacle in a side lane leaves the coins in the middle one; for an obstacle in the
        // middle, the draw repeats until it gives a side.
        if (x == 0)
            while (coinX == 0) coinX = LANE_WIDTH * static_cast<float>(Random::Range(-1, 1));
        PlaceCoinCurve({coinX, 0, z + 2 * length});
        z += 2 * length;
    } while (z <= end);
}

Routine RacingBoySpawner::SpawnRacingBoys() {
    if (!_racingBoyPool) co_return;
    float z = 0;
    while (true) {
        GameObject* rider = _racingBoyPool->GetObject();
        if (rider) {
            rider->transform().SetParent(&transform(), true);
            _activeRacingBoys.push_back(rider);
            rider->transform().SetLocalPosition({Random::Range(-HALF_LEVEL_WIDTH, HALF_LEVEL_WIDTH), 0, z});
        }
        // The top speed is read at each step: an upgrade or a boost of it while the riders are being
        // scattered spreads the later ones accordingly.
        const float topSpeed = TopSpeed();
        // The speed term equals a quarter of the minimum distance times (topSpeed / LEVEL_TIME -
        // 1). With the default minimum of 40 it adds nothing when the two are equal and 10 when
        // topSpeed is twice LEVEL_TIME, turning steps of 40 to 60 into 50 to 70.
        z += Random::Range(minRacingBoyForwardDistance, maxRacingBoyForwardDistance) +
             topSpeed * (minRacingBoyForwardDistance / LEVEL_TIME - minRacingBoyForwardDistance / topSpeed) * 0.25f;
        if (z > LevelLength() + RACING_BOY_SPAWN_OFFSET) {
            co_await NextFrame{};
            co_return;
        }
        co_await WaitSeconds{WAIT_TIME};
    }
}

} // namespace Tolvan::Level
