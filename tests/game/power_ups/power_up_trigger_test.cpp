// Power-up pickups through the real physics: the rider switches the power-up on or refills it,
// and the pickup is used up; other colliders do nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/power_ups/power_up_trigger.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/usage_based_power_up.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::PowerUps;
using namespace Tolvan::Platform;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// The pickups, the rider and the physics step are real here. Tests place pickups along z, send a
// rider towards them and count the hooks, so timing follows from distance over speed.
struct Pickups : ::testing::Test {
    World world;
    // Declared after the world because it is built from it; members are destroyed in reverse
    // order, so it also goes first.
    PhysicsWorld physics{world};
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    GameObject* powerUps = nullptr;
    // Shared by every power-up a test makes, so they count hooks for the whole test.
    int starts = 0, renews = 0, stops = 0;

    void SetUp() override {
        powerUps = GameObject::Create("PowerUps", world);
    }

    // Adds one kind of power-up to the shared object, with a single level of the given strength.
    template <class T>
    T* Kind(PowerUpType type, int32_t strength) {
        auto* p = powerUps->AddComponent<T>();
        p->playerDataSO = record;
        p->powerUpSo = std::make_shared<PowerUpSO>();
        p->powerUpSo->powerUpType = type;
        p->powerUpSo->powerUpCost = {100};
        p->powerUpSo->upgradeDetail = {strength};
        // Level 0 means owned at the first level. Without this entry the power-up would count as
        // unowned and get a strength of 0.
        record->playerData.powerUps[type] = 0;
        p->onStartPowerUp.AddListener([this] { ++starts; });
        p->onRenewPowerUp.AddListener([this](std::string, std::shared_ptr<Sprite>, float) { ++renews; });
        p->onStopPowerUp.AddListener([this] { ++stops; });
        return p;
    }
    GameObject* Pickup(PowerUp* p, float z) {
        GameObject* pickup = GameObject::Create("Pickup", world);
        pickup->transform().SetPosition({0, 0.5f, z});
        // A trigger reports the overlap without pushing back, so the rider keeps its speed and the
        // arrival times worked out in the tests hold.
        pickup->AddComponent<BoxCollider>()->SetIsTrigger(true);
        pickup->AddComponent<PowerUpTrigger>()->powerUp = p;
        return pickup;
    }
    // A body riding forward along +z from z = -3 at `speed`, no gravity.
    GameObject* Rider(const char* tag, float speed) {
        GameObject* rider = GameObject::Create("Rider", world);
        rider->SetTag(tag);
        rider->transform().SetPosition({0, 0.5f, -3});
        rider->AddComponent<BoxCollider>();
        auto* body = rider->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetVelocity({0, 0, speed});
        return rider;
    }
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST_F(Pickups, RiderSwitchesATimedPowerUpOnAndUsesThePickupUp) {
    auto* magnet = Kind<TimeBasedPowerUp>(PowerUpType::CoinMagnet, 10);
    GameObject* pickup = Pickup(magnet, 2);
    Rider("Player", 20);
    // At 20 units per second the rider goes from z = -3 to z = 7, well past the pickup at 2.
    Run(0.5f);
    EXPECT_FALSE(pickup->ActiveSelf());
    EXPECT_TRUE(magnet->IsActive());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(renews, 1);
    // The pickup was taken during the first half second, so its 10 s end within this run without
    // any further call.
    Run(10); // the countdown was started by the pickup
    EXPECT_FALSE(magnet->IsActive());
    EXPECT_EQ(stops, 1);
}

TEST_F(Pickups, MagnetPickedUpAgainSevenSecondsLaterRunsTenMore) {
    auto* magnet = Kind<TimeBasedPowerUp>(PowerUpType::CoinMagnet, 10);
    // At 5 units per second the rider reaches z = 1 after about 0.5 s and z = 36 seven seconds later.
    Pickup(magnet, 0.5f);
    // The two pickups are 35 units apart, which at 5 units per second is the 7 s checked below.
    GameObject* second = Pickup(magnet, 35.5f);
    Rider("Player", 5);
    while (!magnet->IsActive() && world.Get<Time>().TimeSinceStart() < 2) world.Frame(kFrame);
    const double firstAt = world.Get<Time>().TimeSinceStart();
    // The loop above also ends after 2 s without a pickup, so this tells a real pickup from a
    // timeout.
    ASSERT_TRUE(magnet->IsActive());
    while (second->ActiveSelf() && world.Get<Time>().TimeSinceStart() < firstAt + 9) world.Frame(kFrame);
    const double secondAt = world.Get<Time>().TimeSinceStart();
    ASSERT_FALSE(second->ActiveSelf());
    EXPECT_NEAR(secondAt - firstAt, 7, 0.1);
    EXPECT_TRUE(magnet->IsActive());
    while (magnet->IsActive() && world.Get<Time>().TimeSinceStart() < secondAt + 12) world.Frame(kFrame);
    // About 3 s were left at the second pickup. The refill sets the time to 10, so the run ends 10
    // s later and not 13.
    EXPECT_NEAR(world.Get<Time>().TimeSinceStart() - secondAt, 10, 0.05);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(renews, 2);
    EXPECT_EQ(stops, 1);
}

TEST_F(Pickups, ShieldPickupWhileUpRefillsItsUses) {
    auto* shield = Kind<UsageBasedPowerUp>(PowerUpType::Shield, 3);
    Pickup(shield, 1);
    Pickup(shield, 6);
    Rider("Player", 5);
    Run(0.8f); // through the first pickup, well before the second
    ASSERT_TRUE(shield->IsActive());
    // Two of the three uses are spent between the pickups, so the refill shows as a jump from 1
    // back to 3.
    shield->Check();
    shield->Check();
    EXPECT_FLOAT_EQ(shield->remainingUsage, 1);
    // Two seconds in total put the rider at z = 7, past the second pickup at 6.
    Run(1.2f);
    EXPECT_FLOAT_EQ(shield->remainingUsage, 3);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(renews, 2);
}

TEST_F(Pickups, OnlyTheRiderCounts) {
    auto* magnet = Kind<TimeBasedPowerUp>(PowerUpType::CoinMagnet, 10);
    GameObject* pickup = Pickup(magnet, 2);
    // Both riders have a collider and a body like the real one; only their tags differ, so the tag
    // is what has to turn them away.
    Rider("RacingBoy", 20);
    Rider("Untagged", 20);
    Run(0.5f);
    EXPECT_TRUE(pickup->ActiveSelf());
    EXPECT_FALSE(magnet->IsActive());
    // Neither count can be negative, so a sum of 0 means that neither hook fired.
    EXPECT_EQ(starts + renews, 0);
}

TEST_F(Pickups, TwoRiderCollidersInOneStepUseThePickupOnce) {
    auto* magnet = Kind<TimeBasedPowerUp>(PowerUpType::CoinMagnet, 10);
    Pickup(magnet, 2);
    GameObject* rider = Rider("Player", 20);
    // A child without a body of its own, at the same spot as the rider, so the two colliders
    // travel together and reach the pickup at the same time.
    GameObject* fender = GameObject::Create("Fender", rider->transform());
    // Tagged as well, so the fender's collider would pass for the rider on its own.
    fender->SetTag("Player");
    fender->AddComponent<BoxCollider>();
    Run(0.5f);
    EXPECT_EQ(starts, 1);
    // A second use would find the power-up already active and renew it, so it would appear as a
    // second renewal and not as a second start.
    EXPECT_EQ(renews, 1);
}
