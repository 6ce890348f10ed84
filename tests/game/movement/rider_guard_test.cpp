// A ride that cannot go on ends as a crash: caught on something that is no obstacle, or fallen off
// the road. A bike that only slows for a moment rides on.
#include <gtest/gtest.h>

#include "game/movement/ride_fixture.h"
#include "game/movement/rider_guard.h"
#include "game/movement/take_damage.h"
#include "platform/log.h"
#include "platform/physics/collider.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct Guarded : Testing::RideFixture {
    LogCapture log;
    PowerUps::Shield::TakeDamage* damage = nullptr;
    int dead = 0;
    void SetUpRide(bool withRoad) {
        if (withRoad) BuildRoad();
        BuildBike();
        damage = bike->AddComponent<PowerUps::Shield::TakeDamage>();
        damage->obstacleLayer = Layers::GetMask("Obstacle");
        damage->onPlayerDies.AddListener([this] { ++dead; });
        auto* guard = bike->AddComponent<Movement::RiderGuard>();
        guard->kartController = kart;
        guard->damage = damage;
        guard->onCrash.AddListener(damage, &PowerUps::Shield::TakeDamage::KillPlayer);
        damage->onPlayerDying.AddListener([this] { kart->SetEnabled(false); });
    }
    GameObject* RoadBlock(glm::vec3 at, glm::vec3 size) {
        GameObject* o = GameObject::Create("Kerb", world);
        o->SetLayer(Layers::NameToLayer("Road"));
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
    bool Logged(const char* fragment) const { return log.Contains(fragment); }
};

} // namespace

TEST_F(Guarded, ABikeCaughtOnTheRoadForHalfASecondDiesByCrash) {
    SetUpRide(true);
    // A block of road across the lanes: not an obstacle, so no contact kills.
    RoadBlock({0, 1, 40}, {10, 2, 1});
    // The first second must pass without a death, so that the one awaited next comes from the
    // block and not from the start.
    Seconds(1.0f);
    EXPECT_FALSE(damage->IsDead());
    // The frame limit makes a guard that does not act fail the assertion below instead of looping
    // forever.
    for (int i = 0; i < 60 * 4 && !damage->IsDead(); ++i) Frames(1);
    ASSERT_TRUE(damage->IsDead());
    EXPECT_TRUE(Logged("Rider crashed: stuck at z = ")) << "the reason is logged";
    // The near face is at 39.5, so the bike died in front of the block and did not pass through
    // it.
    EXPECT_LT(bike->transform().Position().z, 40.0f);
    for (int i = 0; i < 60 * 10 && dead == 0; ++i) Frames(1);
    EXPECT_EQ(dead, 1);
}

TEST_F(Guarded, ABikeThatRidesOffTheEndOfTheRoadDiesAndComesToRest) {
    // The fixture's road is left out; the stretch laid here runs from z -10 to 30 with its top at
    // y 0.
    SetUpRide(false);
    // A short stretch of road only.
    GameObject* road = RoadBlock({0, -0.5f, 10}, {12, 1, 40});
    (void)road;
    for (int i = 0; i < 60 * 6 && !damage->IsDead(); ++i) Frames(1);
    ASSERT_TRUE(damage->IsDead());
    EXPECT_TRUE(Logged("Rider crashed: fell below the road"));
    for (int i = 0; i < 60 * 5 && dead == 0; ++i) Frames(1);
    EXPECT_EQ(dead, 1) << "the fallen body is stopped, so the death completes";
}

TEST_F(Guarded, HeldUpForAQuarterSecondTheBikeRidesOn) {
    SetUpRide(true);
    GameObject* block = RoadBlock({0, 1, 40}, {10, 2, 1});
    // Starting at -1 keeps the first frame, with the bike near z 0, from counting as held.
    float previousZ = -1;
    int held = 0;
    for (int i = 0; i < 60 * 4 && held < 15; ++i) {
        Frames(1);
        const float z = bike->transform().Position().z;
        // Less than 0.01 a frame is under 0.6 units a second; fifteen such frames make the quarter
        // second.
        if (std::abs(z - previousZ) < 0.01f) ++held;
        previousZ = z;
    }
    ASSERT_EQ(held, 15) << "the block holds the bike";
    block->SetActive(false);
    Seconds(3);
    EXPECT_FALSE(damage->IsDead());
    EXPECT_FALSE(Logged("Rider crashed"));
    EXPECT_GT(bike->transform().Position().z, 60.0f);
}

TEST_F(Guarded, ADyingBodyThrownOffTheRoadIsStoppedSoItsDeathCompletes) {
    SetUpRide(false);
    RoadBlock({0, -0.5f, 20}, {12, 1, 60});
    Seconds(1.5f); // at speed, some way before the end of the road
    // The stretch ends at z 50, so the bike is killed while it still has road under it.
    ASSERT_LT(bike->transform().Position().z, 45.0f);
    damage->KillPlayer();
    for (int i = 0; i < 60 * 15 && dead == 0; ++i) Frames(1);
    EXPECT_EQ(dead, 1) << "the body came to rest at y = " << bike->transform().Position().y;
    EXPECT_FALSE(Logged("Rider crashed")) << "no second crash for a rider already dying";
}

// Behind the shield (IsEnable false) nothing kills, the guard's stuck test included: a shielded bike
// pressed against a block it cannot destroy lives, and crashes only once the shield is gone.
TEST_F(Guarded, WhileTheDamageIsDisabledABikeCaughtOnTheRoadLivesUntilItIsEnabledAgain) {
    SetUpRide(true);
    RoadBlock({0, 1, 40}, {10, 2, 1});
    damage->SetIsEnable(false);
    Seconds(5.0f);
    EXPECT_FALSE(damage->IsDead());
    EXPECT_FALSE(Logged("Rider crashed"));
    EXPECT_LT(bike->transform().Position().z, 40.0f) << "the block still holds the bike";
    damage->SetIsEnable(true);
    for (int i = 0; i < 60 * 4 && !damage->IsDead(); ++i) Frames(1);
    EXPECT_TRUE(damage->IsDead());
    EXPECT_TRUE(Logged("Rider crashed: stuck at z = "));
}

// A fall below the road still ends the run behind the shield: the ride cannot go on.
TEST_F(Guarded, WhileTheDamageIsDisabledABikeThatFallsOffTheRoadStillDies) {
    SetUpRide(false);
    RoadBlock({0, -0.5f, 10}, {12, 1, 40});
    damage->SetIsEnable(false);
    for (int i = 0; i < 60 * 6 && !damage->IsDead(); ++i) Frames(1);
    EXPECT_TRUE(damage->IsDead());
    EXPECT_TRUE(Logged("Rider crashed: fell below the road"));
}
