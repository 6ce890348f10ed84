// Moving obstacles: they wait until the rider enters their trigger volume, then drive to their
// intersection point (straight) or along their path, timed by the rider's approach, and every use
// starts again from the template's pose. Rides go through the real physics on a test road.
#include <cmath>

#include "game/movement/ride_fixture.h"
#include "game/obstacle/moving_to_player/rider_lane_target.h"
#include "game/obstacle/obstacle_registration.h"
#include "obstacle_templates.h"
#include "platform/time.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Obstacle::MovingToPlayer::MovingObstaclePath;
using Tolvan::Obstacle::MovingToPlayer::MovingObstacleStraight;

namespace {

struct MovingObstacleTest : Testing::RideFixture {
    void SetUp() override {
        RideFixture::SetUp();
        Obstacle::RegisterObstacleTypes();
        BuildRoad();
        BuildBike();
    }
    // The bike at `z` riding at `speed` (its controller off, so that it stays where it is put).
    void PlaceRider(float z, float speed) {
        kart->SetEnabled(false);
        kart->SetCurrentSpeed(speed);
        bike->transform().SetPosition({0, 0.1f, z});
    }
    // A path obstacle at `at` with path points at the given world positions and the intersection
    // point at `meet`.
    MovingObstaclePath* PathMover(glm::vec3 at, std::vector<glm::vec3> points, glm::vec3 meet) {
        GameObject* root = GameObject::Create("PathMover", world);
        root->SetActive(false);
        GameObject* point = GameObject::Create("Point", root->transform());
        point->transform().SetPosition(meet);
        GameObject* moving = GameObject::Create("Obstacle", root->transform());
        moving->transform().SetPosition(at);
        auto* trigger = moving->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetSize({12, 2, 2});
        auto* mover = moving->AddComponent<MovingObstaclePath>();
        mover->intersectionPoint = point;
        GameObject* path = GameObject::Create("Path", root->transform());
        for (const glm::vec3& p : points) {
            GameObject* o = GameObject::Create("P", path->transform());
            o->transform().SetPosition(p);
            mover->path.push_back(o);
        }
        root->SetActive(true);
        return mover;
    }
};

TEST_F(MovingObstacleTest, StraightSpeedIsTheDistanceToTheMeetingPointOverTheRidersTimeToIt) {
    GameObject* root = ObstacleTest::StraightMover(world);
    root->transform().SetPosition({3, 0, 100});
    root->SetActive(true);
    auto* mover = root->transform().GetChild(1)->gameObject().GetComponent<MovingObstacleStraight>();
    // The point 20 away (12 across, 16 ahead); the rider 40 before its z at speed 30.
    GameObject* point = mover->intersectionPoint;
    point->transform().SetPosition({-9, 0, 116});
    PlaceRider(76, 30);
    Frames(1);
    EXPECT_NEAR(mover->CalculateForwardSpeed(), 15.0f, 1e-3f);
    // Within 0.1 of the point's z the divisor stays 0.1.
    PlaceRider(116.05f, 30);
    EXPECT_NEAR(mover->CalculateForwardSpeed(), 20.0f * 30.0f / 0.1f, 0.5f);
    PlaceRider(116, 30);
    EXPECT_NEAR(mover->CalculateForwardSpeed(), 20.0f * 30.0f / 0.1f, 0.5f);
    EXPECT_FALSE(mover->IsMoving());
}

TEST_F(MovingObstacleTest, AStraightObstacleWaitsForTheRiderThenMeetsItAtThePoint) {
    GameObject* root = ObstacleTest::StraightMover(world, nullptr, 20.0f, 40.0f);
    root->transform().SetPosition({3, 0, 120});
    root->SetActive(true);
    GameObject& moving = root->transform().GetChild(1)->gameObject();
    auto* mover = moving.GetComponent<MovingObstacleStraight>();
    mover->intersectionPoint->transform().SetPosition({0, 0, 140});
    kart->maxSpeed = 30;
    Frames(30); // riding, still far from the trigger
    EXPECT_FALSE(mover->IsMoving());
    EXPECT_NEAR(glm::distance(moving.transform().Position(), glm::vec3(3, 0, 120)), 0.0f, 1e-4f);
    // Ride until level with the point (the bike keeps to x = 0: the obstacle pulls into its lane).
    while (bike->transform().Position().z < 140 - 0.5f && world.Get<Time>().TimeSinceStart() < 20) Frames(1);
    EXPECT_TRUE(mover->IsMoving());
    const glm::vec3 p = moving.transform().Position();
    EXPECT_NEAR(p.x, 0.0f, 0.3f) << "pulled across into the rider's lane";
    EXPECT_NEAR(p.z, 140.0f, 1.0f) << "arrived as the rider came level";
}

TEST_F(MovingObstacleTest, AfterItsFirstPointAPathObstacleDrivesAtAFixedShareOfItsApproachSpeed) {
    PlaceRider(0, 30);
    MovingObstaclePath* mover = PathMover({0, 0, 100}, {{0, 0, 104}, {0, 0, 160}}, {0, 0, 160});
    Frames(1);
    const float approach = mover->CalculateSpeed();
    // (|A - I| + m |P - A|) v / (m (|z_p - z_I| - offset)) = (56 + 2) 30 / (0.5 x 159.5)
    EXPECT_NEAR(approach, 58.0f * 30.0f / (0.5f * 159.5f), 1e-2f);
    bike->transform().SetPosition({0, 0.1f, 99}); // into the trigger
    while (mover->CurrentPathIndex() == 0 && world.Get<Time>().TimeSinceStart() < 5) Frames(1);
    ASSERT_EQ(mover->CurrentPathIndex(), 1);
    Frames(1);
    const float onPath = mover->CurrentSpeed();
    kart->SetCurrentSpeed(45); // the rider speeds up: the path speed stays
    Frames(10);
    EXPECT_FLOAT_EQ(mover->CurrentSpeed(), onPath);
    EXPECT_GT(onPath, 0.0f);
}

TEST_F(MovingObstacleTest, APathTurningLeftWhileHeadingForwardLeansByTenAndTurnsThreeDegrees) {
    PlaceRider(0, 30);
    MovingObstaclePath* mover = PathMover({0, 0, 100}, {{0, 0, 100.5f}, {-3, 0, 110}}, {-3, 0, 110});
    bike->transform().SetPosition({0, 0.1f, 99});
    Seconds(4); // at the last point, leaning
    ASSERT_EQ(mover->CurrentPathIndex(), 1);
    const glm::vec3 e = mover->transform().EulerAngles();
    EXPECT_NEAR(std::fmod(e.y + 360.0f, 360.0f), 357.0f, 0.2f) << "initial yaw - 3";
    EXPECT_NEAR(e.z, 10.0f, 0.2f) << "roll +10";
}

TEST_F(MovingObstacleTest, APathOfOnePointIsDrivenToAndStoppedAtWithoutLeaning) {
    PlaceRider(0, 30);
    MovingObstaclePath* mover = PathMover({0, 0, 100}, {{-3, 0, 106}}, {-3, 0, 130});
    bike->transform().SetPosition({0, 0.1f, 99});
    Seconds(3);
    EXPECT_EQ(mover->CurrentPathIndex(), 0);
    EXPECT_NEAR(glm::distance(mover->transform().Position(), glm::vec3(-3, 0, 106)), 0.0f, 1e-3f);
    const glm::quat r = mover->transform().Rotation();
    EXPECT_NEAR(std::abs(r.w), 1.0f, 1e-5f) << "no lean";
}

TEST_F(MovingObstacleTest, DisabledAndEnabledAgainItStandsAtItsRecordedPoseAndWaitsForTheRider) {
    PlaceRider(0, 30);
    MovingObstaclePath* mover = PathMover({0, 0, 100}, {{0, 0, 100.5f}, {-3, 0, 120}}, {-3, 0, 120});
    const glm::vec3 pose = mover->transform().LocalPosition();
    bike->transform().SetPosition({0, 0.1f, 99});
    Seconds(1);
    ASSERT_TRUE(mover->IsMoving());
    ASSERT_GT(glm::distance(mover->transform().LocalPosition(), pose), 1.0f);
    GameObject& top = mover->transform().Parent()->gameObject();
    bike->transform().SetPosition({0, 0.1f, 0}); // away from the trigger
    top.SetActive(false);
    top.SetActive(true);
    Frames(30);
    EXPECT_FALSE(mover->IsMoving());
    EXPECT_EQ(mover->CurrentPathIndex(), 0);
    EXPECT_NEAR(glm::distance(mover->transform().LocalPosition(), pose), 0.0f, 1e-5f);
    EXPECT_NEAR(std::abs(mover->transform().LocalRotation().w), 1.0f, 1e-6f);
}

TEST_F(MovingObstacleTest, AVehicleAimsAtTheRidersLaneAtMostOneLaneAwayUntilItSetsOff) {
    Obstacle::MovingToPlayer::RiderLaneTarget target;
    const struct {
        float obstacle, rider, lane;
    } cases[] = {{-3, 3, 0}, {-3, 0.4f, 0}, {-3, -2, -3}, {0, 4.2f, 3}, {0, -3, -3}, {3, -3, 0}, {3, 3, 3}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(target.TargetLane(c.obstacle, c.rider), c.lane) << c.obstacle << " " << c.rider;
}

} // namespace
