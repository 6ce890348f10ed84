// Shared set-up of the endless-track tests: a real world with physics, tweens and content loading,
// every component type the road's content uses registered, and helpers to step frames and to add
// test content to the catalogue.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/bonus_run/bonus_run_registration.h"
#include "game/coin/coin_registration.h"
#include "game/core/scene_behaviours_registration.h"
#include "game/curve/curve_registration.h"
#include "game/level/level_registration.h"
#include "game/level/obstacle_model_pool.h"
#include "game/mystery_box/mystery_box_registration.h"
#include "game/obstacle/obstacle_registration.h"
#include "game/power_ups/power_up_registration.h"
#include "game/vfx/vfx_registration.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/physics/physics_registration.h"
#include "platform/physics/physics_world.h"
#include "platform/assets/model.h"
#include "platform/render/register_render_types.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

namespace LevelTest {

inline constexpr float kFrame = 1.0f / 60.0f;

inline void RegisterRoadTypes() {
    Tolvan::Platform::RegisterPhysicsTypes();
    Tolvan::Platform::RegisterRenderTypes();
    Tolvan::Curve::RegisterCurveTypes();
    Tolvan::Coin::RegisterCoinTypes();
    Tolvan::PowerUps::RegisterPowerUpTypes();
    Tolvan::Level::RegisterLevelTypes();
    Tolvan::Obstacle::RegisterObstacleTypes();
    Tolvan::Mystery::RegisterMysteryBoxTypes();
    Tolvan::BonusRun::RegisterBonusRunTypes();
    Tolvan::Vfx::RegisterVfxTypes();
    Tolvan::RegisterSceneBehaviourTypes();
}

// A catalogue entry made in the test.
inline Tolvan::Platform::AssetEntry Entry(const std::string& address, const std::string& type, nlohmann::ordered_json data,
                                          std::vector<std::string> labels = {}) {
    Tolvan::Platform::AssetEntry e;
    e.address = address;
    e.type = type;
    e.labels = labels;
    data["address"] = address;
    data["type"] = type;
    if (!labels.empty()) data["labels"] = labels;
    e.data = std::move(data);
    return e;
}

// An obstacle model pool over the test catalogue's labels "TestBig", "TestMedium" and "TestBike",
// built inactive so that a test can listen before it loads.
inline Tolvan::Level::ObstacleModelPool* TestModelPool(Tolvan::Platform::World& world) {
    auto* obj = Tolvan::Platform::GameObject::Create("ObstacleModelPool", world);
    obj->SetActive(false);
    auto* pool = obj->AddComponent<Tolvan::Level::ObstacleModelPool>();
    pool->bigObstacleLabelReference = "TestBig";
    pool->mediumObstacleLabelReference = "TestMedium";
    pool->bikeObstacleLabelReference = "TestBike";
    return pool;
}

// A world with physics, tweens and content. `shippedContent` reads the game's own assets folder;
// otherwise the catalogue starts empty for the test's own entries (added before Install()).
class RoadWorld : public ::testing::Test {
protected:
    explicit RoadWorld(bool shippedContent = false) : shipped_(shippedContent) {}

    Tolvan::Platform::World world;
    Tolvan::Platform::PhysicsWorld physics{world};

    void SetUp() override {
        RegisterRoadTypes();
        auto& registry = Tolvan::Platform::AssetRegistry::Get();
        registry.Clear();
        if (shipped_) registry.ScanDefault();
        Tolvan::Platform::ModelLibrary::Get().Clear();
        Tolvan::Platform::Tweens::Install(world);
    }
    void TearDown() override {
        Tolvan::Platform::Assets::Shutdown();
        Tolvan::Platform::AssetRegistry::Get().Clear();
        Tolvan::Platform::ModelLibrary::Get().Clear();
    }
    // Joins content loading to the frame loop (after the test's entries are in the catalogue).
    void Install() { Tolvan::Platform::Assets::Install(world); }
    void Frame() { world.Frame(kFrame); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

private:
    bool shipped_;
};

} // namespace LevelTest
