#include "game/core/scene_loader.h"
#include "game/core/scene_object_pool.h"
#include "game/core/temp.h"
#include "game/event_channels/event_subscribers.h"
#include "game/event_channels/float_event_channel.h"
#include "platform/assets/assets.h"
#include "platform/sprite.h"
#include "scenes/scenes.h"
#include "scenes/start_signal.h"

namespace Tolvan::Scenes {

using namespace Platform;

void RegisterAll() {
    Asset::Register<Sprite>("Sprite");
    Asset::Register<SimpleEventChannel>("SimpleEventChannel");
    Asset::Register<FloatEventChannel>("FloatEventChannel");
    Asset::Register<ScoreIncreaseEventChannel>("ScoreIncreaseEventChannel");
    Asset::Register<PowerUpUpdateEventChannel>("PowerUpUpdateEventChannel");

    Component::Register<Temp>("Temp");
    Component::Register<SceneLoader>("SceneLoader");
    Component::Register<SceneObjectPool>("SceneObjectPool");
    Component::Register<SimpleEventSubscriber>("SimpleEventSubscriber");
    Component::Register<ScoreIncreaseEventSubscriber>("ScoreIncreaseEventSubscriber");
    Component::Register<PowerUpUpdateEventSubscriber>("PowerUpUpdateEventSubscriber");
    Component::Register<StartSignal>("StartSignal");

    Assets::RegisterSceneBuilder("boot", BuildBoot);
    Assets::RegisterSceneBuilder("persistent", BuildPersistent);
    Assets::RegisterSceneBuilder("main_menu_ui", BuildMainMenu);
    Assets::RegisterSceneBuilder("gameplay", BuildGameplay);
    Assets::RegisterSceneBuilder("garage", BuildGarage);
}

} // namespace Tolvan::Scenes
