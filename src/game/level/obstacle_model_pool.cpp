/*
 * Loads the obstacle prefabs of three kinds asynchronously and keeps one object pool per prefab.
 * Awake starts the loads, and OnKindLoaded builds the pools of each kind as its load completes, in
 * whatever order that happens. After that, objects are taken by kind and index and given back by
 * finding the pool that owns them. The load handles are held until OnDestroy.
 */
#include "game/level/obstacle_model_pool.h"

#include "platform/log.h"
#include "platform/physics/collider.h"

namespace Tolvan::Level {

using Platform::AsyncHandle;
using Platform::AsyncStatus;
using Platform::GameObject;

namespace {
// Lets Pools return a reference that stays valid for an unknown kind.
const std::vector<std::unique_ptr<PoolInitializer>> kNoPools;

glm::vec3 RootColliderSize(const GameObject* templ) {
    if (!templ) return glm::vec3(0);
    const auto* box = templ->GetComponent<Platform::BoxCollider>();
    return box ? box->Size() : glm::vec3(0);
}
} // namespace

void ObstacleModelPool::Awake() {
    // A load can complete after this component is gone, so the callback checks the token before
    // touching `this`.
    const std::weak_ptr<const void> life = LifeToken();
    auto start = [this, life](const std::string& label, ObstacleType type) {
        AsyncHandle handle = Platform::Assets::LoadPrefabsAsync(label);
        handle.OnCompleted([this, life, type](AsyncHandle done) {
            if (!Platform::Alive(life)) {
                done.Release(); // the pool went away while loading: let the templates go
                return;
            }
            OnKindLoaded(type, done);
        });
    };
    start(bigObstacleLabelReference, ObstacleType::Big);
    start(mediumObstacleLabelReference, ObstacleType::Medium);
    start(bikeObstacleLabelReference, ObstacleType::Bike);
}

void ObstacleModelPool::OnKindLoaded(ObstacleType type, AsyncHandle handle) {
    // The handle is stored before its status is checked, so OnDestroy releases it after a failed
    // load too.
    switch (type) {
    case ObstacleType::Big:
        _bigObstacleHandle = handle;
        break;
    case ObstacleType::Medium:
        _mediumObstacleHandle = handle;
        break;
    case ObstacleType::Bike:
        _bikeObstacleHandle = handle;
        break;
    }
    // A failed load leaves the kind without pools; the loader has said why.
    if (handle.Status() != AsyncStatus::Succeeded) return;
    auto* pools = PoolsOf(type);
    pools->clear();
    for (GameObject* templ : handle.Prefabs()) pools->push_back(std::make_unique<PoolInitializer>(templ, false, POOL_CAPACITY));
    // The first prefab's root box collider stands for the size of the whole kind; without prefabs
    // or such a collider the size is zero.
    _modelSizes[static_cast<size_t>(type)] = handle.Prefabs().empty() ? glm::vec3(0) : RootColliderSize(handle.Prefabs().front());
    // A failed load has returned above and is not counted, so the event fires only once enough
    // loads have succeeded.
    if (++_loadedCount == OBSTACLE_TYPE_COUNT) {
        Platform::Log::Info("All obstacles loaded");
        onAllObstaclesLoaded.Invoke();
    }
}

void ObstacleModelPool::OnDestroy() {
    _bigObstacleHandle.Release();
    _mediumObstacleHandle.Release();
    _bikeObstacleHandle.Release();
}

std::vector<std::unique_ptr<PoolInitializer>>* ObstacleModelPool::PoolsOf(ObstacleType type) {
    switch (type) {
    case ObstacleType::Big:
        return &_bigObstaclePools;
    case ObstacleType::Medium:
        return &_mediumObstaclePools;
    case ObstacleType::Bike:
        return &_bikeObstaclePools;
    }
    return nullptr;
}

const std::vector<std::unique_ptr<PoolInitializer>>& ObstacleModelPool::Pools(ObstacleType type) const {
    // The cast only reuses the switch in PoolsOf; nothing is modified and the result goes out as
    // const.
    const auto* pools = const_cast<ObstacleModelPool*>(this)->PoolsOf(type);
    return pools ? *pools : kNoPools;
}

int ObstacleModelPool::GetModelCount(ObstacleType type) const { return static_cast<int>(Pools(type).size()); }

glm::vec3 ObstacleModelPool::GetObstacleSize(ObstacleType type) const {
    return IsObstacleType(type) ? _modelSizes[static_cast<size_t>(type)] : glm::vec3(0);
}

// Until a kind has loaded its pool list is empty, so every index gives null and callers must
// expect that.
GameObject* ObstacleModelPool::GetFromPool(int index, ObstacleType type) {
    auto* pools = PoolsOf(type);
    if (!pools || index < 0 || index >= static_cast<int>(pools->size())) return nullptr;
    return (*pools)[static_cast<size_t>(index)]->GetObject();
}

void ObstacleModelPool::ReleaseToPool(GameObject* obj, ObstacleType type) {
    auto* pools = PoolsOf(type);
    if (!pools || !obj) return;
    for (auto& pool : *pools)
        if (pool->IsFromPool(obj)) {
            ReleaseToPool(*pool, obj);
            return;
        }
}

// Finds the kind from the object's tag. False means no pool took the object, so it remains the
// caller's to deal with.
bool ObstacleModelPool::ReleaseToPool(GameObject* obj) {
    if (!obj) return false;
    const auto type = ObstacleTypeFromTag(obj->Tag());
    if (!type) return false;
    for (auto& pool : *PoolsOf(*type))
        if (pool->IsFromPool(obj)) {
            ReleaseToPool(*pool, obj);
            return true;
        }
    return false;
}

// Reparenting takes the object out of the road piece it stood on, so a caller looping over a
// slot's children sees that list shrink during the loop.
void ObstacleModelPool::ReleaseToPool(PoolInitializer& pool, GameObject* obj) {
    if (!obj || !pool.IsFromPool(obj)) return;
    pool.ReleaseObject(obj);
    obj->transform().SetParent(&transform(), true);
}

} // namespace Tolvan::Level
