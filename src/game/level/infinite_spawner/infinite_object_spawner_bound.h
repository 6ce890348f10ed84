#pragma once
// A roadside row laid back to back: each object takes the length of its template's bounding box.
#include <vector>

#include "game/level/infinite_spawner/infinite_object_spawner.h"
#include "platform/bounds.h"

namespace Tolvan::Level::InfiniteSpawner {

class InfiniteObjectSpawnerBound : public InfiniteObjectSpawner {
public:
    void Start() override;

    // Measures, for each template, the box around the renderers of it and its active children,
    // starting from a zero box at the template's position.
    void CalculateBounds(const std::vector<Platform::GameObject*>& templates);
    const std::vector<Platform::Bounds>& TemplateBounds() const { return _templateBounds; }

protected:
    void SetupSpawnedObject(Platform::GameObject* obj, int index) override;

private:
    std::vector<Platform::Bounds> _templateBounds;
};

} // namespace Tolvan::Level::InfiniteSpawner
