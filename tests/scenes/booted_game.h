#pragma once
// The whole game booted into its scenes, offline unless a test says otherwise, with its own
// preferences file in a fresh folder: the world with assets, tweens, cameras, sound, physics, input
// and UI events, the boot scene loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/online_services.h"
#include "scenes/scenes.h"

struct BootedGame : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<Tolvan::Platform::World> world;
    std::unique_ptr<Tolvan::Platform::PhysicsWorld> physics;
    std::unique_ptr<Tolvan::Platform::InputSystem> input;
    std::unique_ptr<Tolvan::Platform::UI::EventSystem> events;

    // Runs once the preferences file is open, before anything is built.
    virtual void BeforeBoot() {}
    // The online side the game starts with: none.
    virtual Tolvan::Scenes::OnlineOptions Online() {
        Tolvan::Scenes::OnlineOptions online;
        online.offline = true;
        return online;
    }

    void SetUp() override {
        using namespace Tolvan::Platform;
        dir = std::filesystem::temp_directory_path() / ("tolvan-game-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Prefs::Open(dir / "prefs.json");
        BeforeBoot();
        world = std::make_unique<World>();
        Tolvan::Scenes::OnlineServices::Of(*world).Start(Online());
        Assets::Install(*world);
        Tweens::Install(*world);
        CameraBrain::Install(*world);
        AudioSystem::Install(*world);
        physics = std::make_unique<PhysicsWorld>(*world);
        input = std::make_unique<InputSystem>(*world);
        events = std::make_unique<UI::EventSystem>(*world);
        Tolvan::Scenes::RegisterAll();
        Assets::LoadSceneAsync(Tolvan::Scenes::kBootScene, LoadSceneMode::Single, true, 100);
    }
    void TearDown() override {
        while (!world->Scenes().empty()) world->UnloadScene(world->Scenes().back().get());
        Tolvan::Platform::Assets::Shutdown();
        events.reset();
        input.reset();
        physics.reset();
        world.reset(); // its online services stop with it
        std::filesystem::remove_all(dir);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(1.0f / 60.0f);
    }
};
