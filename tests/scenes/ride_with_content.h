#pragma once
// A ride on the flat test road with the shipped content catalogue read and every type registered:
// for tests that build parts of the gameplay scene (the HUD, the run flow) around a test bike.
#include "../game/movement/ride_fixture.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/tween/tween.h"
#include "scenes/scenes.h"

namespace Tolvan::Testing {

struct RideWithContent : RideFixture {
    void SetUp() override {
        RideFixture::SetUp();
        Platform::AssetRegistry::Get().Clear();
        Platform::AssetRegistry::Get().ScanDefault();
        Platform::Assets::Install(world);
        Platform::Tweens::Install(world);
        Scenes::RegisterAll();
    }
    void TearDown() override {
        Platform::Assets::Shutdown();
        RideFixture::TearDown();
    }
};

} // namespace Tolvan::Testing
