// The road as the gameplay scene gets it: built from the shipped content around a rider, started
// once the obstacle models have loaded, and, once warm, riding on it makes no new scene objects
// but the pickups and bonus-run triggers that are copied onto it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/coin/coin_behavior.h"
#include "game/coin/coin_counter.h"
#include "game/level/infinite_spawner/infinite_object_spawner.h"
#include "game/level/racing_boy_spawner.h"
#include "game/level/traffic_spawner.h"
#include "game/power_ups/power_up_so.h"
#include "game/power_ups/shield/destroyable.h"
#include "platform/particles/particle_system.h"
#include "game/power_ups/power_up_trigger.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/usage_based_power_up.h"
#include "level_test_support.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "scenes/install/road.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Level::LevelData;
using Tolvan::PowerUps::PowerUpType;

namespace {

class RoadScene : public LevelTest::RoadWorld {
protected:
    RoadScene() : RoadWorld(true) {}

    Scene* scene = nullptr;
    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    GameObject* powerUpList = nullptr;
    GameObject* bonusRunList = nullptr;
    Coin::CoinCounter* coinCounter = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    Scenes::Road road;

    void SetUp() override {
        RoadWorld::SetUp();
        scene = world.CreateScene("gameplay", "scenes/gameplay");
        world.SetActiveScene(scene);
        Install();
        // The rider stand-in rides beside the road; only its z matters to the road.
        player = GameObject::Create("Player", scene);
        player->SetTag("Player");
        player->transform().SetPosition({100, 1, 0});
        player->AddComponent<SphereCollider>();
        body = player->AddComponent<Rigidbody>();
        body->SetUseGravity(false);

        powerUpList = GameObject::Create("PowerUps", scene);
        AddPowerUp<PowerUps::TimeBasedPowerUp>(PowerUpType::CoinMagnet);
        AddPowerUp<PowerUps::UsageBasedPowerUp>(PowerUpType::Shield);
        AddPowerUp<PowerUps::TimeBasedPowerUp>(PowerUpType::Missile);
        bonusRunList = GameObject::Create("BonusRuns", scene);
        GameObject::Create("BonusRunTrigger", bonusRunList->transform())->SetActive(false);
        coinCounter = GameObject::Create("CoinCounter", scene)->AddComponent<Coin::CoinCounter>();
        coinCounter->playerDataSO = playerData;
        for (PowerUpType kind : {PowerUpType::CoinMagnet, PowerUpType::Shield, PowerUpType::Missile})
            playerData->playerData.powerUps[kind] = 0;

        road = Scenes::BuildRoad(*scene, *player,
                                 {.powerUpList = powerUpList, .bonusRunList = bonusRunList, .playerDataSO = playerData,
                                  .coinCounter = coinCounter});
        // The stand-in flies beside the road, where the rails' walls would push it back.
        ASSERT_NE(road.surface, nullptr);
        road.surface->SetActive(false);
    }
    template <class T>
    void AddPowerUp(PowerUpType kind) {
        auto* p = powerUpList->AddComponent<T>();
        p->powerUpSo = std::make_shared<PowerUps::PowerUpSO>();
        p->powerUpSo->powerUpType = kind;
        p->playerDataSO = playerData;
    }
};

int CountNamed(const std::vector<GameObject*>& points, const std::string& part) {
    int n = 0;
    for (GameObject* p : points)
        for (Transform* c : p->transform().Children()) n += c->gameObject().Name().find(part) != std::string::npos;
    return n;
}

} // namespace

TEST_F(RoadScene, TheRoadIsWiredToTheRiderAndStartsOnceTheObstacleModelsHaveLoaded) {
    ASSERT_NE(road.levelSpawner, nullptr);
    ASSERT_NE(road.obstacleModelPool, nullptr);
    ASSERT_NE(road.coinPool, nullptr);
    EXPECT_GE(road.levelSpawner->objectTemplates.size(), 6u);
    ASSERT_NE(road.levelSpawner->mysteryBoxLevel, nullptr);
    EXPECT_FALSE(road.levelSpawner->Enabled()) << "waits for the obstacle models";
    // The spawner objects the floating origin moves: the level spawner and every roadside row.
    ASSERT_GE(road.spawnerObjects.size(), 3u);
    EXPECT_EQ(road.spawnerObjects.front(), &road.levelSpawner->gameObject());
    for (size_t i = 1; i < road.spawnerObjects.size(); ++i) {
        GameObject* row = road.spawnerObjects[i];
        EXPECT_TRUE(row->ActiveSelf());
        Level::InfiniteSpawner::InfiniteObjectSpawner* s = nullptr;
        for (auto& c : row->Components())
            if (auto* found = dynamic_cast<Level::InfiniteSpawner::InfiniteObjectSpawner*>(c.get())) s = found;
        ASSERT_NE(s, nullptr) << row->Name();
        EXPECT_EQ(s->player, player);
    }
    // Every power-up has its pickup, bound to it; coins count for the scene's counter.
    for (auto& c : powerUpList->Components()) {
        auto* p = dynamic_cast<PowerUps::PowerUp*>(c.get());
        ASSERT_NE(p->powerUpTemplate, nullptr);
        EXPECT_FALSE(p->powerUpTemplate->ActiveSelf());
        auto* trigger = p->powerUpTemplate->GetComponent<PowerUps::PowerUpTrigger>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->powerUp, p);
    }
    ASSERT_NE(road.coinPool->templateObject, nullptr);
    EXPECT_EQ(road.coinPool->templateObject->GetComponent<Coin::CoinBehavior>()->coinCounter, coinCounter);

    Frames(2);
    EXPECT_EQ(road.obstacleModelPool->LoadedCount(), 3);
    EXPECT_TRUE(road.levelSpawner->Enabled());
    Frames(10);
    EXPECT_GT(road.levelSpawner->EndPosLocal(), static_cast<float>(road.levelSpawner->minDistanceToSpawn));
    for (LevelData* piece : road.levelSpawner->ActiveTiles) {
        for (GameObject* slot : piece->bigObstacleSpawnPoints) EXPECT_EQ(slot->transform().ChildCount(), 1u);
        EXPECT_FALSE(piece->Coins().empty());
    }
}

// Scene objects made by the pools of the road so far: copies times the objects in one copy.
uint64_t PooledObjectsMade(Platform::World& world, const Scenes::Road& road) {
    auto made = [](const PoolInitializer& pool) {
        uint64_t perCopy = 0;
        pool.Template()->ForEachInHierarchy([&](GameObject&) { ++perCopy; });
        return perCopy * static_cast<uint64_t>(pool.CountAll());
    };
    uint64_t n = made(*road.coinPool->Pool());
    for (auto kind : {Level::ObstacleType::Big, Level::ObstacleType::Medium, Level::ObstacleType::Bike})
        for (auto& pool : road.obstacleModelPool->Pools(kind)) n += made(*pool);
    for (size_t i = 1; i < road.spawnerObjects.size(); ++i)
        for (auto& c : road.spawnerObjects[i]->Components())
            if (auto* row = dynamic_cast<Level::InfiniteSpawner::InfiniteObjectSpawner*>(c.get()))
                for (auto& pool : row->Pools()) n += made(*pool);
    // The traffic levels fill their piece each time it is laid: vehicles and rivals from their own
    // pools, and coin curves copied once per piece and reused on later passes.
    for (LevelData* level : road.levelSpawner->SpawnedLevels()) {
        if (!level) continue;
        auto* traffic = level->gameObject().GetComponent<Level::TrafficSpawner>();
        if (!traffic) continue;
        if (traffic->MovingObstaclePool()) n += made(*traffic->MovingObstaclePool());
        if (auto* rivals = dynamic_cast<Level::RacingBoySpawner*>(traffic); rivals && rivals->RacingBoyPool())
            n += made(*rivals->RacingBoyPool());
        if (traffic->coinCurveTemplate) {
            uint64_t perCurve = 0;
            traffic->coinCurveTemplate->ForEachInHierarchy([&](GameObject&) { ++perCurve; });
            n += perCurve * level->coinCurves.size();
        }
    }
    // Each destroyable obstacle makes its own explosion once, before its first frame on the road.
    for (auto* destroyable : world.FindObjectsOfType<PowerUps::Shield::Destroyable>(true))
        if (ParticleSystem* explosion = destroyable->Explosion())
            explosion->gameObject().ForEachInHierarchy([&](GameObject&) { ++n; });
    return n;
}

TEST_F(RoadScene, OnceWarmEveryObjectMadeIsAPooledCopyAPickupOrABonusRunTrigger) {
    Random::Seed(20261224); // the same road every run: which pieces come is drawn
    body->SetVelocity({0, 0, 40});
    auto* spawner = road.levelSpawner;
    // Warm-up: every piece laid at least once and the first mystery-box level (the draw is random,
    // so ride until both happened, within a bound).
    auto warm = [&] {
        if (player->transform().Position().z < 3000 || !spawner->SpawnedMysteryBoxLevel()) return false;
        for (LevelData* copy : spawner->SpawnedLevels())
            if (!copy) return false;
        return true;
    };
    for (int i = 0; i < 60 * 600 && !warm(); ++i) Frame();
    ASSERT_NE(spawner->SpawnedMysteryBoxLevel(), nullptr);
    for (LevelData* copy : spawner->SpawnedLevels()) ASSERT_NE(copy, nullptr);
    const std::vector<LevelData*> copies = spawner->SpawnedLevels();
    const uint64_t createdBefore = world.ObjectsCreated();
    const uint64_t pooledBefore = PooledObjectsMade(world, road);
    const int coinsBefore = road.coinPool->Pool()->CountAll();
    int copiedOntoTheRoad = 0, pieces = 0;
    size_t fewestCoins = SIZE_MAX, mostCoins = 0;
    float lastEnd = spawner->EndPosLocal();
    // The same length of road once warm, however long the warm-up took.
    const float windowEnd = player->transform().Position().z + 9000;
    while (player->transform().Position().z < windowEnd) {
        Frame();
        size_t coinsOut = 0;
        for (LevelData* piece : spawner->ActiveTiles) coinsOut += piece->Coins().size();
        fewestCoins = std::min(fewestCoins, coinsOut);
        mostCoins = std::max(mostCoins, coinsOut);
        if (spawner->EndPosLocal() == lastEnd) continue;
        lastEnd = spawner->EndPosLocal();
        ++pieces;
        LevelData* piece = spawner->ActiveTiles.back();
        copiedOntoTheRoad += CountNamed(piece->powerUpSpawnPoints, "Pickup(Clone)");
        copiedOntoTheRoad += CountNamed(piece->flyingBonusRunSpawnPoints, "BonusRunTrigger(Clone)");
    }
    // A traffic piece is at most 600 long (15 s at the top speed), so 9000 of road end at least 15.
    EXPECT_GE(pieces, 15);
    EXPECT_GT(copiedOntoTheRoad, 5);
    EXPECT_EQ(spawner->SpawnedLevels(), copies) << "level pieces are copied once, then reused";
    const uint64_t created = world.ObjectsCreated() - createdBefore;
    const uint64_t pooled = PooledObjectsMade(world, road) - pooledBefore;
    EXPECT_EQ(created, pooled + static_cast<uint64_t>(copiedOntoTheRoad))
        << "over " << pieces << " pieces: " << created << " objects made, " << pooled << " by pools and "
        << copiedOntoTheRoad << " pickups and triggers";
    // How far the coin pool, which keeps at most 20 coins, falls short of the coins a piece gives back.
    RecordProperty("pieces", pieces);
    RecordProperty("objects_made", static_cast<int>(created));
    RecordProperty("pickups_and_triggers", copiedOntoTheRoad);
    RecordProperty("coins_made", road.coinPool->Pool()->CountAll() - coinsBefore);
    RecordProperty("coins_on_road_min", static_cast<int>(fewestCoins));
    RecordProperty("coins_on_road_max", static_cast<int>(mostCoins));
}
