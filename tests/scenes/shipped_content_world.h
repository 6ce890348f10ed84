#pragma once
// A world with the shipped asset catalogue, every scene type registered and one active scene, for
// tests that build shipped content; the log is captured so a test can ask for a quiet one.
#include <gtest/gtest.h>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "scenes/scenes.h"

struct ShippedContentWorld : ::testing::Test {
    Tolvan::Platform::World world;
    Tolvan::Platform::Scene* scene = nullptr;
    Tolvan::Platform::LogCapture log;
    void SetUp() override {
        using namespace Tolvan::Platform;
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        Tolvan::Scenes::RegisterAll();
        scene = world.CreateScene("test", "scenes/test");
        world.SetActiveScene(scene);
    }
    void TearDown() override { Tolvan::Platform::Assets::Shutdown(); }
    void ExpectQuietLog() {
        using Tolvan::Platform::LogLevel;
        for (const Tolvan::Platform::LogLine& l : log.Lines())
            EXPECT_TRUE(l.level != LogLevel::Warning && l.level != LogLevel::Error) << l.text;
    }
};
