#pragma once
// A roadside row at a fixed spacing: `distance` after each object, or two or three times it at
// random when `randomizeDistance` is set.
#include "game/level/infinite_spawner/infinite_object_spawner.h"

namespace Tolvan::Level::InfiniteSpawner {

class InfiniteObjectSpawnerDistance : public InfiniteObjectSpawner {
public:
    bool randomizeDistance = false;
    float distance = 10.0f;

    void Fields(Platform::FieldList& f) override {
        InfiniteObjectSpawner::Fields(f);
        f("randomizeDistance", randomizeDistance)("distance", distance);
    }
    void Start() override;

protected:
    void SetupSpawnedObject(Platform::GameObject* obj, int index) override;
};

} // namespace Tolvan::Level::InfiniteSpawner
