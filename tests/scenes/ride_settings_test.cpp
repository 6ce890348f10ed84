// The shipped ride settings: the cruising speed that a run climbs to, and a nitro bar within reach.
#include <gtest/gtest.h>

#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/movement/ride_settings_so.h"
#include "platform/input/input_actions.h"
#include "ride_with_content.h"
#include "scenes/install/traffic.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct ShippedRide : Testing::RideWithContent {};

TEST_F(ShippedRide, TheCruisingSpeedDoublesWithinThreeMinutesAndClimbsFromTheStart) {
    auto ride = Assets::Shared<Movement::RideSettingsSO>(Scenes::kRideSettingsAddress);
    ASSERT_TRUE(ride);
    BuildRoad();
    BuildBike();
    kart->SetEnabled(false); // the ramp runs by itself; the bike stays put
    auto* ramp = bike->AddComponent<Movement::IncreaseSpeed>();
    Scenes::InstallTraffic(*ramp, *ride);
    Frames(1);
    const float start = kart->maxSpeed;
    EXPECT_NEAR(start, ride->rampStartSpeed, 0.1f);
    struct Sample {
        float seconds;
        float atLeast; // share of the start speed
    };
    // Felt early: a quarter faster within half a minute; doubled at three minutes.
    const Sample samples[] = {{30, 1.25f}, {90, 1.6f}, {180, 2.0f}};
    float elapsed = 0;
    for (const Sample& s : samples) {
        Seconds(s.seconds - elapsed);
        elapsed = s.seconds;
        EXPECT_GE(kart->maxSpeed, start * s.atLeast) << "after " << s.seconds << " s";
    }
}

TEST_F(ShippedRide, OneAndAHalfSecondsOfDriftingFillMostOfTheNitroBar) {
    auto ride = Assets::Shared<Movement::RideSettingsSO>(Scenes::kRideSettingsAddress);
    ASSERT_TRUE(ride);
    BuildRoad();
    BuildBike({4.0f, 0.1f, 0});
    kart->driftPowerThreshold = ride->driftPowerThreshold;
    kart->driftPowerIncreaseSpeed = ride->driftPowerIncreaseSpeed;
    kart->maxSpeed = 4.0f; // slow enough to drift across the road for seconds
    Frames(10);
    world.Get<InputActions>().FeedPress("Drift", glm::vec2(100.0f, 360.0f));
    Seconds(1.5f);
    ASSERT_TRUE(kart->IsDrifting());
    EXPECT_GE(kart->CurrentDriftPower() / kart->driftPowerThreshold, 0.75f);
    EXPECT_FALSE(kart->CurrentDriftPower() >= kart->driftPowerThreshold) << "a single drift of a second and a half is not yet a full bar";
    Seconds(0.6f);
    EXPECT_EQ(kart->CurrentDriftPower(), kart->driftPowerThreshold) << "two seconds of drifting are";
}

} // namespace
