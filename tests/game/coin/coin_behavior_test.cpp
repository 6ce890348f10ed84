// Coin pickups through the real physics: the rider collects a coin by riding through it; anything
// else passes through; a collected coin goes back to its pool through whoever laid it.
#include <gtest/gtest.h>

#include <memory>

#include "game/coin/coin_behavior.h"
#include "game/coin/coin_counter.h"
#include "game/core/scene_object_pool.h"
#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Coin::CoinBehavior;
using Tolvan::Coin::CoinCounter;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

struct CoinPickup : ::testing::Test {
    World world;
    PhysicsWorld physics{world};
    CoinCounter* counter = nullptr;
    int collected = 0;

    void SetUp() override {
        counter = GameObject::Create("CoinCounter", world)->AddComponent<CoinCounter>();
        counter->playerDataSO = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    }

    // A body that rides forward along +z from z = -3 at 20 units per second, no gravity.
    GameObject* Rider(const char* tag) {
        GameObject* rider = GameObject::Create("Rider", world);
        rider->SetTag(tag);
        rider->transform().SetPosition({0, 0.5f, -3});
        rider->AddComponent<BoxCollider>();
        auto* body = rider->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetVelocity({0, 0, 20});
        return rider;
    }
    // Wires a coin the way the coin template is built: trigger volume, tag, pickup component.
    CoinBehavior* Wire(GameObject* coin) {
        coin->SetTag("Coin");
        if (!coin->GetComponent<SphereCollider>()) coin->AddComponent<SphereCollider>()->SetIsTrigger(true);
        auto* behavior = coin->GetComponent<CoinBehavior>();
        if (!behavior) behavior = coin->AddComponent<CoinBehavior>();
        behavior->coinCounter = counter;
        behavior->onCoinCollected.AddListener([this] { ++collected; });
        return behavior;
    }
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST_F(CoinPickup, RiderRidingThroughACoinCollectsItForTwo) {
    GameObject* coin = GameObject::Create("Coin", world);
    coin->transform().SetPosition({0, 0.5f, 2});
    Wire(coin);
    Rider("Player");
    Run(0.5f);
    EXPECT_FALSE(coin->ActiveSelf());
    EXPECT_EQ(counter->CoinCount(), 2);
    EXPECT_EQ(collected, 1);
}

TEST_F(CoinPickup, OtherCollidersLeaveTheCoinInPlace) {
    GameObject* coin = GameObject::Create("Coin", world);
    coin->transform().SetPosition({0, 0.5f, 2});
    Wire(coin);
    for (const char* tag : {"Untagged", "RacingBoy", "Coin"}) Rider(tag);
    Run(0.5f);
    EXPECT_TRUE(coin->ActiveSelf());
    EXPECT_EQ(counter->CoinCount(), 0);
    EXPECT_EQ(collected, 0);
}

TEST_F(CoinPickup, ARowOfCoinsCountsEachOnce) {
    for (int i = 0; i < 5; ++i) {
        GameObject* coin = GameObject::Create("Coin", world);
        coin->transform().SetPosition({0, 0.5f, 2.0f + 2.0f * i});
        Wire(coin);
    }
    GameObject* rider = Rider("Player");
    // A second collider of the rider touches every coin in the same step as the first.
    GameObject* fender = GameObject::Create("Fender", rider->transform());
    fender->SetTag("Player");
    fender->AddComponent<BoxCollider>();
    Run(1);
    EXPECT_EQ(counter->CoinCount(), 10);
    EXPECT_EQ(collected, 5);
}

TEST_F(CoinPickup, CollectedCoinFromAPoolIsHandedOutAgainAfterItsLayerGivesItBack) {
    GameObject* tpl = GameObject::Create("CoinPickup", world);
    tpl->SetActive(false);
    Wire(tpl);
    GameObject* holder = GameObject::Create("CoinPool", world);
    holder->SetActive(false);
    auto* pool = holder->AddComponent<SceneObjectPool>();
    pool->templateObject = tpl;
    holder->SetActive(true);

    GameObject* coin = pool->GetFromPool();
    coin->transform().SetPosition({0, 0.5f, 2});
    Rider("Player");
    Run(0.5f);
    ASSERT_FALSE(coin->ActiveSelf());
    EXPECT_EQ(counter->CoinCount(), 2); // the copy kept its reference to the scene's counter

    pool->ReleaseToPool(coin); // the level piece gives its coins back when it is removed
    EXPECT_EQ(pool->Pool()->CountInactive(), 1);
    EXPECT_EQ(pool->GetFromPool(), coin);
    EXPECT_TRUE(coin->ActiveSelf());
}
