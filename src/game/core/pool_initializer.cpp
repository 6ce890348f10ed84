#include "game/core/pool_initializer.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan {

using Platform::GameObject;

namespace {
// Whatever a copy was doing ends when it is given back: a tween or routine that outlived its last
// use would go on moving or switching it in the next one (an obstacle lifted off the road would rise
// and vanish in its new piece).
// The owner list is kept between calls, so a pool that is warm gives copies back without allocating;
// it is filled and handed to the tweens before any routine is stopped (stopping one may release
// another copy and refill the list).
void StopEverythingOn(GameObject& obj) {
    static thread_local std::vector<const Platform::Object*> owners;
    owners.clear();
    obj.ForEachInHierarchy([](GameObject& go) {
        owners.push_back(&go);
        for (const auto& c : go.Components()) owners.push_back(c.get());
    });
    Platform::Tweens::Kill(owners);
    obj.ForEachInHierarchy([](GameObject& go) {
        for (const auto& c : go.Components()) c->StopAllRoutines();
    });
}
} // namespace

PoolInitializer::PoolInitializer(GameObject* templateObject, bool collectionCheck, int maxSize)
    : _template(templateObject), _templateName(templateObject ? templateObject->Name() : std::string()),
      _collectionCheck(collectionCheck), _maxSize(maxSize) {
    _pool.reserve(static_cast<size_t>(std::max(0, maxSize)));
}

PoolInitializer::~PoolInitializer() = default;

GameObject* PoolInitializer::GetObject() {
    GameObject* obj = nullptr;
    if (_pool.empty()) {
        if (!_template) {
            Platform::Log::Error("PoolInitializer: the pool has no template");
            return nullptr;
        }
        obj = Platform::Instantiate(*_template);
        ++_countAll;
    } else {
        obj = _pool.back();
        _pool.pop_back();
    }
    obj->SetActive(true);
    return obj;
}

void PoolInitializer::ReleaseObject(GameObject* obj) {
    if (!obj) return;
    if (_collectionCheck && std::find(_pool.begin(), _pool.end(), obj) != _pool.end()) {
        Platform::Log::Error("Trying to release an object that has already been released to the pool.");
        return;
    }
    obj->SetActive(false);
    StopEverythingOn(*obj);
    if (static_cast<int>(_pool.size()) < _maxSize) {
        _pool.push_back(obj);
    } else {
        Platform::Destroy(obj);
    }
}

bool PoolInitializer::IsFromPool(const GameObject* obj) const {
    return obj && !_templateName.empty() && obj->Name().find(_templateName) != std::string::npos;
}

void PoolInitializer::CleanPool() {
    for (GameObject* obj : _pool) Platform::Destroy(obj);
    _pool.clear();
}

} // namespace Tolvan
