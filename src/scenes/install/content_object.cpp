/*
 * Builds an object from a content prefab, or an empty named one in its place, so callers get an
 * object either way.
 */
#include "scenes/install/content_object.h"

#include "platform/assets/assets.h"

namespace Tolvan::Scenes {

using namespace Platform;

GameObject* BuildContentObject(Scene& scene, const char* prefab, const char* name, const char* where) {
    if (GameObject* built = Assets::BuildObject({{"prefab", prefab}}, scene, nullptr, where)) return built;
    return GameObject::Create(name, &scene);
}

} // namespace Tolvan::Scenes
