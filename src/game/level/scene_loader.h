#pragma once
// Adds and removes the content scenes (main-menu overlay, gameplay, garage) over the persistent
// scene. Every load is additive and asynchronous; the loader acts in the loads' completions.
// Its operations are invoked through scene wiring (controls, hooks, channel subscribers). A gameplay
// load is hidden under the screen cover until its road and scenery are laid: the first frame shown
// is complete; a retry fades to the cover first. A scene change (retry, home, garage) takes no other
// until it is done: the first press of a control that changes the scene counts, the rest are ignored.
#include <memory>
#include <string>

#include "game/event_channels/simple_event_channel.h"
#include "platform/assets/assets.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace Tolvan {

class SceneLoader : public Platform::Component {
public:
    std::shared_ptr<SimpleEventChannel> startGameEventChannel;
    std::string mainMenuUIScene; // asset label
    std::string gameplayScene;   // asset label
    std::string garageScene;     // asset reference (address)

    void Fields(Platform::FieldList& f) override {
        f("startGameEventChannel", startGameEventChannel)("mainMenuUIScene", mainMenuUIScene)("gameplayScene", gameplayScene)(
            "garageScene", garageScene);
    }

    // Advances the cover of scene changes.
    void Update() override;

    void Init();
    void StartGame();
    void GoHome();
    void Retry();
    void LoadGarageScene();

    const Platform::AsyncHandle& MainMenuUIHandle() const { return _mainMenuUIHandle; }
    const Platform::AsyncHandle& GameplayHandle() const { return _gameplayHandle; }
    const Platform::AsyncHandle& GarageHandle() const { return _garageHandle; }

    // True once the gameplay scene is loaded, active and its road laid ahead of the player.
    bool GameplayReady() const;

private:
    void LoadGameplayAndActivate();
    void ReloadGameplay();
    Platform::Routine DelayStartGameEvent();
    // False (and says so) while a scene change is under way; otherwise one begins.
    bool BeginSceneChange(const char* operation);

    // From a retry, going home or to the garage until the new scene is up (after a retry, until its
    // run has been started).
    bool _changing = false;
    Platform::AsyncHandle _mainMenuUIHandle;
    Platform::AsyncHandle _gameplayHandle;
    Platform::AsyncHandle _garageHandle;
    bool _runStarted = false; // the start-game channel was raised since the last retry began
};

} // namespace Tolvan
