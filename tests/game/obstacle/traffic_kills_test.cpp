// Traffic against the bike's damage component, through the real physics: a vehicle that pulls
// across into the rider's lane and a rival that launches from behind both end the ride.
#include <gtest/gtest.h>

#include "game/movement/ride_fixture.h"
#include "game/obstacle/moving_to_player/rider_lane_target.h"
#include "game/obstacle/obstacle_registration.h"
#include "game/movement/take_damage.h"
#include "obstacle_templates.h"
#include "platform/time.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using PowerUps::Shield::TakeDamage;

namespace {

struct TrafficKills : Testing::RideFixture {
    TakeDamage* damage = nullptr;
    // A count rather than a flag, so that a death reported twice would fail the tests.
    int dying = 0;
    void SetUp() override {
        RideFixture::SetUp();
        Obstacle::RegisterObstacleTypes();
        BuildRoad();
        BuildBike();
        kart->maxSpeed = 30;
        damage = bike->AddComponent<TakeDamage>();
        // The hazards here sit on two of these layers: the lorry on "Obstacle" and the rival's
        // bike on "Enemy".
        damage->obstacleLayer = Layers::GetMask("Obstacle", "Traffic", "Enemy");
        damage->onPlayerDying.AddListener([this] { ++dying; });
    }
    // `seconds` is only an upper bound. The ride stops at the first frame with a death, so the
    // positions checked afterwards are those of the hit.
    void RideFor(float seconds) {
        const double until = world.Get<Time>().TimeSinceStart() + seconds;
        while (dying == 0 && world.Get<Time>().TimeSinceStart() < until) Frames(1);
    }
};

TEST_F(TrafficKills, AVehiclePullingAcrossIntoTheRidersLaneKillsOnTheFrontHit) {
    // A lorry in the right lane whose point follows the rider's lane.
    GameObject* root = ObstacleTest::StraightMover(world, nullptr, 25.0f, 40.0f);
    // The trigger reaches 40 back from z = 80, so the lorry sets off once the rider comes to about
    // z = 40.
    root->transform().SetPosition({3, 0, 80});
    GameObject& moving = root->transform().GetChild(1)->gameObject();
    // The lorry is a child of the moving part, so it is carried along, while its solid box stays
    // apart from the parent's trigger volume.
    GameObject* lorry = GameObject::Create("Lorry", moving.transform());
    lorry->SetTag("Big Obstacle");
    lorry->SetLayer(Layers::NameToLayer("Obstacle"));
    auto* box = lorry->AddComponent<BoxCollider>();
    box->SetCenter({0, 1.7f, 0});
    box->SetSize({2.6f, 3.4f, 10});
    // Child 0 is the intersection point. Everything is wired while the root is still inactive, so
    // the parts first wake up complete.
    auto* target = root->transform().GetChild(0)->gameObject().AddComponent<Obstacle::MovingToPlayer::RiderLaneTarget>();
    target->movingObstacle = moving.GetComponent<Obstacle::MovingToPlayer::MovingObstacleStraight>();
    root->SetActive(true);
    RideFor(8);
    EXPECT_EQ(dying, 1);
    EXPECT_NEAR(lorry->transform().Position().x, 0.0f, 1.0f) << "it had pulled into the rider's lane";
    EXPECT_LT(bike->transform().Position().z, lorry->transform().Position().z) << "hit from behind it";
}

// The trigger is 14 wide and catches the rider from x = 1. After the launch, 60 against 30 closes
// the gap of 8 in under 0.3 s.
TEST_F(TrafficKills, ARivalLaunchedFromBehindKillsTheRiderInItsLane) {
    GameObject* rival = ObstacleTest::Rival(world);
    rival->transform().SetPosition({1, 0, 60});
    rival->SetActive(true);
    auto* behavior = rival->GetComponent<Obstacle::RacingBoy::RacingBoyBehavior>();
    RideFor(6);
    EXPECT_EQ(dying, 1);
    // The speed is zero until the launch and again after the rival's own death, so a positive
    // value shows it was in flight when the rider died.
    EXPECT_GT(behavior->controller->Speed(), 0.0f) << "killed by the launched rival, not before";
    EXPECT_EQ(behavior->bike->Tag(), "RacingBoy");
}

} // namespace
