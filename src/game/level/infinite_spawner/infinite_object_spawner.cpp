#include "game/level/infinite_spawner/infinite_object_spawner.h"

#include "platform/random.h"
#include "platform/tween/tween.h"

namespace Tolvan::Level::InfiniteSpawner {

using Platform::GameObject;
using Platform::Random;

namespace {
glm::quat Yaw(float degrees) { return Platform::EulerToQuat({0, degrees, 0}); }
} // namespace

float InfiniteObjectSpawner::EndOfFirstTileWorld() const {
    return ActiveTiles.empty() ? 0.0f : ActiveTiles.front()->transform().Position().z;
}

void InfiniteObjectSpawner::Start() {
    InfiniteSpawner::Start();
    _pools.clear();
    for (GameObject* templ : objectTemplates) _pools.push_back(std::make_unique<PoolInitializer>(templ, false, POOL_CAPACITY));
}

GameObject* InfiniteObjectSpawner::SpawnObject(int index) {
    if (index < 0 || index >= static_cast<int>(_pools.size())) return nullptr;
    return _pools[static_cast<size_t>(index)]->GetObject();
}

void InfiniteObjectSpawner::HandleRemovedObject(GameObject* obj) {
    // A pooled object may be destroyed when its pool is full: its grow-in ends here.
    Platform::Tweens::Kill(*obj);
    for (auto& pool : _pools)
        if (pool->IsFromPool(obj)) {
            pool->ReleaseObject(obj);
            return;
        }
}

void InfiniteObjectSpawner::Setup(GameObject* obj) {
    auto& t = obj->transform();
    t.SetParent(&transform(), true);
    if (randomizeXPos) CalculateXPosition();
    const float scale = randomizeScale ? Random::Range(minScale, maxScale) : 1.0f;
    t.SetLocalScale(glm::vec3(0));
    Platform::Tweens::Kill(*obj); // a grow-in left from its last use would fight this one
    Platform::Tweens::Scale(t, scale, GROW_DURATION).SetEase(Platform::Ease::OutBack);
    // A pooled object keeps nothing from its last use: its turn is set anew.
    t.SetLocalRotation(flip ? Yaw(180.0f) : glm::quat(1, 0, 0, 0));
    if (randomizeRotation)
        t.SetLocalRotation(Yaw(Random::Range(minRotation, maxRotation)));
    else if (isMultipleOf != 0.0f)
        t.SetLocalRotation(Yaw(isMultipleOf * static_cast<float>(Random::Range(0, 3))));
    t.SetLocalPosition({_xPos, 0, EndPosLocal()});
}

void InfiniteObjectSpawner::CalculateXPosition() {
    const int r = Random::Range(5, 14);
    if (_numberOfConsecutiveSameXPosObject < r) {
        ++_numberOfConsecutiveSameXPosObject;
        return;
    }
    _xPos = _xPos == 0.0f ? -SIDE_OFFSET : 0.0f;
    if (flip) _xPos = -_xPos;
    _xPos += 0.0f; // no negative zero
    _numberOfConsecutiveSameXPosObject = 1;
}

} // namespace Tolvan::Level::InfiniteSpawner
