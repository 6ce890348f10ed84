#pragma once
// A headless ride on the test road (see ride_fixture.h) with the shipped asset catalogue and every
// scene type registered, for rides through the scenes' own wiring and content.
#include "../game/movement/ride_fixture.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "scenes/scenes.h"

namespace Tolvan::Testing {

struct ShippedRide : RideFixture {
    void SetUp() override {
        RideFixture::SetUp();
        Platform::AssetRegistry::Get().Clear();
        Platform::AssetRegistry::Get().ScanDefault();
        Platform::Assets::Install(world);
        Scenes::RegisterAll();
    }
    void TearDown() override {
        Platform::Assets::Shutdown();
        RideFixture::TearDown();
    }
};

} // namespace Tolvan::Testing
