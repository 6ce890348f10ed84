// The coin magnet: the detector marks coins only, and marked coins fly to the rider, catching up
// once the rider has passed them.
#include <gtest/gtest.h>

#include "game/power_ups/magnet/coin_detector.h"
#include "game/power_ups/magnet/move_to_target.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::PowerUps::Magnet;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// There is no bike or road here: the rider is a bare tagged object that the tests move by hand, so
// its step per frame is known exactly.
struct MagnetTest : ::testing::Test {
    World world;
    GameObject* rider = nullptr;
    void SetUp() override {
        rider = GameObject::Create("Rider", world);
        rider->SetTag("Player");
    }
    MoveToTarget* Coin(glm::vec3 at, float startSpeed) {
        GameObject* coin = GameObject::Create("Coin", world);
        // Kept inactive until the target and start speed are set, so the mover is first enabled
        // with both in place.
        coin->SetActive(false);
        coin->SetTag("Coin");
        coin->transform().SetPosition(at);
        auto* mover = coin->AddComponent<MoveToTarget>();
        mover->target = &rider->transform();
        mover->startSpeed = startSpeed;
        coin->SetActive(true);
        return mover;
    }
};
} // namespace

// OnTriggerEnter is called directly with a collider, so the objects need not overlap and only the
// detector's choice is tested.
TEST_F(MagnetTest, DetectorMarksCoinsAndNothingElse) {
    auto* detector = GameObject::Create("Detector", world)->AddComponent<CoinDetector>();
    MoveToTarget* coin = Coin({0, 0, 10}, 10);
    GameObject* car = GameObject::Create("Car", world);
    auto* carMover = car->AddComponent<MoveToTarget>(); // same component, wrong tag
    detector->OnTriggerEnter(*car->AddComponent<BoxCollider>());
    EXPECT_FALSE(carMover->move);
    detector->OnTriggerEnter(*coin->gameObject().AddComponent<BoxCollider>());
    EXPECT_TRUE(coin->move);
    // Giving the coin back clears the mark.
    coin->gameObject().SetActive(false);
    EXPECT_FALSE(coin->move);
}

TEST_F(MagnetTest, CoinWithinOneStepLandsOnTheRider) {
    rider->transform().SetPosition({1, 0.5f, 20});
    MoveToTarget* coin = Coin({1.1f, 0.6f, 20.1f}, 12); // 0.17 away; one step is 0.2
    coin->move = true;
    world.Frame(kFrame);
    // Exact equality on purpose: a coin closer than one step has to be put on the rider, not moved
    // a full step past it.
    EXPECT_EQ(coin->transform().Position(), rider->transform().Position());
}

// The rider gains 0.5 a frame and reaches the coin's starting z of 10 by the twentieth frame, well
// inside the cap of 60. The coin starts 3 to the side, so being passed and being caught stay
// separate events.
TEST_F(MagnetTest, PassedCoinAcceleratesByFiveTimesTheRidersStep) {
    MoveToTarget* coin = Coin({3, 0, 10}, 6);
    coin->move = true;
    const float step = 30 * kFrame; // the rider's distance per frame
    float z = 0;
    bool passed = false;
    for (int i = 0; i < 60 && !passed; ++i) {
        z += step;
        rider->transform().SetPosition({0, 0, z});
        const float before = coin->CurrentSpeed();
        world.Frame(kFrame);
        if (z >= coin->transform().Position().z) {
            passed = true;
            // Five times the step of 0.5 adds 2.5, taking the speed from 6 to 8.5 in the frame of
            // passing.
            EXPECT_NEAR(coin->CurrentSpeed() - before, 5 * step, 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(coin->CurrentSpeed(), 6) << "still ahead at frame " << i;
        }
    }
    ASSERT_TRUE(passed);
    // Every further frame adds the same again, until it catches the rider.
    for (int i = 0; i < 3; ++i) {
        // The speed goes on to 11, 13.5 and 16. Even 16 is only about 0.27 a frame, too little to
        // reach the rider within these three frames.
        z += step;
        rider->transform().SetPosition({0, 0, z});
        const float before = coin->CurrentSpeed();
        world.Frame(kFrame);
        EXPECT_NEAR(coin->CurrentSpeed() - before, 5 * step, 1e-3f);
    }
}

TEST_F(MagnetTest, OriginShiftDoesNotCountAsRiding) {
    rider->transform().SetPosition({0, 0, 1000});
    MoveToTarget* coin = Coin({0, 0, 990}, 6);
    // One frame with the rider at rest before the shift, so that the speed read next is a settled
    // one.
    world.Frame(kFrame);
    const float before = coin->CurrentSpeed();
    rider->transform().SetPosition({0, 0, 0});
    coin->transform().SetPosition({0, 0, -10});
    // The offset is the one just applied to both objects: 1000 to 0 and 990 to -10. Taken for
    // riding, such a jump would be a step of 1000, and five times that would swamp the speed of 6.
    coin->OnOriginShift({0, 0, -1000});
    world.Frame(kFrame);
    EXPECT_FLOAT_EQ(coin->CurrentSpeed(), before);
}
