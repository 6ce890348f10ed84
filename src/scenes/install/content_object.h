#pragma once
// An object whose tuning is content: built from its prefab, and an empty object of the same name
// when the prefab is missing (the loader has said why), so the scene still builds.
#include "platform/game_object.h"
#include "platform/scene.h"

namespace Tolvan::Scenes {

Platform::GameObject* BuildContentObject(Platform::Scene& scene, const char* prefab, const char* name,
                                         const char* where);

// The object's component of type T, added when its prefab did not carry one.
template <class T>
T* ComponentOf(Platform::GameObject& object) {
    if (auto* c = object.GetComponent<T>()) return c;
    return object.AddComponent<T>();
}

} // namespace Tolvan::Scenes
