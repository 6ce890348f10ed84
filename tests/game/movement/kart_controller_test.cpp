// The bike controller through the real physics on the flat test road: steering by tilt or the
// "Move" action, drifting and its power, boosts, clearing obstacles, the landing guard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/movement/ride_fixture.h"
#include "platform/particles/particle_system.h"
#include "platform/ui/ui_raycast.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Testing::RideFixture;

namespace {

// These tests drive the kart controller through simulated frames of a physics world and check what
// it reports: position, speed, drift power and events. The shared fixture builds road, bike and
// camera, subscribes counters to the controller's events and lets the bike settle. A test then
// feeds input actions or calls the controller, runs frames and compares. Tests that loop over
// cases must tear down their scene and clear leftover input or counts before the next case,
// because the world and the fixture's fields outlive a case.
struct KartTest : RideFixture {
    int drifts = 0, driftCompletes = 0, boosts = 0, boostCompletes = 0;
    double lastTotal = -1, sumChanges = 0;

    // Each call builds a fresh road and bike and subscribes to that bike's controller. The
    // counters are not zeroed here, so a test that calls this more than once has to compare
    // against an earlier count or reset them itself.
    Movement::KartController* Ready(glm::vec3 position = {0, 0.1f, 0}) {
        BuildRoad();
        BuildBike(position);
        kart->onDrift.AddListener([this] { ++drifts; });
        kart->onDriftComplete.AddListener([this] { ++driftCompletes; });
        kart->onBoost.AddListener([this] { ++boosts; });
        kart->onBoostComplete.AddListener([this] { ++boostCompletes; });
        // Both values are fractions of a full bar, not raw power: with a threshold of 50, a power
        // of 20 arrives as a total of 0.4.
        kart->whileDrift.AddListener([this](double change, double total) {
            sumChanges += change;
            lastTotal = total;
        });
        Frames(10); // settle on the road
        return kart;
    }
    // The provider is set through a static call and may hold a pointer to an object of this test's
    // world, so it is taken away before the base fixture tears down.
    void TearDown() override {
        UIRaycast::SetProvider(nullptr);
        RideFixture::TearDown();
    }
    static glm::vec2 Point(float x) { return {x, 360.0f}; }
};

} // namespace

// With a tilt sensor the preference decides whether tilting steers; without one the directional
// input steers whatever the preference says, and the preference is off unless the player set it.
TEST_F(KartTest, SteersByTiltWhenTiltToSteerIsOnAndByMoveWithoutASensor) {
    struct Case {
        const char* name;
        // Needs three states because a missing key must be told apart from a stored 0: without a
        // stored value the result depends on whether there is a sensor.
        int tiltToSteer; // -1: never set
        std::optional<glm::vec3> tilt;
        glm::vec2 move;
        // Also used as a sign: x times side is positive when the bike went the expected way, so
        // one check serves left and right.
        int side; // -1 left, 0 straight, +1 right
    };
    const Case cases[] = {
        {"off, tilted right", 0, glm::vec3(1, 0, 0), {0, 0}, 0},
        {"off, a sensor, Move held right", 0, glm::vec3(0, 0, 1), {1, 0}, 0},
        {"off, no sensor, Move held right", 0, std::nullopt, {1, 0}, 1},
        {"on, tilted right", 1, glm::vec3(0.2f, 0, 0), {0, 0}, 1},
        {"on, tilted left; Move is not read with a sensor", 1, glm::vec3(-0.2f, 0, 0), {1, 0}, -1},
        {"on, no sensor, Move held left", 1, std::nullopt, {-1, 0}, -1},
        {"never set, tilted right: on with a sensor", -1, glm::vec3(0.2f, 0, 0), {0, 0}, 1},
        {"never set, no sensor, Move held right", -1, std::nullopt, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference outlives a case, so the "never set" cases have to delete what the case
        // before them stored.
        if (c.tiltToSteer < 0)
            Prefs::DeleteKey("TiltToSteer");
        else
            Prefs::SetInt("TiltToSteer", c.tiltToSteer);
        world.Get<Input>().SimulateAccelerometer(c.tilt);
        Ready();
        // Fed only after the bike has settled, whereas the tilt is already there while it settles.
        // The distance ridden is therefore measured from the z read next, not from the start.
        world.Get<InputActions>().FeedValue("Move", c.move);
        const float z = bike->transform().Position().z;
        Seconds(0.5f);
        const float x = bike->transform().Position().x;
        if (c.side == 0) {
            EXPECT_NEAR(x, 0.0f, 0.01f);
            EXPECT_EQ(kart->MovementInput(), glm::vec2(0));
            // Half a second at the cruising speed of 30 is 15 units, so failing to steer has not
            // cost any speed.
            EXPECT_NEAR(bike->transform().Position().z - z, 15.0f, 0.5f) << "rides on at full speed";
        } else {
            EXPECT_GT(x * static_cast<float>(c.side), 0.5f);
        }
        Destroy(bike);
        Destroy(&camera->gameObject());
        Destroy(road);
        // Without this, a Move value held by one case would go on steering during the settling
        // frames of the next.
        world.Get<InputActions>().ResetState();
        Frames(1);
    }
}

TEST_F(KartTest, APressOnTheRightHalfDriftsRightAndTheMiddleDriftsLeft) {
    struct Case {
        float x;
        int direction;
    };
    // The middle is 640 and belongs to the left half: 640 itself gives -1, and half a pixel
    // further gives +1.
    const Case cases[] = {{640.0f, -1}, {640.5f, 1}, {0.0f, -1}, {1279.0f, 1}};
    Ready();
    ASSERT_TRUE(kart->IsGrounded());
    for (const Case& c : cases) {
        const int before = drifts;
        world.Get<InputActions>().FeedPress("Drift", Point(c.x));
        EXPECT_TRUE(kart->IsDrifting()) << c.x;
        EXPECT_EQ(kart->DriftDirection(), c.direction) << c.x;
        EXPECT_EQ(drifts, before + 1) << c.x;
        world.Get<InputActions>().FeedRelease("Drift");
        EXPECT_FALSE(kart->IsDrifting());
        Frames(1);
    }
    // One completed drift for each of the four presses, as each is released before the next.
    EXPECT_EQ(driftCompletes, 4);
}

TEST_F(KartTest, APressThatArrivesDuringADriftTurnsItToTheNewSide) {
    Ready();
    // Goes in as raw touch events, whose coordinates SDL gives as fractions of the window: 0.1
    // lies in the left half, 0.9 in the right.
    world.Get<InputActions>().HandleEvent([] {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.x = 0.1f;
        e.tfinger.y = 0.5f;
        return e;
    }());
    ASSERT_EQ(kart->DriftDirection(), -1);
    world.Get<InputActions>().HandleEvent([] {
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.x = 0.9f;
        e.tfinger.y = 0.5f;
        // A different finger from the first, whose id is 0 and which is never lifted, so the
        // second press arrives while the first is still held.
        e.tfinger.fingerId = 2;
        return e;
    }());
    EXPECT_TRUE(kart->IsDrifting());
    EXPECT_EQ(kart->DriftDirection(), 1);
    EXPECT_EQ(drifts, 1) << "one drift, turned";
}

TEST_F(KartTest, APressOnAUIControlNeitherStartsNorTurnsADrift) {
    Ready();
    GameObject* button = GameObject::Create("Button", world);
    button->SetLayer(Layers::UI);
    // Stands in for a button covering everything right of x 1100: a press at 1200 hits it, one at
    // 100 does not.
    UIRaycast::SetProvider([button](glm::vec2 p) {
        std::vector<UIHit> hits;
        if (p.x > 1100) hits.push_back({button, button->Layer()});
        return hits;
    });
    world.Get<InputActions>().FeedPress("Drift", Point(1200));
    EXPECT_FALSE(kart->IsDrifting());
    EXPECT_EQ(kart->DriftDirection(), 0);
    world.Get<InputActions>().FeedRelease("Drift");
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    ASSERT_TRUE(kart->IsDrifting());
    // Off the button this press would lie in the right half and turn the drift to +1, so an
    // unchanged -1 shows that it was ignored.
    world.Get<InputActions>().FeedPress("Drift", Point(1200));
    EXPECT_EQ(kart->DriftDirection(), -1) << "the control keeps the press";
}

TEST_F(KartTest, AgainstAWallADriftPressToThatSideRecordsTheDirectionWithoutDrifting) {
    Ready({-4.0f, 0.1f, 0});
    world.Get<InputActions>().FeedValue("Move", {-1, 0});
    // The limit of 120 frames makes a wall that is never felt fail the assertion below instead of
    // looping for ever.
    for (int i = 0; i < 120 && !kart->CollideLeft(); ++i) Frames(1);
    ASSERT_TRUE(kart->CollideLeft());
    EXPECT_FALSE(kart->CollideRight());
    const float x = bike->transform().Position().x;
    EXPECT_TRUE(x > -4.75f && x < -4.3f) << x << ": stopped by the wall, not through it";

    world.Get<InputActions>().FeedPress("Drift", Point(100));
    EXPECT_EQ(kart->DriftDirection(), -1);
    EXPECT_FALSE(kart->IsDrifting());
    EXPECT_EQ(drifts, 0);
    world.Get<InputActions>().FeedRelease("Drift");
    // Move is still held to the left, so the bike keeps pressing against the wall during these
    // frames.
    Frames(5);
    EXPECT_TRUE(kart->CollideLeft()) << "the wall is still beside the bike";

    // The other side is free.
    world.Get<InputActions>().FeedPress("Drift", Point(1200));
    EXPECT_TRUE(kart->IsDrifting());
    EXPECT_EQ(kart->DriftDirection(), 1);
    world.Get<InputActions>().FeedRelease("Drift");

    // Away from the wall, the side ray finds nothing and lets go.
    world.Get<InputActions>().FeedValue("Move", {1, 0});
    Seconds(0.5f);
    EXPECT_FALSE(kart->CollideLeft());
    EXPECT_GT(bike->transform().Position().x, -3.5f);
}

TEST_F(KartTest, ADriftTowardAWallEndsWhenTheBikeTouchesIt) {
    Ready({3.5f, 0.1f, 0});
    world.Get<InputActions>().FeedPress("Drift", Point(1200));
    ASSERT_TRUE(kart->IsDrifting());
    // The press is never released here, so only the wall can end the drift, and that ending must
    // raise onDriftComplete as a release does.
    for (int i = 0; i < 120 && kart->IsDrifting(); ++i) Frames(1);
    EXPECT_FALSE(kart->IsDrifting());
    EXPECT_TRUE(kart->CollideRight());
    EXPECT_EQ(driftCompletes, 1);
    EXPECT_LT(bike->transform().Position().x, 4.8f);
}

TEST_F(KartTest, ADriftGainsPowerOnTheGroundReportsItAndRollsTheCamera) {
    // Starts far to the right so that the drift to the left has most of the road's width to cross
    // before a wall could end it.
    Ready({4.0f, 0.1f, 0});
    kart->maxSpeed = 4.0f; // slow enough to drift across the road for seconds
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    Seconds(2.0f);
    ASSERT_TRUE(kart->IsDrifting());
    // Power grows by 10 a second on the ground, so two seconds give 20 of the 50 that fill the
    // bar.
    EXPECT_NEAR(kart->CurrentDriftPower(), 20.0f, 0.3f);
    EXPECT_NEAR(lastTotal, kart->CurrentDriftPower() / 50.0, 1e-6);
    EXPECT_NEAR(sumChanges, lastTotal, 1e-4) << "the changes add up to the total";
    EXPECT_GT(camera->lens.dutch, 0.9f) << "a left drift rolls the camera toward +1 degree";
    EXPECT_LT(bike->transform().Position().x, 2.5f) << "a drift steers to its side";
    // Half a second more would add 5 and reach 54.9 if nothing held it at the threshold.
    kart->SetDriftPower(49.9f);
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(kart->CurrentDriftPower(), 50.0f) << "a full bar stops at the threshold";
    world.Get<InputActions>().FeedRelease("Drift");
    EXPECT_EQ(driftCompletes, 1);
    Seconds(3.0f);
    EXPECT_LT(std::abs(camera->lens.dutch), 0.01f);
    EXPECT_FLOAT_EQ(kart->CurrentDriftPower(), 50.0f) << "the bar keeps its power until a boost";
}

TEST_F(KartTest, ADriftBegunInTheAirHasNoOnDriftAndGainsPowerOnlyOnceGrounded) {
    // Ready is not used, because its settling frames would begin the fall before the listener and
    // the particles are in place.
    BuildRoad();
    BuildBike({0, 3.0f, 0});
    kart->maxSpeed = 3.0f; // stays clear of the walls while drifting
    GameObject* wheels = GameObject::Create("Wheels", bike->transform());
    auto* particles = wheels->AddComponent<ParticleSystem>();
    particles->Stop(true);
    kart->wheelParticles = particles;
    kart->onDrift.AddListener([this] { ++drifts; });
    Frames(2);
    ASSERT_FALSE(kart->IsGrounded());
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    EXPECT_TRUE(kart->IsDrifting());
    EXPECT_EQ(drifts, 0);
    EXPECT_FALSE(particles->IsPlaying());
    int airborneFrames = 0;
    // Power is checked before each frame, so the frame in which the bike lands, and may already
    // gain some, is not held to zero.
    while (!kart->IsGrounded() && airborneFrames < 120) {
        EXPECT_EQ(kart->CurrentDriftPower(), 0.0f);
        Frames(1);
        ++airborneFrames;
    }
    ASSERT_TRUE(kart->IsGrounded());
    EXPECT_GT(airborneFrames, 10) << "the fall took a while";
    Seconds(1.0f);
    EXPECT_NEAR(kart->CurrentDriftPower(), 10.0f, 0.5f);
    // Landing in the middle of a drift makes up for neither the event nor the wheel particles:
    // both belong to a drift's start on the ground.
    EXPECT_EQ(drifts, 0);
    EXPECT_FALSE(particles->IsPlaying());
    world.Get<InputActions>().FeedRelease("Drift");
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    EXPECT_EQ(drifts, 1) << "a drift begun on the ground";
    EXPECT_TRUE(particles->IsPlaying());
}

TEST_F(KartTest, ABoostNeedsAFullBar) {
    struct Case {
        float power;
        bool fires;
    };
    for (const Case c : {Case{49.9f, false}, Case{50.0f, true}}) {
        Ready();
        kart->SetDriftPower(c.power);
        world.Get<InputActions>().FeedPress("Boost");
        world.Get<InputActions>().FeedRelease("Boost");
        EXPECT_EQ(kart->IsBoosting(), c.fires) << c.power;
        EXPECT_EQ(boosts, c.fires ? 1 : 0) << c.power;
        // A boost starts at three times the present speed, 3 * 30 = 90; a refused one leaves the
        // bike cruising at 30.
        EXPECT_FLOAT_EQ(kart->CurrentSpeed(), c.fires ? 90.0f : 30.0f) << c.power;
        Frames(1);
        EXPECT_EQ(kart->CurrentDriftPower() < c.power, c.fires) << "only a boost drains the bar";
        // Tweens started in this case are stopped before the objects they may be working on are
        // destroyed.
        Tweens::KillAll();
        Destroy(bike);
        Destroy(&camera->gameObject());
        Destroy(road);
        Frames(1);
        boosts = 0;
    }
}

TEST_F(KartTest, TheBoostSpeedFallsLinearlyToTheMaxSpeedOfItsStartAndTheBarDrains) {
    Ready();
    kart->maxSpeed = 20.0f;
    Frames(1);
    kart->SetDriftPower(50.0f);
    kart->Boost();
    ASSERT_TRUE(kart->IsBoosting());
    EXPECT_FLOAT_EQ(kart->CurrentSpeed(), 60.0f);
    struct Sample {
        int frames; // since the boost
        float speed;
        float power;
    };
    // The boost lasts 300 frames, falling from 60 to 20 while the bar goes from 50 to 0. After 75
    // frames, a quarter of the way, speed has lost 10 and power 12.5.
    const Sample samples[] = {{75, 50.0f, 37.5f}, {150, 40.0f, 25.0f}, {225, 30.0f, 12.5f}};
    int done = 0;
    for (const Sample& s : samples) {
        Frames(s.frames - done);
        done = s.frames;
        // Had the ramp taken up the new 25, the sample at frame 150 would read 42.5 instead of 40.
        if (s.frames == 75) kart->maxSpeed = 25.0f; // the ramp's end was taken at the start
        EXPECT_NEAR(kart->CurrentSpeed(), s.speed, 0.05f) << s.frames;
        EXPECT_NEAR(kart->CurrentDriftPower(), s.power, 0.3f) << s.frames;
        EXPECT_TRUE(kart->IsBoosting());
    }
    Frames(300 - done + 2);
    EXPECT_FALSE(kart->IsBoosting());
    EXPECT_EQ(boostCompletes, 1);
    EXPECT_EQ(kart->CurrentDriftPower(), 0.0f);
    EXPECT_NEAR(lastTotal, 0.0, 0.01);
    EXPECT_FLOAT_EQ(kart->CurrentSpeed(), 25.0f) << "back to cruising at the new max speed";
    kart->Boost();
    EXPECT_FALSE(kart->IsBoosting()) << "the bar is empty";
}

TEST_F(KartTest, BoostUtilityRunsWithoutPowerAndPassesThroughEnemies) {
    Ready();
    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    kart->BoostUtility(1.0f);
    EXPECT_TRUE(kart->IsBoosting());
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, player, enemy));
    EXPECT_EQ(kart->CurrentDriftPower(), 0.0f);
    Seconds(0.5f);
    kart->BoostUtility(1.0f); // on top: the ramp starts again from the present speed
    // Halfway from 90 down to 30 the bike is at 60, and the second boost triples that to 180, not
    // the cruising speed.
    EXPECT_NEAR(kart->CurrentSpeed(), 3 * 60.0f, 0.5f);
    Seconds(1.1f);
    EXPECT_FALSE(kart->IsBoosting());
    // The replaced boost raises no completion of its own; only the second one, run to its end,
    // does.
    EXPECT_EQ(boostCompletes, 1);
}

namespace {
struct ObstacleTest : KartTest {
    GameObject* holder = nullptr;
    std::vector<GameObject*> obstacles;
    void Build(int count, bool withRival) {
        Ready();
        kart->maxSpeed = 0.0f; // the bike waits where it is
        kart->obstacleLayer = Layers::GetMask("Obstacle", "Enemy");
        holder = GameObject::Create("Obstacles", world);
        for (int i = 0; i < count; ++i) {
            GameObject* o = GameObject::Create("Obstacle" + std::to_string(i), holder->transform());
            o->SetLayer(Layers::NameToLayer("Obstacle"));
            // Pairs stand left and right of the road at z -10, -6, -2 and so on. Settling carries
            // the bike to about z 5 at most, so even the farthest pair is within some 17 units,
            // inside the reach of 20.
            o->transform().SetLocalPosition({(i % 2 ? 8.0f : -8.0f), 0.5f, -10.0f + 4.0f * static_cast<float>(i / 2)});
            o->transform().SetLocalScale(glm::vec3(0.5f));
            o->AddComponent<BoxCollider>();
            obstacles.push_back(o);
            built.push_back(o->transform().LocalPosition());
        }
        if (withRival) {
            rival = GameObject::Create("Rival", holder->transform());
            rival->SetTag("RacingBoy");
            // This layer is part of obstacleLayer and the rival stands close by, so neither layer
            // nor distance would spare it from the shove.
            rival->SetLayer(Layers::NameToLayer("Enemy"));
            rival->transform().SetLocalPosition({-8, 0.5f, 1});
            rival->AddComponent<BoxCollider>();
        }
        far = GameObject::Create("Far", holder->transform());
        far->SetLayer(Layers::NameToLayer("Obstacle"));
        far->transform().SetLocalPosition({8, 0.5f, 30});
        far->AddComponent<BoxCollider>();
        Frames(1);
    }
    GameObject* rival = nullptr;
    GameObject* far = nullptr;
    // Can be used once per test, since it waits for the first completion. A failed assertion here
    // leaves only this helper, not the test that called it.
    void BoostToTheEnd() {
        kart->BoostUtility(0.5f);
        for (int i = 0; i < 120 && boostCompletes == 0; ++i) Frames(1);
        ASSERT_EQ(boostCompletes, 1);
    }
    // Moved from where they were built (all on the ground, y 0.5).
    int Shoved() const {
        int n = 0;
        // Relies on both vectors being filled in the same order, one entry for each obstacle.
        for (size_t i = 0; i < obstacles.size(); ++i) n += glm::length(obstacles[i]->transform().LocalPosition() - built[i]) > 1e-4f;
        return n;
    }
    std::vector<glm::vec3> built;
    int Vanished() const {
        int n = 0;
        for (auto* o : obstacles) n += !o->ActiveSelf();
        return n;
    }
};
} // namespace

TEST_F(ObstacleTest, AfterABoostAtMostTenObstaclesNearbyAreShovedAwayAlongTheGroundAndVanish) {
    Build(12, false);
    const glm::vec3 bikeAt = bike->transform().Position();
    BoostToTheEnd();
    Seconds(0.5f);
    // All twelve are within reach, so the two left standing show the limit of ten.
    EXPECT_EQ(Shoved(), 10);
    EXPECT_EQ(far->transform().LocalPosition(), glm::vec3(8, 0.5f, 30)) << "beyond 20 units";
    for (size_t i = 0; i < obstacles.size(); ++i) {
        const glm::vec3 now = obstacles[i]->transform().LocalPosition();
        if (glm::length(now - built[i]) < 1e-4f) continue;
        EXPECT_NEAR(now.y, 0.5f, 1e-4f) << "nothing is thrown up";
        EXPECT_LE(glm::length(now - built[i]), 10.0f + 1e-3f);
        const glm::vec2 from(built[i].x - bikeAt.x, built[i].z - bikeAt.z), to(now.x - bikeAt.x, now.z - bikeAt.z);
        EXPECT_GT(glm::length(to), glm::length(from)) << "away from the bike";
    }
    Seconds(1.6f);
    EXPECT_EQ(Vanished(), 10);
    for (auto* o : obstacles) {
        if (o->ActiveSelf()) continue;
        EXPECT_NEAR(o->transform().LocalPosition().y, 0.5f, 1e-5f) << "put back where it stood, for the pool";
        // The scale comes back as 1, not as the 0.5 they were built with.
        EXPECT_EQ(o->transform().LocalScale(), glm::vec3(1));
    }
    EXPECT_TRUE(far->ActiveSelf());
}

TEST_F(ObstacleTest, RivalRidersStayAndEnemyContactsReturnHalfASecondLaterEvenWhilePaused) {
    Build(3, true);
    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    BoostToTheEnd();
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, player, enemy));
    world.Get<Time>().SetTimeScale(0);
    // Frames go on in real time while game time stands still: 0.4 seconds is short of the half
    // second, and the next 0.2 passes it.
    Seconds(0.4f);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, player, enemy));
    Seconds(0.2f);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(world, player, enemy)) << "restored in unscaled time";
    EXPECT_EQ(Shoved(), 0) << "the obstacles' shove waits for game time";
    world.Get<Time>().SetTimeScale(1);
    Seconds(2.1f);
    EXPECT_EQ(Vanished(), 3);
    EXPECT_TRUE(rival->ActiveSelf());
    EXPECT_EQ(rival->transform().LocalPosition(), glm::vec3(-8, 0.5f, 1));
}

TEST_F(KartTest, AHardLandingStopsTheFallAtOnce) {
    struct Case {
        float height;
        float fall;
        float expected; // vertical speed after one step
    };
    // What one physics step of 0.02 seconds adds to a fall: normal gravity plus an extra pull of
    // 20, about 0.6 in all.
    const float gravityStep = (9.81f + 20.0f) * 0.02f;
    // The guard needs both a low bike and a fast fall. At 0.35 a fall of 15 is cut to zero and
    // only that step's gravity remains, about -0.6; a fall of 9, or a height of 0.5, goes on
    // unchecked.
    const Case cases[] = {
        {0.35f, -15.0f, -gravityStep},
        {0.35f, -9.0f, -9.0f - gravityStep},
        {0.5f, -15.0f, -15.0f - gravityStep},
    };
    for (const Case& c : cases) {
        BuildBike({0, c.height, 0}); // no road: only the guard can stop the fall
        kart->maxSpeed = 0;
        body->SetVelocity({0, c.fall, 0});
        // A frame exactly as long as one physics step, so gravity is added once and the expected
        // speeds hold.
        world.Frame(1.0f / 50.0f);
        EXPECT_NEAR(body->Velocity().y, c.expected, 1e-3f) << c.height << " " << c.fall;
        Destroy(bike);
        Destroy(&camera->gameObject());
        Frames(1);
    }
}

TEST_F(KartTest, ADisabledControllerNeitherRidesNorHearsInput) {
    Ready();
    kart->SetEnabled(false);
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    EXPECT_FALSE(kart->IsDrifting());
    Seconds(1.0f);
    EXPECT_LT(body->Velocity().z, 29.0f) << "nothing keeps the speed up: the road's friction slows the bike";
    kart->SetEnabled(true);
    // The press made while disabled is still held, so it is let go first to make the next one a
    // new press.
    world.Get<InputActions>().FeedRelease("Drift");
    world.Get<InputActions>().FeedPress("Drift", Point(100));
    EXPECT_TRUE(kart->IsDrifting());
}
