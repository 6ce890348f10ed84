// Missiles: the launch rhythm, the speed taken at launch, and what a rocket does to what it hits.
#include <gtest/gtest.h>

#include <vector>

#include "game/power_ups/missile/missile_spawner.h"
#include "game/power_ups/missile/rocket_propel.h"
#include "game/power_ups/shield/destroyable.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::PowerUps;

namespace {
// Run counts 60 frames to the second, so this step has to stay at 1/60 for simulated time to match
// the seconds a test asks for.
constexpr float kFrame = 1.0f / 60.0f;

// Sets up a rider moving along +z, an inactive rocket template and a spawner wired to both. Tests
// launch through StartSpawning and StopSpawning, move time on with Run, then look at which rockets
// are still in the world.
struct Missiles : ::testing::Test {
    World world;
    // Built in SetUp after the tweens are installed and released in TearDown while the world it
    // refers to still exists.
    std::unique_ptr<PhysicsWorld> physics;
    Rigidbody* rider = nullptr;
    Missile::MissileSpawner* spawner = nullptr;
    std::vector<double> launchTimes;
    const LayerMask obstacles = Layers::GetMask("Obstacle");

    void SetUp() override {
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        world.SetActiveScene(world.CreateScene("missiles", "missiles"));
        GameObject* riderObject = GameObject::Create("Rider", world);
        riderObject->SetLayer(Layers::NameToLayer("Player"));
        rider = riderObject->AddComponent<Rigidbody>();
        rider->SetUseGravity(false);
        rider->SetVelocity({0, 0, 30});

        GameObject* rocket = GameObject::Create("Rocket", world);
        // The template stays inactive so that Rockets() leaves it out: the tests expect a count of
        // 1 after one launch and none once that rocket is spent.
        rocket->SetActive(false);
        rocket->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 1.0f});
        rocket->AddComponent<Rigidbody>()->SetUseGravity(false);
        rocket->AddComponent<Missile::RocketPropel>()->obstacleLayer = obstacles;

        GameObject* spawnerObject = GameObject::Create("MissileSpawner", world);
        // Held inactive until the fields below are set, so the component is fully wired by the
        // time it is activated.
        spawnerObject->SetActive(false);
        // A child of the rider, so rockets start 1 above and 3 ahead of wherever the rider is at
        // launch.
        GameObject* point = GameObject::Create("SpawnPoint", riderObject->transform());
        point->transform().SetLocalPosition({0, 1, 3});
        spawner = spawnerObject->AddComponent<Missile::MissileSpawner>();
        spawner->playerBody = rider;
        spawner->rocketTemplate = rocket->GetComponent<Missile::RocketPropel>();
        spawner->spawnPoint = &point->transform();
        // This is the gap in seconds between launches, not a number per second: the rhythm test
        // expects launches at 0, 0.5, 1.0 and so on.
        spawner->spawnRate = 0.5f;
        spawnerObject->SetActive(true);
    }
    void TearDown() override {
        Tweens::KillAll();
        physics.reset();
    }
    // Adding 0.5 rounds to the nearest frame, so a float product just under a whole number does
    // not lose one; 2.8 s gives 168 frames. A launch is noticed by comparing the count around each
    // frame, so one made directly by StartSpawning between runs is not recorded here.
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            const int before = spawner->LaunchedCount();
            world.Frame(kFrame);
            if (spawner->LaunchedCount() > before) launchTimes.push_back(world.Get<Time>().TimeSinceStart());
        }
    }
    std::vector<Missile::RocketPropel*> Rockets() const { return world.FindObjectsOfType<Missile::RocketPropel>(); }
    // An obstacle on the road ahead; with `destroyable`, it carries an explosion.
    GameObject* Obstacle(float z, bool destroyable, int layer) {
        GameObject* o = GameObject::Create("Car", world);
        // Inactive while it is put together, so that Destroyable has its template, scale and
        // offset before the object goes live.
        o->SetActive(false);
        o->SetLayer(layer);
        o->transform().SetPosition({0, 0, z});
        o->AddComponent<BoxCollider>()->SetSize({2, 3, 4});
        if (destroyable) {
            GameObject* explosion = GameObject::Create("Explosion", o->transform());
            explosion->SetActive(false);
            auto* particles = explosion->AddComponent<ParticleSystem>();
            particles->playOnAwake = false;
            particles->looping = false;
            auto* d = o->AddComponent<Shield::Destroyable>();
            d->explosionTemplate = particles;
            // Scale and offset are values the blow-up test reads back: a car at z = 30 must give
            // an explosion of scale 2 at (0, 1, 30).
            d->explosionScale = 2;
            d->explosionOffset = {0, 1, 0};
        }
        o->SetActive(true);
        return o;
    }
};
} // namespace

TEST_F(Missiles, RocketsLeaveAtTheSpawnRateWhileTheMissilesRun) {
    const double start = world.Get<Time>().TimeSinceStart();
    spawner->StartSpawning();
    EXPECT_EQ(spawner->LaunchedCount(), 1); // the first leaves at once
    // The first rocket leaves inside StartSpawning, before Run watches the counter, so its time is
    // added by hand.
    launchTimes.push_back(start);
    // Launches fall at 0, 0.5, 1.0, 1.5, 2.0 and 2.5 s, which makes six. The next would be due at
    // 3.0 s, inside the run after the stop, so a spawner that kept going would show up as a
    // seventh.
    Run(2.8f);
    spawner->StopSpawning();
    Run(1.0f);
    ASSERT_EQ(launchTimes.size(), 6u);
    // Half a second is 30 whole frames, so the times can be held to a tight tolerance, and
    // measuring from the start exposes any drift that adds up from launch to launch.
    for (size_t i = 0; i < launchTimes.size(); ++i) EXPECT_NEAR(launchTimes[i] - start, 0.5 * i, 1e-6) << i;
    EXPECT_FALSE(spawner->IsSpawning());
    // Rockets in flight carry on after the stop.
    EXPECT_FALSE(Rockets().empty());
}

TEST_F(Missiles, RocketSpeedIsFixedAtLaunch) {
    spawner->StartSpawning();
    // Stopping straight after starting leaves just the immediate first rocket, which gives the
    // test a single one to follow.
    spawner->StopSpawning();
    ASSERT_EQ(Rockets().size(), 1u);
    Missile::RocketPropel* rocket = Rockets().front();
    EXPECT_FLOAT_EQ(rocket->Speed(), 60);
    // The rider slows from 30 to 10 after the launch. A rocket that kept reading the rider's
    // velocity would change speed during the run below.
    rider->SetVelocity({0, 0, 10});
    Run(0.5f);
    EXPECT_FLOAT_EQ(rocket->Speed(), 60);
    EXPECT_NEAR(rocket->gameObject().GetComponent<Rigidbody>()->Velocity().z, 60, 1e-3f);
    // It rolls about the road's axis as it flies.
    EXPECT_GT(std::abs(rocket->transform().EulerAngles().z), 1.0f);
}

TEST_F(Missiles, RocketBlowsUpADestroyableObstacleAndVanishes) {
    GameObject* car = Obstacle(30, true, Layers::NameToLayer("Obstacle"));
    auto* destroyable = car->GetComponent<Shield::Destroyable>();
    int destroyed = 0, hits = 0;
    destroyable->onDestroy.AddListener([&] { ++destroyed; });
    spawner->onRocketHit.AddListener([&] { ++hits; });
    // A few frames for Destroyable to get its explosion ready before it is read. The pointer is
    // fetched now and used again after the car has been switched off.
    Run(0.1f);
    ParticleSystem* explosion = destroyable->Explosion();
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(explosion->transform().Parent(), nullptr); // at the scene root, not under the car
    EXPECT_FLOAT_EQ(explosion->transform().LocalScale().x, 2);
    spawner->StartSpawning();
    spawner->StopSpawning();
    // The rocket does 60 units per second and has less than 30 to cover, so one second is ample
    // for the hit.
    Run(1.0f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(hits, 1);
    EXPECT_FALSE(car->ActiveSelf());
    EXPECT_TRUE(Rockets().empty());
    // Checked through the hierarchy because the car is inactive by now: an explosion still
    // parented to it would be switched off with it and never be seen.
    EXPECT_TRUE(explosion->gameObject().ActiveInHierarchy());
    EXPECT_TRUE(explosion->IsPlaying());
    EXPECT_EQ(explosion->transform().Position(), glm::vec3(0, 1, 30));
}

TEST_F(Missiles, RocketHittingAnObstacleWithoutDestroyableVanishesAndLeavesIt) {
    // On the obstacle layer but with no Destroyable: the layer alone is enough to spend the
    // rocket, while switching the obstacle off needs the component.
    GameObject* wall = Obstacle(30, false, Layers::NameToLayer("Obstacle"));
    spawner->StartSpawning();
    spawner->StopSpawning();
    Run(1.0f);
    EXPECT_TRUE(Rockets().empty());
    EXPECT_TRUE(wall->ActiveSelf());
}

TEST_F(Missiles, RocketPassesObjectsOutsideItsLayersAndExpiresAfterFiveSeconds) {
    // It does carry a Destroyable, so its layer is the one thing that keeps the rocket from
    // blowing it up.
    GameObject* sign = Obstacle(30, true, Layers::NameToLayer("Default"));
    // Not a body that would stop the rocket: a trigger-free static box on another layer is still
    // solid, so the rocket may be pushed, but it must not be spent.
    spawner->StartSpawning();
    spawner->StopSpawning();
    Run(1.0f);
    EXPECT_TRUE(sign->ActiveSelf());
    EXPECT_EQ(Rockets().size(), 1u);
    // Brings the flight to 4.95 s, just short of the five-second life; the 0.1 s that follows
    // takes it to 5.05 s and past the limit.
    Run(3.95f);
    EXPECT_EQ(Rockets().size(), 1u);
    Run(0.1f);
    EXPECT_TRUE(Rockets().empty());
}

TEST_F(Missiles, DestroyedObstacleTakesItsExplosionWithIt) {
    GameObject* car = Obstacle(200, true, Layers::NameToLayer("Obstacle"));
    Run(0.1f);
    ParticleSystem* explosion = car->GetComponent<Shield::Destroyable>()->Explosion();
    ASSERT_NE(explosion, nullptr);
    // The token can still be asked after the object is gone, when the raw pointer must no longer
    // be used.
    const auto life = explosion->LifeToken();
    // The explosion sits at the scene root rather than under the car, so it does not go merely by
    // being a child. The frames after this leave time for a destruction that is put off.
    Destroy(car);
    Run(0.1f);
    EXPECT_FALSE(Alive(life));
}
