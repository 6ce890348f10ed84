#include "game/core/scene_loader.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "scenes/scenes.h"
#include "scenes/start_signal.h"

namespace Tolvan::Scenes {

using namespace Platform;

void BuildPersistent(Scene& scene) {
    auto* obj = GameObject::Create("SceneLoader", &scene);
    obj->SetActive(false);
    auto* loader = obj->AddComponent<SceneLoader>();
    loader->startGameEventChannel = Assets::Shared<SimpleEventChannel>(kStartGameChannel);
    loader->mainMenuUIScene = kMainMenuLabel;
    loader->gameplayScene = kGameplayLabel;
    loader->garageScene = kGarageAddress;
    auto* start = obj->AddComponent<StartSignal>();
    start->onStart.AddListener(loader, &SceneLoader::Init);
    obj->SetActive(true);
}

} // namespace Tolvan::Scenes
