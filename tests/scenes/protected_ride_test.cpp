// A boost and a revive on the test road with the rider's damage wired as in a run: a boost passes
// through parked obstacles and traffic alike and ends on a clear road, a crash ends a boost without
// throwing the traffic around the wreck into the air, and a revive clears the stretch ahead without
// throwing anything over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/movement/take_damage.h"
#include "platform/physics/collider.h"
#include "scenes/install/damage.h"
#include "shipped_ride.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct ProtectedRide : Testing::ShippedRide {
    PowerUps::Shield::TakeDamage* damage = nullptr;
    int boostCompletes = 0;
    std::vector<GameObject*> boxes;

    void SetUp() override {
        ShippedRide::SetUp();
        BuildRoad();
        BuildBike();
        kart->SetEnabled(false);
        kart->maxSpeed = 25;
        const LayerMask obstacles = Layers::GetMask("Obstacle", "Traffic", "Enemy");
        kart->obstacleLayer = obstacles;
        kart->onBoostComplete.AddListener([this] { ++boostCompletes; });
        damage = Scenes::InstallDamage({.player = bike, .kart = kart, .obstacleLayer = obstacles});
        Frames(10);
    }
    // A car-sized box standing on the road in lane x at z, on `layer`.
    GameObject* Box(const char* layer, float x, float z) {
        GameObject* o = GameObject::Create(std::string(layer) + std::to_string(boxes.size()), world);
        o->SetLayer(Layers::NameToLayer(layer));
        o->transform().SetPosition({x, 1, z});
        o->AddComponent<BoxCollider>()->SetSize({2.2f, 2, 4.5f});
        boxes.push_back(o);
        return o;
    }
    float Z() const { return bike->transform().Position().z; }
    float HighestRise() const {
        float rise = 0;
        for (GameObject* o : boxes) rise = std::max(rise, o->transform().Position().y - 1.0f);
        return rise;
    }
};

struct LayerCase {
    const char* layer;
};

struct BoostThrough : ProtectedRide, ::testing::WithParamInterface<LayerCase> {};

} // namespace

TEST_P(BoostThrough, ABoostPassesThroughEverythingInTheLaneAndEndsOnAClearRoad) {
    const char* layer = GetParam().layer;
    // A wall of them in the rider's lane, every 30 units, far beyond where the boost ends.
    for (float z = 30; z <= 900; z += 30) Box(layer, 0, z);
    kart->SetEnabled(true);
    Frames(2);
    kart->BoostUtility(3.0f);
    for (int i = 0; i < 60 * 5 && boostCompletes == 0 && !damage->IsDead(); ++i) Frames(1);
    ASSERT_FALSE(damage->IsDead()) << "crashed during the boost at z " << Z();
    ASSERT_EQ(boostCompletes, 1);
    const float endedAt = Z();
    EXPECT_GT(endedAt, 120.0f) << "the boost went through several of them";
    // Collisions come back half a second after the end: the road ahead was cleared for the ride on.
    for (int i = 0; i < 60 * 2 && !damage->IsDead(); ++i) Frames(1);
    EXPECT_FALSE(damage->IsDead()) << "crashed " << Z() - endedAt << " units after the boost's end";
    EXPECT_GT(Z(), endedAt + 40.0f);
}

INSTANTIATE_TEST_SUITE_P(ParkedAndTraffic, BoostThrough, ::testing::Values(LayerCase{"Obstacle"}, LayerCase{"Traffic"}),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.layer); });

TEST_F(ProtectedRide, ABoostThatEndsJustBehindObstaclesInTheLaneLeavesNoneOfThemInTheWay) {
    // The bike stands while its boost runs, so that it ends with a van in its lane a few units
    // ahead, two more behind it, and one beside the road. (Its first start is over before: that
    // start meets the enemies again.)
    kart->SetEnabled(true);
    Frames(1);
    kart->SetEnabled(false);
    const float at = Z();
    for (float dz : {4.0f, 10.0f, 16.0f}) Box("Obstacle", 0, at + dz);
    GameObject* beside = Box("Traffic", 11, at + 6);
    const glm::vec3 besideFrom = beside->transform().Position();
    Frames(1);
    kart->BoostUtility(0.5f);
    for (int i = 0; i < 60 && boostCompletes == 0; ++i) Frames(1);
    ASSERT_EQ(boostCompletes, 1);
    // The ride on from there: collisions are back half a second later.
    kart->SetEnabled(true);
    for (int i = 0; i < 60 * 2 && !damage->IsDead(); ++i) Frames(1);
    EXPECT_FALSE(damage->IsDead()) << "crashed " << Z() - at << " units after the boost's end";
    EXPECT_GT(Z(), at + 40.0f);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(boxes[i]->ActiveSelf()) << "the van " << i << " in the lane is gone";
    EXPECT_FALSE(beside->ActiveSelf()) << "what stood beside the road is cleared too";
    EXPECT_EQ(beside->transform().Position(), besideFrom) << "put back in place for its pool";
}

TEST_F(ProtectedRide, ACrashDuringABoostEndsItAndTheTrafficAroundTheWreckStaysOnTheRoad) {
    kart->SetEnabled(true);
    Frames(2);
    kart->BoostUtility(2.0f);
    Seconds(0.2f);
    damage->KillPlayer();
    EXPECT_FALSE(kart->IsBoosting()) << "the crash ends the boost";
    EXPECT_EQ(boostCompletes, 1) << "its look ends with it";
    Seconds(0.6f);
    // Traffic comes up beside the wreck and a truck stands across the road ahead of it, while the
    // boost would still have run.
    const float at = Z();
    for (float dz = -12; dz <= 12; dz += 6) {
        Box("Traffic", -3, at + dz);
        Box("Obstacle", 3, at + dz);
    }
    Box("Obstacle", 0, at + 15);
    Seconds(3);
    EXPECT_LT(HighestRise(), 0.01f) << "nothing around the wreck is thrown up";
    EXPECT_EQ(boostCompletes, 1);
}

TEST_F(ProtectedRide, AReviveClearsTheStretchAheadAndTheRiderRidesOn) {
    kart->SetEnabled(true);
    Frames(2);
    damage->KillPlayer();
    Seconds(4);
    ASSERT_TRUE(damage->IsDead());
    const float at = Z();
    // Rows of parked obstacles and traffic from just beyond the revive's old reach on: every lane.
    for (float z = at + 24; z <= at + 300; z += 24)
        for (float x : {-3.0f, 0.0f, 3.0f}) Box(z > at + 100 ? "Obstacle" : "Traffic", x, z);
    // And a van that has come up beside the wreck.
    Box("Traffic", 3, at + 8);
    Frames(1);
    damage->Revive();
    for (int i = 0; i < 60 * 4 && !kart->Enabled(); ++i) Frames(1);
    ASSERT_TRUE(kart->Enabled()) << "the revive settled";
    Seconds(4); // 100 units at cruising speed
    EXPECT_FALSE(damage->IsDead()) << "crashed " << Z() - at << " units after the revive";
    EXPECT_GT(Z(), at + 90);
    EXPECT_LT(HighestRise(), 0.01f) << "what the revive clears is not thrown over the road";
}
