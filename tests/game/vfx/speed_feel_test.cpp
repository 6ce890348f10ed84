// The picture answers the cruising speed: the view widens and the speed lines stream as the speed
// climbs, and a boost's own look is left alone.
#include <gtest/gtest.h>

#include "../movement/ride_fixture.h"
#include "game/vfx/speed_effect.h"
#include "game/vfx/speed_feel.h"
#include "platform/particles/particle_system.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Rides a kart at set speeds and checks how SpeedFeel turns speed into field of view and
// speed-line rate, and how it gives way to SpeedEffect during a boost. Build lays the road, makes
// the bike and wires SpeedFeel to the kart's boost events. Both effects write to the same camera
// and the same particle system, so the boost events decide which of them is in charge.
struct SpeedFeelRide : Testing::RideFixture {
    Vfx::SpeedFeel* feel = nullptr;
    ParticleSystem* lines = nullptr;
    void Build() {
        BuildRoad();
        BuildBike();
        GameObject* linesObject = GameObject::Create("SpeedLines", world);
        lines = linesObject->AddComponent<ParticleSystem>();
        // The full rate: SpeedFeel scales down from it, and a boost restores it.
        lines->rateOverTime = 140;
        feel = camera->gameObject().AddComponent<Vfx::SpeedFeel>();
        feel->kart = kart;
        feel->virtualCamera = camera;
        feel->speedLines = lines;
        feel->lowSpeed = 25;
        feel->highSpeed = 60;
        feel->fieldOfViewGain = 12;
        kart->onBoost.AddListener(feel, &Vfx::SpeedFeel::BoostStarted);
        kart->onBoostComplete.AddListener(feel, &Vfx::SpeedFeel::BoostEnded);
    }
};

TEST_F(SpeedFeelRide, TheViewAndTheLinesGrowWithTheCruisingSpeed) {
    Build();
    struct Case {
        float speed;
        float fieldOfView;
        bool streaming;
        float rate;
    };
    // Between 25 and 60 the share grows linearly and outside it is clamped. For 42.5 it is 17.5 /
    // 35 = 0.5, which gives 60 + 12 * 0.5 = 66 and 140 * 0.5 = 70.
    const Case cases[] = {
        {20, 60, false, 0}, {25, 60, false, 0}, {42.5f, 66, true, 70}, {60, 72, true, 140}, {80, 72, true, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        kart->maxSpeed = c.speed;
        Seconds(3); // the view eases there
        EXPECT_NEAR(camera->lens.fieldOfView, c.fieldOfView, 0.01f);
        EXPECT_EQ(lines->IsPlaying(), c.streaming);
        EXPECT_NEAR(lines->rateOverTime, c.rate, 0.01f);
    }
}

TEST_F(SpeedFeelRide, ABoostsLookIsLeftToTheBoost) {
    Build();
    auto* effect = camera->gameObject().AddComponent<Vfx::SpeedEffect>();
    effect->virtualCamera = camera;
    effect->speedEffect = lines;
    kart->onBoost.AddListener(effect, &Vfx::SpeedEffect::PlaySpeedEffect);
    kart->onBoostComplete.AddListener(effect, &Vfx::SpeedEffect::StopSpeedEffect);
    // Slightly above lowSpeed, so the cruising look differs clearly from the boost's: a rate of 20
    // against 140.
    kart->maxSpeed = 30;
    Seconds(2);
    kart->BoostUtility(2.0f);
    // Past the boost's one-second view tween but still inside the boost of 2 s.
    Seconds(1.2f);
    EXPECT_NEAR(camera->lens.fieldOfView, Vfx::SpeedEffect::BOOST_FIELD_OF_VIEW, 0.01f) << "the boost's view stands";
    EXPECT_TRUE(lines->IsPlaying());
    EXPECT_EQ(lines->rateOverTime, 140.0f) << "a boost streams the full rate";
    // After the boost its view returns to 60, and then the speed's view takes over.
    Seconds(1.0f + Vfx::SpeedFeel::AFTER_BOOST_TIME + 1.5f);
    EXPECT_FALSE(kart->IsBoosting());
    // 5 / 35 is 1/7, so the view settles near 61.71, not at the 60 where the boost's own tween
    // ends.
    const float share = (30.0f - 25.0f) / (60.0f - 25.0f);
    EXPECT_NEAR(camera->lens.fieldOfView, 60.0f + 12.0f * share, 0.01f);
    EXPECT_TRUE(lines->IsPlaying());
}

} // namespace
