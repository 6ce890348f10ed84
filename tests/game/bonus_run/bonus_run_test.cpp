// The bonus run: the coin line's extent and weave, the trigger's single use, and the flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/bonus_run/activate_flying.h"
#include "game/bonus_run/bonus_run_trigger.h"
#include "game/bonus_run/coin_spawner.h"
#include "game/core/scene_object_pool.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::BonusRun;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// Gives each test a coin spawner fed from a scene pool, in a world with physics. Rider, trigger
// and flight are made by the tests that need them.
struct BonusRunTest : ::testing::Test {
    World world;
    // Built on the world, so it is created after it and released in TearDown while the world still
    // exists.
    std::unique_ptr<PhysicsWorld> physics;
    SceneObjectPool* pool = nullptr;
    CoinSpawner* coins = nullptr;

    void SetUp() override {
        physics = std::make_unique<PhysicsWorld>(world);
        world.SetActiveScene(world.CreateScene("bonus", "bonus"));
        GameObject* coin = GameObject::Create("Coin", world);
        coin->SetActive(false);
        coin->SetTag("Coin");
        GameObject* poolObject = GameObject::Create("CoinPool", world);
        // Inactive until the template is set, so that the pool does not wake without a coin to
        // copy.
        poolObject->SetActive(false);
        pool = poolObject->AddComponent<SceneObjectPool>();
        pool->templateObject = coin;
        poolObject->SetActive(true);
        coins = GameObject::Create("CoinSpawner", world)->AddComponent<CoinSpawner>();
        coins->coinPool = pool;
    }
    void TearDown() override {
        physics.reset();
    }
    // Spawned coins are children of the spawner, so its child list is the line, in child order.
    // The positions are copied, which keeps the result valid after Reset() has taken the coins
    // away.
    std::vector<glm::vec3> Line() const {
        std::vector<glm::vec3> out;
        for (Transform* c : coins->transform().Children()) out.push_back(c->Position());
        return out;
    }
    // Adding 0.5 before the cut rounds to the nearest frame: 1.2 s is 72 frames even if the
    // product falls just short of 72.
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST_F(BonusRunTest, LineRunsFrom20To150PastTheTriggerAtSpeed30) {
    GameObject* riderObject = GameObject::Create("Rider", world);
    riderObject->SetActive(false);
    auto* body = riderObject->AddComponent<Rigidbody>();
    riderObject->AddComponent<BoxCollider>();
    auto* flying = GameObject::Create("ActivateFlying", world)->AddComponent<ActivateFlying>();
    flying->player = body;
    flying->coinSpawner = coins;
    riderObject->SetActive(true);
    // The speed is set before Activate, because the extent checked below is the one for a rider at
    // 30.
    body->SetVelocity({0, 0, 30});
    flying->Activate(100);
    const std::vector<glm::vec3> line = Line();
    // Starting at 100, the line runs from 100 + 20 to 100 + 150 with a coin every 2 units: (250 -
    // 120) / 2 + 1 = 66, both ends included.
    ASSERT_EQ(line.size(), 66u);
    for (size_t i = 0; i < line.size(); ++i) {
        EXPECT_FLOAT_EQ(line[i].z, 120 + 2.0f * i);
        EXPECT_FLOAT_EQ(line[i].y, 20);
    }
    EXPECT_FLOAT_EQ(line.back().z, 250);
    // The first coins hold the middle lane (at least the lower bound of coins per lane).
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(line[i].x, 0);
}

TEST_F(BonusRunTest, LaneChangeSlantsInSteps) {
    // Draw the lane-change values until a change to +4 comes up.
    for (uint64_t seed = 1; seed < 200; ++seed) {
        Random::Seed(seed);
        coins->StartSpawningCoins(0, 60);
        const std::vector<glm::vec3> line = Line();
        // Returns the coins before the next seed is tried, otherwise the next Line() would mix two
        // lines.
        coins->Reset();
        // The first change: the last coin at 0 followed by a coin that is not.
        size_t k = 0;
        while (k < line.size() && line[k].x == 0) ++k;
        // Skips a seed whose line never leaves the middle, turns to the negative side first, or
        // changes too near its end: the loop below reads up to index k + 7.
        if (k >= line.size() || line[k].x <= 0 || k + 7 >= line.size()) continue;
        std::vector<float> xs;
        // Takes nine coins, from the last one in the middle lane (k - 1) to k + 7.
        for (size_t i = k - 1; i < k + 8; ++i) xs.push_back(line[i].x);
        // At 0.6 a coin, a change to 3 arrives after five steps and stays there, so neither of the
        // last two values is 4.
        if (std::abs(xs[8] - 4) > 1e-4f && std::abs(xs[7] - 4) > 1e-4f) continue; // a change to 3
        // Six full steps of 0.6 reach 3.6. A seventh would give 4.2, so it is cut short at 4.0,
        // and the next coin stays in the lane.
        const float expected[] = {0, 0.6f, 1.2f, 1.8f, 2.4f, 3.0f, 3.6f, 4.0f, 4.0f};
        for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-4f) << "coin " << i << " seed " << seed;
        // It took at least five coins on the middle lane first, and fewer than ten.
        EXPECT_GE(k, 5u);
        EXPECT_LE(k, 10u);
        return;
    }
    // Reached only if none of the 199 seeds gave a usable change, so the test cannot pass without
    // having compared a slant.
    FAIL() << "no seed gave a change to lane 4";
}

TEST_F(BonusRunTest, ResetGivesEveryCoinBack) {
    coins->StartSpawningCoins(0, 40);
    // A length of 40 with a coin every 2 units gives 20 gaps and therefore 21 coins.
    EXPECT_EQ(coins->transform().ChildCount(), 21u);
    coins->Reset();
    EXPECT_EQ(coins->transform().ChildCount(), 0u);
    // The pool is back at its full stock, so no coin was lost or destroyed on the way.
    EXPECT_EQ(pool->Pool()->CountInactive(), SceneObjectPool::MAX_SIZE);
}

TEST_F(BonusRunTest, TriggerFiresOnceUntilItIsPlacedAgain) {
    GameObject* riderObject = GameObject::Create("Rider", world);
    riderObject->SetTag("Player");
    auto* riderBox = riderObject->AddComponent<BoxCollider>();
    auto* body = riderObject->AddComponent<Rigidbody>();
    auto* flying = GameObject::Create("ActivateFlying", world)->AddComponent<ActivateFlying>();
    flying->player = body;
    flying->coinSpawner = coins;
    int flights = 0;
    flying->onFlightStarted.AddListener([&] { ++flights; });
    GameObject* gate = GameObject::Create("BonusRunTrigger", world);
    gate->transform().SetPosition({0, 0, 50});
    auto* trigger = gate->AddComponent<BonusRunTrigger>();
    trigger->activateFlying = flying;
    GameObject* car = GameObject::Create("Car", world);
    // The handler is called directly, so no physics step or real overlap is needed. The car has no
    // "Player" tag and must not start a flight.
    trigger->OnTriggerEnter(*car->AddComponent<BoxCollider>());
    EXPECT_EQ(flights, 0);
    trigger->OnTriggerEnter(*riderBox);
    trigger->OnTriggerEnter(*riderBox);
    EXPECT_EQ(flights, 1);
    // Switching the gate off and on stands for placing it again, which is what arms the trigger
    // for another flight.
    gate->SetActive(false);
    gate->SetActive(true);
    trigger->OnTriggerEnter(*riderBox);
    EXPECT_EQ(flights, 2);
}

TEST_F(BonusRunTest, RiderRisesAboveTheLineHoldsItThenFallsBack) {
    GameObject* road = GameObject::Create("Road", world);
    // The box is 1 unit high, so a centre at -0.5 puts the road's surface at y = 0.
    road->transform().SetPosition({0, -0.5f, 0});
    road->AddComponent<BoxCollider>()->SetSize({20, 1, 2000});
    GameObject* riderObject = GameObject::Create("Rider", world);
    riderObject->transform().SetPosition({0, 0.5f, 0});
    riderObject->AddComponent<BoxCollider>();
    auto* body = riderObject->AddComponent<Rigidbody>();
    body->SetConstraints(kFreezeRotation);
    auto* flying = GameObject::Create("ActivateFlying", world)->AddComponent<ActivateFlying>();
    flying->player = body;
    flying->coinSpawner = coins;
    // Lets the rider come to rest on the road, so that the climb starts from a settled height.
    Run(0.5f);
    flying->Activate(0);
    EXPECT_FALSE(body->UseGravity());
    // From rest, 20 units at 50 take sqrt(2 * 20 / 50), about 0.89 s, so the launch is over by 1.2
    // s.
    Run(1.2f); // 20 units at 50 per second squared: about 0.9 s
    EXPECT_FALSE(flying->IsLaunching());
    const float level = body->Position().y;
    EXPECT_GT(level, 20.5f);
    EXPECT_LT(level, 22.5f);
    // Now 3.2 s into the flight. The height must match the earlier reading within a
    // millimetre-sized tolerance, which shows a hold and not a slow drift.
    Run(2.0f);
    EXPECT_NEAR(body->Position().y, level, 1e-3f);
    // Brings the total to 5.2 s, just past the end of the flight, when the remaining coins are
    // cleared too.
    Run(2.0f); // 5 s from activation: gravity again
    EXPECT_TRUE(body->UseGravity());
    EXPECT_FALSE(flying->IsFlying());
    EXPECT_EQ(coins->transform().ChildCount(), 0u);
    // At a gravity of 9.81 a fall of about 21 units takes some 2.1 s, so 3 s leave time to land.
    Run(3.0f);
    EXPECT_LT(body->Position().y, 1.0f);
}
