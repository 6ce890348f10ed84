// The road the rider rides on: one surface under the whole stretch around the rider, so that no seam
// between tiles or level pieces stands in the way. Where two tile colliders met flush, the bike's box
// caught on the next tile's front face and stopped for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../game/movement/ride_fixture.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/input/input_actions.h"
#include "platform/screen.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "scenes/install/road.h"
#include "scenes/scenes.h"
#include "shipped_ride.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct ShippedSeams : Testing::ShippedRide {
    void LayTiles(int count) {
        for (int i = 0; i < count; ++i) {
            nlohmann::ordered_json node = {{"prefab", "levels/parts/road_tile"}, {"position", {0, 0, 30 * i - 30}}};
            Assets::BuildObject(node, *world.ActiveScene(), nullptr, "seam test")->SetActive(true);
        }
    }
    float SurfaceY(float x, float z) {
        RaycastHit hit;
        if (!Physics::Raycast({x, 2, z}, {0, -1, 0}, hit, 5, Layers::GetMask("Road"))) return -1e9f;
        return hit.point.y;
    }
};

} // namespace

TEST_F(ShippedSeams, TheSurfaceIsOneFlatGroundBetweenTwoWallsThatRaysFindEverywhereAndTilesAddNone) {
    // The bike's ground check casts down: it finds the road across the lanes, near and far.
    Scenes::AddRoadSurface(*world.ActiveScene());
    Frames(1);
    for (float z : {-1000.0f, -3.7f, 0.0f, 29.99f, 30.0f, 451.3f, 999.9f, 5000.0f})
        for (float x : {-4.0f, -3.0f, 0.0f, 3.0f, 4.0f}) EXPECT_NEAR(SurfaceY(x, z), 0.0f, 1e-3f) << "x " << x << ", z " << z;
    // The rails are walls at x = -4.1 and 4.1, near and far, as high as anything flies.
    for (float z : {-1000.0f, 10.0f, 5000.0f})
        for (float y : {0.3f, 1.0f, 20.0f})
            for (float side : {-1.0f, 1.0f}) {
                RaycastHit hit;
                ASSERT_TRUE(Physics::Raycast({0, y, z}, {side, 0, 0}, hit, 10, Layers::GetMask("Wall")));
                EXPECT_NEAR(hit.point.x, Scenes::kRailInnerX * side, 1e-3f);
                EXPECT_NEAR(hit.normal.x, -side, 1e-3f) << "it faces the road";
            }
    // The shipped tile brings its rails, and no surface that would meet the next one at a seam.
    world.UnloadScene(world.ActiveScene());
    world.SetActiveScene(world.CreateScene("tiles", "tiles"));
    LayTiles(2);
    Frames(1);
    for (float z : {1.0f, 15.0f, 29.9f, 30.1f}) EXPECT_LT(SurfaceY(0, z), -1.0f) << "z " << z;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0.6f, 10}, {1, 0, 0}, hit, 10)) << "nor rails of its own";
}

TEST_F(ShippedSeams, DriftingAcrossTheLanesOverShippedTilesTheBikeNeverStalls) {
    LayTiles(110);
    BuildBike();
    Scenes::AddRoadSurface(*world.ActiveScene());
    kart->maxSpeed = 30;
    Seconds(1);
    auto& actions = world.Get<InputActions>();
    auto drift = [&](int direction) {
        actions.FeedRelease("Drift");
        if (direction != 0)
            actions.FeedPress("Drift", glm::vec2(direction < 0 ? Screen::Width() * 0.25f : Screen::Width() * 0.75f,
                                                 Screen::Height() * 0.5f));
    };
    // Weave between the lanes the way the autopilot does: drift toward a lane, steer in, let go.
    float previousZ = bike->transform().Position().z;
    int stalled = 0;
    for (int second = 0; second < 100 && bike->transform().Position().z < 3100; ++second) {
        const float target = (second % 3 == 0) ? 3.0f : (second % 3 == 1 ? -3.0f : 0.0f);
        for (int f = 0; f < 60; ++f) {
            const float dx = target - bike->transform().Position().x;
            actions.FeedValue("Move", {std::clamp(dx / 1.5f, -1.0f, 1.0f), 0});
            if (f == 0) drift(dx < 0 ? -1 : 1);
            if (std::abs(dx) < 0.4f) drift(0);
            Frames(1);
        }
        const float z = bike->transform().Position().z;
        if (z - previousZ < 10.0f) ++stalled;
        previousZ = z;
    }
    EXPECT_EQ(stalled, 0) << "the bike caught on a seam";
    EXPECT_GT(bike->transform().Position().z, 2000.0f);
}

namespace {
struct StuckSeeds : ::testing::TestWithParam<uint64_t> {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
};
} // namespace

// Seeds on which the autopilot's bike caught on a tile seam and stopped for good, or was thrown off
// the road while dying and fell for ever: every run ends, and no ride is cut short by being stuck.
TEST_P(StuckSeeds, EveryRunOfTheAutopilotEndsAndNoneIsStuck) {
    AutopilotStats::Get() = {};
    Scenes::RunOptions o;
    o.headless = true;
    o.autopilot = true;
    o.offline = true;
    o.seconds = 120;
    o.seed = GetParam();
    o.logLevel = "info";
    LogCapture log;
    ASSERT_EQ(App::RunGame(o), 0);
    EXPECT_FALSE(log.Contains("Rider crashed: stuck")) << "seed " << GetParam();
    // Each death completes: as many "Player is dead" as "Player is dying", but for one cut off by the end.
    const int dying = log.Count(LogLevel::Info, "Player is dying"), dead = log.Count(LogLevel::Info, "Player is dead");
    EXPECT_GE(dead, dying - 1) << "seed " << GetParam();
    EXPECT_GE(AutopilotStats::Get().runs, dead) << "every finished death led to a new run";
}

INSTANTIATE_TEST_SUITE_P(Seeds, StuckSeeds, ::testing::Values(1u, 5u, 17u));
