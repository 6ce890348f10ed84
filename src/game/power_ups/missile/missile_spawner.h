#pragma once
// Launches rockets down the road from a point ahead of the rider at a fixed rate while the
// missile power-up runs; each rocket flies at twice the rider's speed at its launch.
#include "game/power_ups/missile/rocket_propel.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::Platform {
class Transform;
}

namespace Tolvan::PowerUps::Missile {

class MissileSpawner : public Platform::Component {
public:
    Platform::Rigidbody* playerBody = nullptr;
    RocketPropel* rocketTemplate = nullptr;
    Platform::Transform* spawnPoint = nullptr;
    float spawnRate = 0.5f; // seconds between launches
    // Where launched rockets are kept: the spawner's scene root when null (the gameplay scene keeps
    // them under an object that the floating origin moves).
    Platform::Transform* rocketParent = nullptr;
    Platform::Hook<> onRocketHit; // one of its rockets hit an obstacle

    void Fields(Platform::FieldList& f) override {
        f("playerBody", playerBody)("rocketTemplate", rocketTemplate)("spawnPoint", spawnPoint)("spawnRate", spawnRate)(
            "rocketParent", rocketParent)("onRocketHit", onRocketHit);
    }

    void StartSpawning();
    void StopSpawning();
    bool IsSpawning() const;
    int LaunchedCount() const { return _launched; }

private:
    Platform::Routine SpawnMissiles();
    void Launch();
    Platform::RoutineHandle _spawnMissileRoutine;
    int _launched = 0;
};

} // namespace Tolvan::PowerUps::Missile
