// The gameplay scene rides the selected items: the selected nitro trail is the flame the boost's
// look burns.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "game/vfx/speed_effect.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct RiderInRun : ::testing::Test {
    World world;
    UI::EventSystem events{world};
    std::unique_ptr<PhysicsWorld> physics;
    std::filesystem::path prefsDir =
        std::filesystem::temp_directory_path() / ("tolvan-rider-in-run-" + std::to_string(::getpid()));
    void SetUp() override {
        Time::Reset();
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        Scenes::RegisterAll();
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
    }
    void TearDown() override {
        std::vector<Scene*> scenes;
        for (auto& s : world.Scenes()) scenes.push_back(s.get());
        for (Scene* s : scenes) world.UnloadScene(s);
        Assets::Shutdown();
        physics.reset();
        InputActions::Get().ResetState();
        Time::Reset();
        std::filesystem::remove_all(prefsDir);
    }
};

TEST_F(RiderInRun, TheBoostBurnsTheSelectedTrail) {
    Scene* scene = world.CreateScene("gameplay", "scenes/gameplay");
    world.SetActiveScene(scene);
    Scenes::BuildGameplay(*scene);
    for (int i = 0; i < 5; ++i) world.Frame(1.0f / 60.0f);
    auto* speed = world.FindObjectOfType<Vfx::SpeedEffect>();
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(speed->nitroEffect, nullptr);
    // The flame is the one placed under the rider's nitro parent, the default trail's copy.
    Transform* parent = speed->nitroEffect->transform().Parent();
    while (parent && parent->gameObject().Name() != "NitroParent") parent = parent->Parent();
    ASSERT_NE(parent, nullptr) << "the flame is not the rider's selected trail";
    EXPECT_EQ(parent->ChildCount(), 1u);
    speed->PlaySpeedEffect();
    EXPECT_TRUE(speed->nitroEffect->IsPlaying());
}

} // namespace
