/*
 * Builds a pool of templateObject copies in Awake, lends them out and takes them back; without a
 * pool, requests return null and returns do nothing.
 */
#include "game/core/scene_object_pool.h"

#include "platform/game_object.h"

namespace Tolvan {

void SceneObjectPool::Awake() { _pool = std::make_unique<PoolInitializer>(templateObject, false, MAX_SIZE); }

Platform::GameObject* SceneObjectPool::GetFromPool() { return _pool ? _pool->GetObject() : nullptr; }

void SceneObjectPool::ReleaseToPool(Platform::GameObject* obj) {
    if (!_pool || !obj) return;
    _pool->ReleaseObject(obj);
    obj->transform().SetParent(&transform(), true);
}

} // namespace Tolvan
