// A following camera is kept out of what stands between it and its target: beside a big vehicle
// the camera stops at the vehicle's side instead of passing into it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {
namespace {

// Checks that a following camera is held in front of a box on one of its obstruction layers and
// ignores boxes on others. Each case puts a truck where the camera wants to be, steps the world,
// reads the camera's own transform, then removes the truck and checks the return to the offset.
// Unlike the brain's tests, this needs a physics world attached to the same world.
struct CameraObstruction : ::testing::Test {
    std::unique_ptr<World> world;
    std::unique_ptr<PhysicsWorld> physics;
    GameObject* target = nullptr;
    VirtualCamera* cam = nullptr;
    void SetUp() override {
        world = std::make_unique<World>();
        CameraBrain::Install(*world);
        physics = std::make_unique<PhysicsWorld>(*world);
        world->SetActiveScene(world->CreateScene("cameras", "tests/cameras"));
        GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
        target = GameObject::Create("Bike", *world);
        cam = GameObject::Create("Follow", *world)->AddComponent<VirtualCamera>();
        cam->follow = &target->transform();
        cam->followOffset = {0, 3, -6};
        // Without damping the camera takes its place at once, so a position short of the offset
        // can only come from the obstruction.
        cam->damping = {0, 0, 0};
    }
    // Physics was built on a reference to the world, so it is released first.
    void TearDown() override {
        physics.reset();
        world.reset();
    }
    // A truck-sized box whose near face stands `distance` behind the target, on `layer`.
    GameObject* Truck(float distance, const char* layer) {
        GameObject* t = GameObject::Create("Truck", *world);
        t->SetLayer(Layers::NameToLayer(layer));
        // The box is 10 long, so its centre lies 5 beyond the near face. A distance of 2 gives a
        // centre at z = -7 and a box from -12 to -2, around the camera's usual z of -6.
        t->transform().SetPosition({0, 1.5f, -distance - 5});
        t->AddComponent<BoxCollider>()->SetSize({3, 3, 10});
        return t;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world->Frame(1.0f / 60.0f);
    }
};

TEST_F(CameraObstruction, TheCameraStopsShortOfAnObstacleOnItsLayersAndPassesOthers) {
    const struct {
        const char* layer;
        uint32_t mask;
        bool held;
    } cases[] = {
        {"Traffic", Layers::GetMask("Obstacle", "Traffic"), true},
        {"Obstacle", Layers::GetMask("Obstacle", "Traffic"), true},
        {"Default", Layers::GetMask("Obstacle", "Traffic"), false},
        {"Traffic", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + (c.mask ? "" : ", no obstruction layers"));
        cam->obstructionLayers = c.mask;
        GameObject* truck = Truck(2.0f, c.layer);
        Run(2);
        const glm::vec3 p = cam->transform().Position();
        if (c.held) {
            EXPECT_GT(p.z, -2.0f) << "on the bike's side of the truck";
            EXPECT_FALSE(truck->GetComponent<BoxCollider>()->ContainsPoint(p));
        } else {
            EXPECT_NEAR(p.z, -6.0f, 1e-3f) << "at its offset";
        }
        // The truck must go before the next case, or it would still block the view there.
        Destroy(truck);
        Run(2);
        EXPECT_NEAR(cam->transform().Position().z, -6.0f, 1e-3f) << "back at its offset once the way is clear";
    }
}

} // namespace
} // namespace Tolvan::Platform
