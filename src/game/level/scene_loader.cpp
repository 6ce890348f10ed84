/*
 * Moves the game between menu, gameplay and garage by loading and unloading scenes additively.
 * Going home, retrying and entering the garage each claim the _changing flag first, then run as a
 * chain of completion callbacks whose last step clears it. The stored handles name what the next
 * change must unload. Gameplay loads run under a screen cover that is held until GameplayReady
 * reports the road laid. Callbacks may arrive after this component is gone, so they test a life
 * token before touching its members.
 */
#include "game/level/scene_loader.h"

#include "game/level/infinite_spawner/infinite_spawner.h"
#include "platform/log.h"
#include "platform/screen_fade.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

namespace Tolvan {

using namespace Platform;

namespace {

AsyncHandle LoadAdditive(const std::string& key) { return Assets::LoadSceneAsync(key, LoadSceneMode::Additive, true, 100); }

void Activate(const AsyncHandle& h) {
    if (Scene* s = h.GetScene()) s->GetWorld().SetActiveScene(s);
}

bool IsSceneLoaded(const World& world, const std::string& path) {
    Scene* s = world.FindSceneByPath(path);
    return s && s->IsLoaded();
}

} // namespace

void SceneLoader::Update() { ScreenFade::Update(GetWorld()); }

// AllLaid is also true when no chain is enabled, so the scene has to be loaded and active before
// its answer means anything.
bool SceneLoader::GameplayReady() const {
    Scene* s = _gameplayHandle.IsDone() ? _gameplayHandle.GetScene() : nullptr;
    // The handle may be the last ride's, released: its scene counts only while it is the active one.
    return s && GetWorld().ActiveScene() == s && s->IsLoaded() && Level::InfiniteSpawner::Chain::AllLaid();
}

// A caller that gets true owns the flag and must see that it is cleared on each way out, including
// early returns; otherwise later scene changes are ignored.
bool SceneLoader::BeginSceneChange(const char* operation) {
    if (_changing) {
        Log::Infof("{} ignored: a scene change is under way", operation);
        return false;
    }
    _changing = true;
    return true;
}

void SceneLoader::LoadGameplayAndActivate() {
    auto life = LifeToken();
    // Whatever shows now goes under the cover at once; the new world is shown when it is laid.
    ScreenFade::Cover(GetWorld(), 0, {}, [this, life] { return !Alive(life) || GameplayReady(); });
    // The handle is stored and the scene activated before the flag is cleared, so a change that
    // starts right afterwards unloads this scene.
    LoadAdditive(gameplayScene).OnCompleted([this, life](AsyncHandle h) {
        if (!Alive(life)) return;
        _gameplayHandle = h;
        Activate(h);
        _changing = false;
    });
}

void SceneLoader::Init() {
    auto life = LifeToken();
    if (_mainMenuUIHandle.IsValid()) {
        // The menu is loaded again only once the old copy has gone, so two never stand side by
        // side.
        Assets::UnloadSceneAsync(_mainMenuUIHandle).OnCompleted([this, life](AsyncHandle) {
            if (!Alive(life)) return;
            _mainMenuUIHandle = LoadAdditive(mainMenuUIScene);
        });
    } else {
        _mainMenuUIHandle = LoadAdditive(mainMenuUIScene);
    }
    if (_gameplayHandle.IsValid()) return;
    LoadGameplayAndActivate();
}

void SceneLoader::StartGame() {
    Log::Info("Start game");
    // Tells DelayStartGameEvent that this run has begun, so it does not raise the start event a
    // second time.
    _runStarted = true;
    if (_mainMenuUIHandle.IsValid()) Assets::UnloadSceneAsync(_mainMenuUIHandle);
}

void SceneLoader::GoHome() {
    if (!BeginSceneChange("Go home")) return;
    Log::Info("Go home");
    Clock().SetTimeScale(1);
    Tweens::KillAll();
    _mainMenuUIHandle = LoadAdditive(mainMenuUIScene);
    auto life = LifeToken();
    // The garage is unloaded only if its scene, looked up by path, is loaded. This lookup runs
    // beside the gameplay one and leaves the flag alone; the gameplay branch ends the change.
    Assets::LoadResourceLocationsAsync(garageScene).OnCompleted([this, life](AsyncHandle locations) {
        if (!Alive(life) || locations.Locations().empty()) return;
        if (IsSceneLoaded(GetWorld(), locations.Locations().front().internalId)) {
            Assets::UnloadSceneAsync(_garageHandle);
            Log::Info("Unloading garage scene");
        }
    });
    Assets::LoadResourceLocationsAsync(gameplayScene).OnCompleted([this, life](AsyncHandle locations) {
        if (!Alive(life)) return;
        if (locations.Locations().empty()) {
            _changing = false;
            return;
        }
        // Coming from a ride, the old gameplay scene must be gone before it is loaded afresh;
        // coming from the garage, there is none and the load starts at once. Unlike Retry, neither
        // path queues the start event.
        if (IsSceneLoaded(GetWorld(), locations.Locations().front().internalId)) {
            Assets::UnloadSceneAsync(_gameplayHandle).OnCompleted([this, life](AsyncHandle) {
                if (Alive(life)) LoadGameplayAndActivate();
            });
        } else {
            LoadGameplayAndActivate();
        }
    });
}

void SceneLoader::Retry() {
    if (!BeginSceneChange("Retry")) return;
    Log::Info("Retry");
    // Cleared before the new scene is loaded, so that a StartGame call made by that scene is not
    // overwritten.
    _runStarted = false;
    Clock().SetTimeScale(1);
    Tweens::KillAll();
    auto life = LifeToken();
    // The ride fades out; the next one is put together under the cover.
    ScreenFade::Cover(
        GetWorld(), ScreenFade::CoverSeconds(GetWorld()),
        [this, life] {
            if (Alive(life)) ReloadGameplay();
        },
        [this, life] { return !Alive(life) || GameplayReady(); });
}

// Unloads, looks up the scene's path, then loads, each step waiting for the one before. If the
// scene has no location or still counts as loaded after the unload, the reload is given up and the
// flag is freed.
void SceneLoader::ReloadGameplay() {
    auto life = LifeToken();
    Assets::UnloadSceneAsync(_gameplayHandle).OnCompleted([this, life](AsyncHandle) {
        if (!Alive(life)) return;
        Assets::LoadResourceLocationsAsync(gameplayScene).OnCompleted([this, life](AsyncHandle locations) {
            if (!Alive(life)) return;
            if (locations.Locations().empty() || IsSceneLoaded(GetWorld(), locations.Locations().front().internalId)) {
                _changing = false;
                return;
            }
            _gameplayHandle = LoadAdditive(gameplayScene);
            _gameplayHandle.OnCompleted([this, life](AsyncHandle h) {
                if (!Alive(life)) return;
                Activate(h);
                // The flag stays set here; the routine clears it after its waits, so going home or
                // retrying is ignored until the new run is up.
                StartRoutine(DelayStartGameEvent());
            });
        });
    });
}

void SceneLoader::LoadGarageScene() {
    if (!BeginSceneChange("Garage")) return;
    Tweens::KillAll();
    Assets::UnloadSceneAsync(_mainMenuUIHandle);
    auto life = LifeToken();
    // The garage load waits for the gameplay scene to go, but not for the menu. Its handle is kept
    // so that GoHome can unload it.
    Assets::UnloadSceneAsync(_gameplayHandle).OnCompleted([this, life](AsyncHandle) {
        if (!Alive(life)) return;
        LoadAdditive(garageScene).OnCompleted([this, life](AsyncHandle h) {
            if (!Alive(life)) return;
            _garageHandle = h;
            Activate(h);
            _changing = false;
        });
    });
}

Routine SceneLoader::DelayStartGameEvent() {
    co_await WaitSeconds{0.25f};
    // The run begins when the road can be seen: once the cover has lifted.
    co_await WaitUntil{[&world = GetWorld()] { return ScreenFade::Alpha(world) <= 0.0f && !ScreenFade::Held(world); }};
    // The new scene may have started its run already (a scripted ride starts at once): the
    // start-game channel is raised once per run.
    if (startGameEventChannel && !_runStarted) startGameEventChannel->RaiseEvent();
    _changing = false; // the new run is up
}

} // namespace Tolvan
