#pragma once
// An endless row of roadside scenery: each piece is a plain object from one pool per template,
// grown from nothing with a short springy scale, and optionally scaled, turned and moved between
// two side positions at random so that the row does not visibly repeat. `flip` puts the row on
// the other side of the road: objects turned by a half turn, side offset +3 instead of -3.
// Subclasses decide the spacing.
#include <memory>
#include <vector>

#include "game/core/pool_initializer.h"
#include "game/level/infinite_spawner/infinite_spawner.h"

namespace Tolvan::Level::InfiniteSpawner {

class InfiniteObjectSpawner : public InfiniteSpawner<Platform::GameObject> {
public:
    static constexpr int POOL_CAPACITY = 30;
    static constexpr float SIDE_OFFSET = 3.0f;
    static constexpr float GROW_DURATION = 2.0f; // seconds of the springy scale-in

    bool flip = false;
    bool randomizeXPos = false;
    bool randomizeScale = false;
    float minScale = 0.5f;
    float maxScale = 1.5f;
    bool randomizeRotation = false;
    float minRotation = 0.0f; // degrees
    float maxRotation = 360.0f;
    float isMultipleOf = 0.0f; // degrees; without random rotation, turn by 0..3 times this

    void Fields(Platform::FieldList& f) override {
        InfiniteSpawner::Fields(f);
        f("flip", flip)("randomizeXPos", randomizeXPos)("randomizeScale", randomizeScale)("minScale", minScale)(
            "maxScale", maxScale)("randomizeRotation", randomizeRotation)("minRotation", minRotation)(
            "maxRotation", maxRotation)("isMultipleOf", isMultipleOf);
    }

    float EndOfFirstTileWorld() const override;
    void Start() override;

    // Places a piece at the end marker: parent, side, grow-in, turn.
    void Setup(Platform::GameObject* obj);
    // Moves the row's x between 0 and the side offset in runs of 5 to 14 objects.
    void CalculateXPosition();

    float XPos() const { return _xPos; }
    const std::vector<std::unique_ptr<PoolInitializer>>& Pools() const { return _pools; }

protected:
    Platform::GameObject* SpawnObject(int index) override;
    void HandleRemovedObject(Platform::GameObject* obj) override;

private:
    int32_t _numberOfConsecutiveSameXPosObject = 0;
    float _xPos = 0;
    std::vector<std::unique_ptr<PoolInitializer>> _pools;
};

} // namespace Tolvan::Level::InfiniteSpawner
