#include "game/power_ups/missile/missile_spawner.h"

#include <glm/glm.hpp>

#include "platform/game_object.h"
#include "platform/physics/rigidbody.h"
#include "platform/world.h"

namespace Tolvan::PowerUps::Missile {

using namespace Platform;

void MissileSpawner::StartSpawning() {
    // One launcher at a time: a second start while running would double the rate.
    StopRoutine(_spawnMissileRoutine);
    _spawnMissileRoutine = StartRoutine(SpawnMissiles());
}

void MissileSpawner::StopSpawning() {
    StopRoutine(_spawnMissileRoutine);
    _spawnMissileRoutine.Reset();
}

bool MissileSpawner::IsSpawning() const {
    return _spawnMissileRoutine.Valid() && GetWorld().Routines().IsRunning(_spawnMissileRoutine.Id());
}

Routine MissileSpawner::SpawnMissiles() {
    for (;;) {
        Launch();
        co_await WaitSeconds{spawnRate};
    }
}

void MissileSpawner::Launch() {
    if (!rocketTemplate) return;
    const GameObject& templ = rocketTemplate->gameObject();
    const glm::vec3 at = spawnPoint ? spawnPoint->Position() : transform().Position();
    // Made under the spawner to land in its scene, then put at the scene's root (or its holder).
    GameObject* copy = Instantiate(templ, at, templ.transform().Rotation(), &transform());
    copy->transform().SetParent(rocketParent, true);
    auto* rocket = copy->GetComponent<RocketPropel>();
    rocket->SetSpeed(playerBody ? 2.0f * glm::length(playerBody->Velocity()) : 0.0f);
    const auto life = LifeToken();
    rocket->onHit.AddListener([this, life] {
        if (Alive(life)) onRocketHit.Invoke();
    });
    copy->SetActive(true);
    ++_launched;
}

} // namespace Tolvan::PowerUps::Missile
