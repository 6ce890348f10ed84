#pragma once
// A World booted as the game boots one, for tests: the shipped content catalogue, its online
// services, assets, tweens, cameras, sound, physics, input and UI events, then the boot scene
// loading. Dropping it unloads every scene, stops its services and puts back what the boot changed
// outside the world.
#include <memory>
#include <optional>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/online_services.h"
#include "scenes/scenes.h"

namespace Tolvan::Testing {

struct GameWorldOptions {
    bool audio = true;     // the sound system (headless: the null device)
    bool input = true;     // the input system that reads the window's events
    bool bootScene = true; // load the boot scene (and with it the whole game)
    int screenWidth = 0;   // the screen's size while the world lives; 0: as it is
    int screenHeight = 0;
    std::optional<Scenes::OnlineOptions> online; // the world's online services, started before the boot
};

class GameWorld {
public:
    explicit GameWorld(GameWorldOptions options = {}) : options_(options) {
        using namespace Platform;
        if (options_.screenWidth > 0) Screen::SetSize(options_.screenWidth, options_.screenHeight);
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        world = std::make_unique<World>();
        if (options_.online) Scenes::OnlineServices::Of(*world).Start(*options_.online);
        Assets::Install(*world);
        Tweens::Install(*world);
        CameraBrain::Install(*world);
        if (options_.audio) AudioSystem::Install(*world);
        physics = std::make_unique<PhysicsWorld>(*world);
        if (options_.input) input = std::make_unique<InputSystem>(*world);
        events = std::make_unique<UI::EventSystem>(*world);
        Scenes::RegisterAll();
        if (options_.bootScene) Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single, true, 100);
    }
    ~GameWorld() {
        using namespace Platform;
        while (!world->Scenes().empty()) world->UnloadScene(world->Scenes().back().get());
        Assets::Shutdown();
        events.reset();
        input.reset();
        physics.reset();
        world.reset();
        if (options_.screenWidth > 0) Screen::SetSize(1280, 720);
    }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // Runs `n` frames of 1/60 s.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(1.0f / 60.0f);
    }

    std::unique_ptr<Platform::World> world;
    std::unique_ptr<Platform::PhysicsWorld> physics;
    std::unique_ptr<Platform::InputSystem> input;
    std::unique_ptr<Platform::UI::EventSystem> events;

private:
    GameWorldOptions options_;
};

} // namespace Tolvan::Testing
