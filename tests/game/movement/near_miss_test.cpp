// Near misses: traffic passed at speed with a small sideways gap counts once, after the rider is
// past it; a wider gap, a slow pass or a crash into it does not.
#include <gtest/gtest.h>

#include "game/movement/near_miss.h"
#include "game/core/resettable_transform.h"
#include "platform/physics/collider.h"
#include "ride_fixture.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct NearMissRide : Testing::RideFixture {
    Movement::NearMiss* nearMiss = nullptr;
    std::vector<double> bonuses;
    void Build(float speed) {
        BuildRoad();
        BuildBike();
        kart->maxSpeed = speed;
        nearMiss = bike->AddComponent<Movement::NearMiss>();
        nearMiss->kart = kart;
        nearMiss->trafficLayer = Layers::GetMask("Traffic", "Obstacle");
        nearMiss->onNearMiss.AddListener([this](double points) { bonuses.push_back(points); });
    }
    // A car (2 wide, 4.5 long) standing in the traffic's layer with `gap` between its side and the
    // rider's, on the rider's right, `ahead` units up the road.
    GameObject* Car(float gap, float ahead, const char* layer = "Traffic") {
        GameObject* car = GameObject::Create("Car", world);
        car->SetLayer(Layers::NameToLayer(layer));
        const float riderHalf = bike->GetComponent<Collider>()->GetBounds().extents.x;
        car->transform().SetPosition({riderHalf + 1.0f + gap, 0.8f, ahead});
        car->AddComponent<BoxCollider>()->SetSize({2.0f, 1.6f, 4.5f});
        return car;
    }
};

TEST_F(NearMissRide, CountsOnlyCloseFastPasses) {
    struct Case {
        const char* name;
        float gap;
        bool nearMiss;
    };
    // One car every 80 units, each passed in turn at 30 units a second.
    const Case cases[] = {
        {"close", 0.3f, true},
        {"just within the distance", 1.4f, true},
        {"just outside the distance", 1.7f, false},
        {"a lane away", 3.0f, false},
        {"touching distance", 0.05f, true},
    };
    Build(30);
    for (size_t i = 0; i < std::size(cases); ++i) Car(cases[i].gap, 40.0f + 80.0f * static_cast<float>(i));
    int expected = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const float past = 40.0f + 80.0f * static_cast<float>(i) + 10.0f;
        for (int f = 0; f < 600 && bike->transform().Position().z < past; ++f) Frames(1);
        ASSERT_GE(bike->transform().Position().z, past) << "the rider rides past the car";
        expected += cases[i].nearMiss ? 1 : 0;
        EXPECT_EQ(nearMiss->Count(), expected);
        EXPECT_EQ(static_cast<int>(bonuses.size()), expected);
        EXPECT_NEAR(kart->CurrentDriftPower(), expected * nearMiss->nearMissNitro * kart->driftPowerThreshold, 1e-3)
            << "each near miss adds a little nitro";
    }
    for (double b : bonuses) EXPECT_EQ(b, nearMiss->nearMissScore);
}

TEST_F(NearMissRide, ASlowPassIsNoNearMiss) {
    Build(12);
    Car(0.3f, 20);
    Seconds(4);
    ASSERT_GT(bike->transform().Position().z, 30.0f);
    EXPECT_EQ(nearMiss->Count(), 0);
}

TEST_F(NearMissRide, CountsEachCarOnceAndOnlyOnceItIsBehind) {
    Build(30);
    Car(0.5f, 30);
    Car(0.5f, 60);
    Car(0.5f, 60, "Obstacle")->transform().SetPosition({-2.2f, 0.8f, 60}); // a parked one on the left is not traffic
    // A model carried by a moving obstacle is traffic, whatever its layer.
    GameObject* mover = GameObject::Create("MovingObstacle", world);
    mover->AddComponent<Obstacle::MovingToPlayer::ResettableTransform>();
    mover->transform().SetPosition({0, 0, 90});
    Car(0.5f, 0, "Obstacle")->transform().SetParent(&mover->transform(), false);
    // Beside the first car, not yet past it.
    for (int i = 0; i < 600 && bike->transform().Position().z < 30.0f; ++i) Frames(1);
    EXPECT_EQ(nearMiss->Count(), 0);
    Seconds(3);
    EXPECT_GT(bike->transform().Position().z, 100.0f);
    EXPECT_EQ(nearMiss->Count(), 3);
}

TEST_F(NearMissRide, ARideThatStopsBesideTheCarScoresNothing) {
    Build(30);
    Car(0.5f, 30);
    for (int i = 0; i < 600 && bike->transform().Position().z < 29.0f; ++i) Frames(1);
    kart->SetEnabled(false); // the rider crashed beside it
    Seconds(2);
    EXPECT_EQ(nearMiss->Count(), 0);
    EXPECT_TRUE(bonuses.empty());
}

} // namespace
