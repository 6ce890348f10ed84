// The speed ramp beside the bike controller, and the rider's lean against the bike's roll.
#include <gtest/gtest.h>

#include "game/movement/increase_speed.h"
#include "game/movement/procedural_animation.h"
#include "game/movement/ride_fixture.h"
#include "platform/log.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Testing::RideFixture;

namespace {
using SpeedRampTest = RideFixture;
} // namespace

// Sixty frames of 1/60 s make up the whole ramp, so the checks fall at 1, 30 and 60 frames,
// followed by two seconds in which nothing may change.
TEST_F(SpeedRampTest, TheCruisingSpeedRisesFrom15To30InOneSecondAndStays) {
    BuildRoad();
    BuildBike();
    bike->AddComponent<Movement::IncreaseSpeed>();
    Frames(1);
    // The expected value goes through the same default ease as the tween, so the check holds
    // whichever curve is set as default.
    EXPECT_NEAR(kart->maxSpeed, 15.0f + 15.0f * EaseValue(Tweens::DefaultEase(), 1.0f / 60.0f), 1e-3f);
    Frames(29);
    EXPECT_NEAR(kart->maxSpeed, 15.0f + 15.0f * EaseValue(Tweens::DefaultEase(), 0.5f), 1e-3f);
    Frames(30);
    EXPECT_FLOAT_EQ(kart->maxSpeed, 30.0f);
    Seconds(2.0f);
    EXPECT_FLOAT_EQ(kart->maxSpeed, 30.0f);
    EXPECT_FLOAT_EQ(kart->CurrentSpeed(), 30.0f);
}

// The bike rides at the ramp's lowest speed from its first frame, whatever the controller's own
// cruising speed is.
TEST_F(SpeedRampTest, TheFirstFrameRidesAtTheRampsLowestSpeed) {
    BuildRoad();
    BuildBike();
    // 40 lies outside the ramp's 12 to 20, so a first frame ridden at the controller's own speed
    // would show at once.
    kart->maxSpeed = 40.0f;
    auto* ramp = bike->AddComponent<Movement::IncreaseSpeed>();
    ramp->minSpeed = 12.0f;
    ramp->maxSpeed = 20.0f;
    // With a ramp of 60 s, one frame covers only 1/3600 of it, so the speed must still read about
    // 12.
    ramp->speedIncreaseDuration = 60.0f;
    Frames(1);
    EXPECT_NEAR(kart->CurrentSpeed(), 12.0f, 0.01f);
    EXPECT_NEAR(kart->maxSpeed, 12.0f, 0.01f);
}

TEST_F(SpeedRampTest, PauseFreezesTheRampAndResumeGoesOn) {
    BuildRoad();
    BuildBike();
    auto* ramp = bike->AddComponent<Movement::IncreaseSpeed>();
    ramp->speedIncreaseDuration = 2.0f;
    Seconds(0.5f);
    ramp->Pause();
    // Half a second into a two-second ramp, the speed has to be strictly between the ends.
    // Otherwise a ramp that never began or had already finished would pass as frozen.
    const float held = kart->maxSpeed;
    EXPECT_GT(held, 15.0f);
    EXPECT_LT(held, 30.0f);
    // Longer than the whole ramp, so a pause that did not hold would end at 30.
    Seconds(3.0f);
    EXPECT_FLOAT_EQ(kart->maxSpeed, held);
    ramp->Resume();
    // 1.5 s of the ramp are left. 1.6 s is enough to go on from the held speed, but too short for
    // a ramp begun again from 15.
    Seconds(1.6f);
    EXPECT_FLOAT_EQ(kart->maxSpeed, 30.0f);
}

TEST_F(SpeedRampTest, TheRampWarnsWithoutABikeController) {
    LogCapture log;
    GameObject* lone = GameObject::Create("Lone", world);
    lone->AddComponent<Movement::IncreaseSpeed>();
    // Two frames with a count of one show that the warning is not repeated every frame.
    Frames(2);
    EXPECT_EQ(log.Count(LogLevel::Warning, "IncreaseSpeed on 'Lone' found no KartController beside it"), 1);
}

namespace {
struct LeanTest : RideFixture {
    Transform* spine = nullptr;
    Movement::KartController* rider = nullptr;
    GameObject* frame = nullptr;
    void SetUp() override {
        RideFixture::SetUp();
        // A controller with no body: its roll is only what the test sets.
        LogCapture quiet;
        frame = GameObject::Create("Frame", world);
        rider = frame->AddComponent<Movement::KartController>();
        GameObject* driver = GameObject::Create("Driver", frame->transform());
        spine = &GameObject::Create("Spine1", driver->transform())->transform();
        auto* lean = driver->AddComponent<Movement::ProceduralAnimation>();
        lean->constraint = spine;
        lean->kartController = rider;
    }
};
} // namespace

TEST_F(LeanTest, TheRiderLeansTwiceTheRollTheOtherWayAlongTheShorterArc) {
    struct Case {
        float roll;
        float lean; // the constraint's z angle, read in 0..360
    };
    // The lean is minus twice the roll: 350 is a roll of -10, which gives +20, and 10 gives -20,
    // read as 340. The cases run on from each other, so going from 20 to 340 must cross zero, 40
    // degrees instead of 320.
    const Case cases[] = {{350.0f, 20.0f}, {10.0f, 340.0f}, {0.0f, 0.0f}, {30.0f, 300.0f}};
    for (const Case& c : cases) {
        frame->transform().SetLocalEulerAngles({0, 0, c.roll});
        float largestStep = 0;
        float previous = spine->LocalEulerAngles().z;
        for (int i = 0; i < 90; ++i) {
            Frames(1);
            float now = spine->LocalEulerAngles().z;
            float step = std::abs(now - previous);
            // Angles wrap at 360: a move from 359 to 1 reads as 358 but counts as 2.
            step = std::min(step, 360.0f - step);
            largestStep = std::max(largestStep, step);
            previous = now;
        }
        float diff = std::abs(spine->LocalEulerAngles().z - c.lean);
        EXPECT_LT(std::min(diff, 360.0f - diff), 0.05f) << c.roll;
        EXPECT_LT(largestStep, 12.0f) << c.roll << ": no swing the long way round";
    }
}

TEST_F(LeanTest, TheUpperBodyStraightensOnceTheControllerIsDisabled) {
    frame->transform().SetLocalEulerAngles({0, 0, 350});
    Seconds(1.0f);
    ASSERT_NEAR(spine->LocalEulerAngles().z, 20.0f, 0.05f);
    // The frame keeps its roll of 350, so only the disabled controller can bring the spine back to
    // zero.
    rider->SetEnabled(false);
    Seconds(1.5f);
    const float z = spine->LocalEulerAngles().z;
    // The spine may settle on either side of zero, so 359.98 has to count as 0.02.
    EXPECT_LT(std::min(z, 360.0f - z), 0.05f);
}
