#pragma once
// The whole game booted into its scenes, offline unless a test says otherwise, with its own
// preferences file in a fresh folder: the world with assets, tweens, cameras, sound, physics, input
// and UI events, the boot scene loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/prefs.h"
#include "scenes/online_services.h"
#include "support/game_world.h"
#include "support/expected_errors.h"

struct BootedGame : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    std::filesystem::path dir;
    std::unique_ptr<Tolvan::Testing::GameWorld> game;
    Tolvan::Platform::World* world = nullptr;
    Tolvan::Platform::PhysicsWorld* physics = nullptr;
    Tolvan::Platform::InputSystem* input = nullptr;
    Tolvan::Platform::UI::EventSystem* events = nullptr;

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
        game = std::make_unique<Tolvan::Testing::GameWorld>(Tolvan::Testing::GameWorldOptions{.online = Online()});
        world = game->world.get();
        physics = game->physics.get();
        input = game->input.get();
        events = game->events.get();
    }
    void TearDown() override {
        game.reset(); // the world's online services stop with it
        world = nullptr;
        std::filesystem::remove_all(dir);
    }
    void Frames(int n) { game->Frames(n); }
};
