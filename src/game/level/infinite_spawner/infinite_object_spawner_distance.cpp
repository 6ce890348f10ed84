#include "game/level/infinite_spawner/infinite_object_spawner_distance.h"

#include "platform/log.h"
#include "platform/random.h"

namespace Tolvan::Level::InfiniteSpawner {

void InfiniteObjectSpawnerDistance::Start() {
    InfiniteObjectSpawner::Start();
    if (Enabled() && distance <= 0.0f) {
        // Objects with no gap between them would be laid every frame without end.
        Platform::Log::Error("'distance' must be greater than 0; the row is switched off", gameObject());
        SetEnabled(false);
    }
}

void InfiniteObjectSpawnerDistance::SetupSpawnedObject(Platform::GameObject* obj, int) {
    Setup(obj);
    const int a = randomizeDistance ? Platform::Random::Range(2, 3) : 1;
    SetEndPosLocal(EndPosLocal() + static_cast<float>(a) * distance);
}

} // namespace Tolvan::Level::InfiniteSpawner
