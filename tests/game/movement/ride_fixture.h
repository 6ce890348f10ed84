#pragma once
// A headless ride: the real physics, tweens and input, a flat test road with walls, and a bike
// with the game's rider body (box collider, rigid body) and KartController.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "game/movement/kart_controller.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "game/movement/rider_body.h"
#include "support/test_road.h"

namespace Tolvan::Testing {

struct RideFixture : ::testing::Test {
    Platform::World world;
    std::unique_ptr<Platform::PhysicsWorld> physics;
    std::filesystem::path prefsDir;
    Platform::GameObject* road = nullptr;
    Platform::GameObject* bike = nullptr;
    Platform::Rigidbody* body = nullptr;
    Movement::KartController* kart = nullptr;
    Platform::VirtualCamera* camera = nullptr;

    void SetUp() override {
        using namespace Platform;
        prefsDir = std::filesystem::temp_directory_path() /
                   ("tolvan-ride-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        world.SetActiveScene(world.CreateScene("ride", "ride"));
    }
    void TearDown() override {
        using namespace Platform;
        Tweens::KillAll();
        physics.reset();
        std::filesystem::remove_all(prefsDir);
    }

    void BuildRoad() { road = Testing::BuildTestRoad(*world.ActiveScene()); }

    // The bike's origin is at the bottom of its box, which reaches 0.1 below it, so that the bike
    // rests with its origin just above the road and the ground ray starts outside the road.
    Movement::KartController* BuildBike(glm::vec3 position = {0, 0.1f, 0}) {
        using namespace Platform;
        bike = GameObject::Create("Bike", world);
        bike->SetTag("Player");
        bike->SetLayer(Layers::NameToLayer("Player"));
        bike->transform().SetPosition(position);
        body = Movement::AddRiderBody(*bike);
        GameObject* cam = GameObject::Create("FollowCamera", world);
        camera = cam->AddComponent<VirtualCamera>();
        camera->follow = &bike->transform();
        kart = bike->AddComponent<Movement::KartController>();
        kart->camera = camera;
        return kart;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
};

} // namespace Tolvan::Testing
