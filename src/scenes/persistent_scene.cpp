#include "game/advertisement/advertisement.h"
#include "game/level/scene_loader.h"
#include "scenes/run_options.h"
#include "game/server/authentication.h"
#include "game/server/save_load/loader.h"
#include "game/progress/player_data_so.h"
#include "game/server/save_load/saver.h"
#include "scenes/online_services.h"
#include "game/event_channels/event_subscribers.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "scenes/install/run_flow.h"
#include "scenes/install/audio.h"
#include "scenes/progress_notice.h"
#include "scenes/scenes.h"
#include "game/core/start_signal.h"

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
    // A started run removes the menu overlay.
    auto* sub = obj->AddComponent<SimpleEventSubscriber>();
    sub->simpleEventChannel = loader->startGameEventChannel;
    sub->onEventRaised.AddListener(loader, &SceneLoader::StartGame);
    auto* retry = obj->AddComponent<SimpleEventSubscriber>();
    retry->simpleEventChannel = Assets::Shared<SimpleEventChannel>(kRetryChannel);
    retry->onEventRaised.AddListener(loader, &SceneLoader::Retry);
    obj->SetActive(true);

    // Sign-in, then the load of the record; the saver follows changes to it.
    auto playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress);
    auto* online = GameObject::Create("Online", &scene);
    online->SetActive(false);
    auto* auth = online->AddComponent<Server::Authentication>();
    auto* load = online->AddComponent<Server::SaveLoad::Loader>();
    load->playerDataSO = playerData;
    auto* save = online->AddComponent<Server::SaveLoad::Saver>();
    save->playerData = playerData;
    save->loader = load;
    OnlineServices::Attach(*auth);
    OnlineServices::Attach(*load);
    OnlineServices::Attach(*save);
    // Every player owns the starting power-ups: a loaded record without them gets them before
    // anyone reads it.
    load->onLoaded.AddListener([playerData] {
        if (playerData) Server::SaveLoad::GrantStartingPowerUps(playerData->playerData, playerData->startingPowerUps);
    });
    OnlineServices::WireSignIn(*auth, *load, *save);
    // The gameplay scene learns of the load, and sends the end of a run, on channels.
    auto loaded = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    load->onLoaded.AddListener([loaded] { loaded->RaiseEvent(); });
    auto* runEnded = online->AddComponent<SimpleEventSubscriber>();
    runEnded->simpleEventChannel = Assets::Shared<SimpleEventChannel>(kRunEndedChannel);
    runEnded->onEventRaised.AddListener(save, &Server::SaveLoad::Saver::Save);
    auto* recordChanged = online->AddComponent<SimpleEventSubscriber>();
    recordChanged->simpleEventChannel = Assets::Shared<SimpleEventChannel>(kRecordChangedChannel);
    recordChanged->onEventRaised.AddListener(save, &Server::SaveLoad::Saver::Save);
    online->SetActive(true);

    // The ads: enabled once the age gate is passed (they read the player's age then).
    auto* adsObject = GameObject::Create("Ads", &scene);
    adsObject->SetActive(false);
    auto* ads = adsObject->AddComponent<Monetization::Advertisement>();
    ads->playerDataSO = playerData;
    if (const RunOptions& options = CurrentRunOptions(scene.GetWorld()); !options.adAppKey.empty()) ads->appKey = options.adAppKey;

    InstallAudioManager(scene);
    InstallProgressNotice(scene);
}

} // namespace Tolvan::Scenes
