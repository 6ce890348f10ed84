/*
 * Fills the given scene with one object, whose Temp component receives the persistent scene label.
 */
#include "game/core/temp.h"
#include "platform/game_object.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

void BuildBoot(Platform::Scene& scene) {
    auto* boot = Platform::GameObject::Create("Boot", &scene);
    boot->AddComponent<Temp>()->sceneLabel = kPersistentLabel;
}

} // namespace Tolvan::Scenes
