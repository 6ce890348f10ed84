// The run's scene wiring: a head-on crash ends the run once; a touch from the side does not.
#include <gtest/gtest.h>

#include "../game/movement/ride_fixture.h"
#include "platform/physics/collider.h"
#include "scenes/run_flow.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
struct RunFlow : Testing::RideFixture {
    Scenes::FrontCrash* crash = nullptr;
    int ended = 0;
    void SetUpRide() {
        BuildRoad();
        BuildBike();
        crash = bike->AddComponent<Scenes::FrontCrash>();
        crash->obstacleLayer = Layers::GetMask("Obstacle");
        crash->stopOnCrash = {kart};
        crash->onRunEnded.AddListener([this] { ++ended; });
    }
    GameObject* Obstacle(glm::vec3 at, glm::vec3 size) {
        GameObject* o = GameObject::Create("Truck");
        o->SetLayer(Layers::NameToLayer("Obstacle"));
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
};
} // namespace

TEST_F(RunFlow, AHeadOnHitEndsTheRunOnceAndStopsTheRiding) {
    SetUpRide();
    Obstacle({0, 1, 30}, {2.5f, 2, 6});
    Seconds(4);
    EXPECT_TRUE(crash->Crashed());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(kart->Enabled());
    Seconds(1);
    EXPECT_EQ(ended, 1);
}

TEST_F(RunFlow, ATouchFromTheSideDoesNotEndTheRun) {
    SetUpRide();
    // A long obstacle along the left of the bike's lane, its inner face just touching the bike.
    Obstacle({-1.3f, 1, 40}, {2.0f, 2, 120});
    Seconds(3);
    EXPECT_FALSE(crash->Crashed());
    EXPECT_EQ(ended, 0);
    EXPECT_GT(bike->transform().Position().z, 20.0f);
}
