// A boosted drift straight into a thin guard rail: the bike stays on the road side of the rail,
// at every speed the boost gives.
#include <gtest/gtest.h>

#include <cmath>

#include "game/movement/ride_fixture.h"
#include "platform/input/input_actions.h"
#include "platform/screen.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
struct GuardRail : Testing::RideFixture, ::testing::WithParamInterface<float> {};
} // namespace

TEST_P(GuardRail, ABoostedDriftIntoTheRailNeverGoesThroughIt) {
    // The level pieces' rails: 0.2 thick, inner faces at x = +-5.5.
    Testing::TestRoadOptions rails;
    rails.halfWidth = 5.5f;
    rails.wallThickness = 0.2f;
    rails.wallHeight = 1.2f;
    Testing::BuildTestRoad(*world.ActiveScene(), rails);
    BuildBike();
    kart->maxSpeed = GetParam();
    Seconds(1);
    kart->SetDriftPower(kart->driftPowerThreshold);
    auto& actions = world.Get<InputActions>();
    for (int side : {+1, -1}) {
        actions.FeedPress("Drift", glm::vec2(side > 0 ? Screen::Width() * 0.9f : Screen::Width() * 0.1f, Screen::Height() * 0.5f));
        actions.FeedValue("Move", {static_cast<float>(side), 0});
        kart->BoostUtility(3);
        float widest = 0, lowest = 1e9f;
        for (int i = 0; i < 60 * 3; ++i) {
            Frames(1);
            widest = std::max(widest, std::abs(bike->transform().Position().x));
            lowest = std::min(lowest, bike->transform().Position().y);
        }
        actions.FeedRelease("Drift");
        EXPECT_LT(widest, 5.5f) << "side " << side << ": the bike went through the rail";
        EXPECT_GT(lowest, -0.5f) << "side " << side << ": the bike fell under the road";
    }
}

INSTANTIATE_TEST_SUITE_P(CruisingSpeeds, GuardRail, ::testing::Values(25.0f, 45.0f, 60.0f));
