// Rival riders through the real physics: the ambush from the rider's entry into the trigger (follow,
// lane lock at 1.7 s, launch at twice the rider's speed at 2.8 s), touching rivals, deaths, and a
// rider given back to its pool coming back waiting.
#include <cmath>

#include "game/core/pool_initializer.h"
#include "game/movement/ride_fixture.h"
#include "game/obstacle/obstacle_registration.h"
#include "game/movement/take_damage.h"
#include "obstacle_templates.h"
#include "platform/time.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Obstacle::RacingBoy::Flashing;
using Tolvan::Obstacle::RacingBoy::RacingBoyBehavior;
using Tolvan::Obstacle::RacingBoy::RacingBoyController;

namespace {

// The bike is left out of SetUp because each test starts it somewhere else. A test calls BuildBike
// before it touches `bike` or `kart`.
struct RivalTest : Testing::RideFixture {
    void SetUp() override {
        RideFixture::SetUp();
        Obstacle::RegisterObstacleTypes();
        BuildRoad();
    }
    static RacingBoyBehavior* BehaviorOf(GameObject* root) { return root->GetComponent<RacingBoyBehavior>(); }
    // The controller sits on the child "Bike", which is inactive while the rival waits, so it is
    // reached through the pointer the template stored in the behavior.
    static RacingBoyController* ControllerOf(GameObject* root) { return BehaviorOf(root)->controller; }
    // Rides until the rival has seen the rider; returns the game time of that frame.
    double RideIntoTrigger(RacingBoyBehavior* rival) {
        // The limit counts from now, not from the start of the world, so a second ride in the same
        // test gets its own 20 seconds. Without it a rival that never reacts would hang the loop.
        const double limit = world.Get<Time>().TimeSinceStart() + 20;
        while (!rival->FollowsZ() && world.Get<Time>().TimeSinceStart() < limit) Frames(1);
        // This has to be EXPECT: gtest's fatal assertions return without a value and do not
        // compile in a function that returns one. After a failure the caller still gets a time and
        // runs on.
        EXPECT_TRUE(rival->FollowsZ());
        return world.Get<Time>().TimeSinceStart();
    }
    // The 1e-6 absorbs rounding in the summed frame times: with t = 1.0 a clock at 0.9999999
    // counts as arrived instead of costing another frame. A time already past runs no frame at
    // all.
    void RideUntil(double t) {
        while (world.Get<Time>().TimeSinceStart() < t - 1e-6) Frames(1);
    }
    // A static box on `layer` standing on the road at `at`.
    GameObject* Block(glm::vec3 at, const char* layer, glm::vec3 size = {2, 2, 2}) {
        GameObject* b = GameObject::Create("Block", world);
        b->SetLayer(Layers::NameToLayer(layer));
        b->transform().SetPosition(at);
        auto* box = b->AddComponent<BoxCollider>();
        // Raising the centre by half the height puts the bottom face at `at`: the default height
        // of 2 spans 0 to 2 above it.
        box->SetCenter({0, size.y / 2, 0});
        box->SetSize(size);
        return b;
    }
};

// Rider and rival start 3 apart sideways (x = 2 and x = -1), so the slide, the lock and the launch
// lane can be told apart by x alone. The checks run in time order on one ride, each RideUntil
// going on from the last.
TEST_F(RivalTest, TheAmbushFollowsLocksTheLaneAt1_7AndLaunchesAtTwiceTheRidersSpeedAt2_8) {
    BuildBike({2, 0.1f, 0});
    kart->maxSpeed = 30;
    GameObject* root = ObstacleTest::Rival(world);
    root->transform().SetPosition({-1, 0, 60});
    root->SetActive(true);
    RacingBoyBehavior* rival = BehaviorOf(root);
    Frames(2);
    EXPECT_FALSE(rival->bike->ActiveSelf()) << "hidden while waiting";
    const double t0 = RideIntoTrigger(rival);
    Frames(1);
    EXPECT_TRUE(rival->bike->ActiveSelf());
    // While it follows, the root is held 8 behind the rider, so the ambush comes from the rear
    // although the rival was placed ahead.
    EXPECT_NEAR(root->transform().Position().z, bike->transform().Position().z - 8.0f, 1e-3f);

    RideUntil(t0 + 1.0);
    EXPECT_NEAR(rival->flashing->Alpha(), 1.0f, 1e-4f) << "the warning is shown";
    EXPECT_TRUE(rival->FollowsX());
    RideUntil(t0 + 1.72);
    EXPECT_FALSE(rival->FollowsX()) << "lane locked when the flicker starts";
    const float lockedX = root->transform().Position().x;
    // From -1 toward the rider's 2, passing 1.5 means that at least 2.5 of the 3 units were
    // covered before the lock.
    EXPECT_GT(lockedX, 1.5f) << "it slid toward the rider's lane";
    // The rider leaves the lane; the rival keeps it.
    bike->transform().SetPosition(bike->transform().Position() + glm::vec3(-3, 0, 0));
    RideUntil(t0 + 2.76); // the frame of the trigger counts as the flash's first
    EXPECT_EQ(ControllerOf(root)->Speed(), 0.0f) << "not launched before the flash ends";
    EXPECT_TRUE(rival->FollowsZ());
    RideUntil(t0 + 2.85);
    // Twice the rider's 30. The comparison is tight, so the rider has to be at its full speed by
    // the launch.
    EXPECT_FLOAT_EQ(ControllerOf(root)->Speed(), 60.0f);
    EXPECT_FALSE(rival->FollowsZ());
    // The controller's speed is checked at once, but the body's velocity and position only after a
    // few frames of physics.
    Frames(3);
    auto* body = rival->bike->GetComponent<Rigidbody>();
    EXPECT_NEAR(body->Velocity().z, 60.0f, 1.0f);
    // The rider now rides about 3 to the left of the held lane, so a rival that still followed
    // sideways would miss this by far more than 0.05.
    EXPECT_NEAR(rival->bike->transform().Position().x, lockedX, 0.05f) << "launched in the lane held at 1.7 s";
    EXPECT_NEAR(rival->flashing->Alpha(), 0.0f, 1e-4f);
}

// The bikes' boxes are 0.6 wide and their roots 0.5 apart, so they overlap by 0.1 as soon as both
// bikes are shown. The rider at x = 3 gives both a reason to slide right, which contact has to
// stop.
TEST_F(RivalTest, TwoTouchingRivalsNeitherSlideSidewaysNorKillEachOther) {
    BuildBike({3, 0.1f, 0});
    kart->maxSpeed = 30;
    GameObject* a = ObstacleTest::Rival(world, nullptr, "RivalA");
    GameObject* b = ObstacleTest::Rival(world, nullptr, "RivalB");
    a->transform().SetPosition({-0.25f, 0, 60});
    b->transform().SetPosition({0.25f, 0, 60});
    a->SetActive(true);
    b->SetActive(true);
    RideIntoTrigger(BehaviorOf(a));
    ASSERT_TRUE(BehaviorOf(b)->FollowsZ());
    // Contact may take a few frames to be reported, so this waits up to ten and stops at the first
    // frame where both report it.
    for (int i = 0; i < 10 && !(ControllerOf(a)->IsColliding() && ControllerOf(b)->IsColliding()); ++i) Frames(1);
    ASSERT_TRUE(ControllerOf(a)->IsColliding());
    ASSERT_TRUE(ControllerOf(b)->IsColliding());
    // Taken only now, since each rival may have slid a little before the contact.
    const float ax = a->transform().Position().x, bx = b->transform().Position().x;
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(a->transform().Position().x, ax);
    EXPECT_FLOAT_EQ(b->transform().Position().x, bx);
    for (GameObject* r : {a, b}) {
        // Death changes the tag to "Untagged" and the layer to "Default", so the old values show
        // that neither rival was killed.
        EXPECT_EQ(BehaviorOf(r)->bike->Tag(), "RacingBoy");
        EXPECT_EQ(BehaviorOf(r)->bike->Layer(), Layers::NameToLayer("Enemy"));
    }
}

TEST_F(RivalTest, ALaunchedRivalDiesOnceOnAnEnemyObstacleAndAWaitingOneDoesNot) {
    BuildBike({0, 0.1f, -40});
    // The rider stands still at z = -40, away from both triggers at z = 19 to 21. No ambush runs,
    // and the test sets the rivals' states by hand.
    kart->SetEnabled(false);
    GameObject* waiting = ObstacleTest::Rival(world, nullptr, "Waiting");
    waiting->transform().SetPosition({-3, 0, 20});
    waiting->SetActive(true);
    GameObject* moving = ObstacleTest::Rival(world, nullptr, "Moving");
    moving->transform().SetPosition({3, 0, 20});
    moving->SetActive(true);
    Frames(1);
    for (GameObject* r : {waiting, moving}) BehaviorOf(r)->bike->SetActive(true);
    // An enemy box against the waiting bike, and one ahead of the launched bike.
    Block({-3, 0, 20.5f}, "Enemy");
    // The launched bike's front is at 20.9 and this box's near face at 39, so at speed 30 the hit
    // comes after about 0.6 s, inside the one second ridden below.
    Block({3, 0, 40}, "Enemy");
    int deaths = 0, waitingDeaths = 0;
    ControllerOf(moving)->onDead.AddListener([&] { ++deaths; });
    ControllerOf(waiting)->onDead.AddListener([&] { ++waitingDeaths; });
    // Launches directly, without trigger or flash. The other rival is never unfrozen, which is the
    // only difference between the two that matters here.
    ControllerOf(moving)->UnFreeze(30);
    Seconds(1.0f);
    EXPECT_EQ(deaths, 1);
    GameObject* killed = BehaviorOf(moving)->bike;
    EXPECT_EQ(killed->Tag(), "Untagged");
    EXPECT_EQ(killed->Layer(), Layers::NameToLayer("Default"));
    EXPECT_EQ(ControllerOf(moving)->Speed(), 0.0f);
    EXPECT_LT(killed->transform().Position().z, 40.0f) << "stopped at the obstacle, not through it";
    // A bike still flying on as launched would differ from (0, 0, 30) by almost nothing.
    EXPECT_GT(glm::length(killed->GetComponent<Rigidbody>()->Velocity() - glm::vec3(0, 0, 30)), 5.0f) << "thrown";
    // Later contacts with enemies do nothing more.
    Block(killed->transform().Position(), "Enemy", {1, 1, 1});
    Seconds(0.5f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(waitingDeaths, 0);
    EXPECT_EQ(BehaviorOf(waiting)->bike->Tag(), "RacingBoy");
}

// Both passes draw on one pool, so state left over from the first can also show up in the second.
TEST_F(RivalTest, ARivalGivenBackToItsPoolComesBackWaitingWhateverItWasDoing) {
    BuildBike({0, 0.1f, 0});
    kart->maxSpeed = 30;
    GameObject* templ = ObstacleTest::Rival(world, nullptr, "Template");
    PoolInitializer pool(templ, false, 20);
    // Mid-flash, and launched then killed.
    for (bool killFirst : {false, true}) {
        SCOPED_TRACE(killFirst ? "killed" : "mid-flash");
        GameObject* rival = pool.GetObject();
        // Placed relative to the rider, who has ridden on since the last pass.
        const glm::vec3 start = bike->transform().Position() + glm::vec3(0, 0, 30);
        rival->transform().SetPosition(start);
        const double t0 = RideIntoTrigger(BehaviorOf(rival));
        if (killFirst) {
            // Just past the launch at 2.8 s, so that Kill meets a moving rival and not a waiting
            // one.
            RideUntil(t0 + 2.9);
            ASSERT_GT(ControllerOf(rival)->Speed(), 0.0f);
            ControllerOf(rival)->Kill();
            Frames(5);
        } else {
            RideUntil(t0 + 1.0);
        }
        pool.ReleaseObject(rival);
        GameObject* again = pool.GetObject();
        // Everything below is about reuse: a different object from the pool would pass without
        // proving anything.
        ASSERT_EQ(again, rival);
        // In the 3 seconds below a rider at 30 covers 90 of these 200, so the trigger is not
        // reached and a rival that stirs does so from leftover state.
        const glm::vec3 placed = bike->transform().Position() + glm::vec3(0, 0, 200);
        again->transform().SetPosition(placed);
        Seconds(3.0f); // well past the end of the interrupted flash
        RacingBoyBehavior* b = BehaviorOf(again);
        EXPECT_FALSE(b->FollowsZ());
        EXPECT_FALSE(b->FollowsX());
        EXPECT_FALSE(b->bike->ActiveSelf());
        EXPECT_NEAR(glm::distance(again->transform().Position(), placed), 0.0f, 1e-4f) << "not following the rider";
        EXPECT_EQ(ControllerOf(again)->Speed(), 0.0f);
        auto* body = b->bike->GetComponent<Rigidbody>();
        EXPECT_EQ(body->Constraints(), static_cast<uint32_t>(kFreezeAll));
        EXPECT_FALSE(body->UseGravity());
        EXPECT_EQ(b->bike->Layer(), Layers::NameToLayer("Enemy"));
        EXPECT_EQ(b->bike->Tag(), "RacingBoy");
        // The launch drives the child bike away from its root, so it has to be brought back to the
        // root's origin or the next ambush would start elsewhere.
        EXPECT_NEAR(glm::length(b->bike->transform().LocalPosition()), 0.0f, 1e-6f);
        EXPECT_NEAR(b->flashing->Alpha(), 0.0f, 1e-4f);
        // And its next ambush plays in full.
        const double t1 = RideIntoTrigger(b);
        RideUntil(t1 + 1.0);
        EXPECT_NEAR(b->flashing->Alpha(), 1.0f, 1e-4f);
        RideUntil(t1 + 2.9);
        EXPECT_FLOAT_EQ(ControllerOf(again)->Speed(), 60.0f);
        pool.ReleaseObject(again);
    }
}

// A dying or dead rider is no prey: its wreck sliding into a rival's trigger starts no ambush, a
// living rider's does (both riders carry the game's damage component).
TEST_F(RivalTest, ADyingOrDeadRiderStartsNoAmbushAndALivingOneDoes) {
    struct Case {
        const char* name;
        bool kill;
        bool ambush;
    };
    for (const Case& c : {Case{"alive", false, true}, Case{"dying", true, false}}) {
        SCOPED_TRACE(c.name);
        // Each case builds its own bike, and `kart` is set up again for it. The rival's place is
        // measured from where that bike stands.
        const glm::vec3 at = BuildBike({0, 0.1f, 0})->transform().Position();
        kart->maxSpeed = 30;
        auto* damage = bike->AddComponent<PowerUps::Shield::TakeDamage>();
        GameObject* root = ObstacleTest::Rival(world, nullptr, c.name);
        root->transform().SetPosition(at + glm::vec3(0, 0, 30));
        root->SetActive(true);
        RacingBoyBehavior* rival = BehaviorOf(root);
        // Half a second at no more than 30 covers at most 15 of the 30 units to the rival.
        Seconds(0.5f);
        ASSERT_FALSE(rival->FollowsZ()) << "still ahead of the rider";
        if (c.kill) damage->KillPlayer(); // the controller rides on: the wreck keeps moving forward
        // For the dying rider this loop runs to its limit, as no ambush is meant to end it early.
        const double limit = world.Get<Time>().TimeSinceStart() + 3;
        while (!rival->FollowsZ() && world.Get<Time>().TimeSinceStart() < limit) Frames(1);
        // The trigger is 2 deep, so its near face lies 1 before the root. Without this check a
        // wreck that stopped short would pass as "no ambush".
        ASSERT_GT(bike->transform().Position().z, root->transform().Position().z - 1) << "the rider reached the rival";
        EXPECT_EQ(rival->FollowsZ(), c.ambush);
        EXPECT_EQ(rival->bike->ActiveSelf(), c.ambush);
        // Longer than the 2.8 s from entry to launch, so a launch would have happened by now.
        Seconds(3.0f);
        EXPECT_EQ(ControllerOf(root)->Speed() > 0, c.ambush) << "launched only at a living rider";
        // Both are switched off so that they cannot take part in the next case, which runs in the
        // same world.
        root->SetActive(false);
        bike->SetActive(false);
    }
}

} // namespace
