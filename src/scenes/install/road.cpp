#include "scenes/install/road.h"

#include "game/coin/coin_behavior.h"
#include "game/level/infinite_spawner/infinite_object_spawner.h"
#include "platform/layers.h"
#include "platform/physics/collider.h"
#include "game/power_ups/power_up_trigger.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {

// Level spawner distances: the road is laid at least this far ahead and taken away this far behind.
constexpr int32_t kLayAhead = 150;
constexpr int32_t kClearBehind = 50;

const char* PickupAddress(PowerUps::PowerUpType type) {
    switch (type) {
    case PowerUps::PowerUpType::CoinMagnet:
        return "levels/pickups/coin_magnet";
    case PowerUps::PowerUpType::Shield:
        return "levels/pickups/shield";
    case PowerUps::PowerUpType::Missile:
        return "levels/pickups/missile";
    }
    return nullptr;
}

// An inactive object to fill in before its components wake.
GameObject* Holder(Scene& scene, const char* name) {
    GameObject* obj = GameObject::Create(name, &scene);
    obj->SetActive(false);
    return obj;
}

std::vector<std::string> PrefabsWithLabel(const std::string& label) {
    std::vector<std::string> out;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel(label))
        if (e->type == "prefab") out.push_back(e->address);
    return out;
}

} // namespace

void AttachPowerUpPickups(Scene& scene, GameObject& powerUpList) {
    for (auto& c : powerUpList.Components()) {
        auto* powerUp = dynamic_cast<PowerUps::PowerUp*>(c.get());
        if (!powerUp || powerUp->powerUpTemplate || !powerUp->powerUpSo) continue;
        const char* address = PickupAddress(powerUp->powerUpSo->powerUpType);
        GameObject* pickup = address ? Assets::BuildPrefab(address, scene) : nullptr;
        if (!pickup) continue;
        if (auto* trigger = pickup->GetComponent<PowerUps::PowerUpTrigger>()) trigger->powerUp = powerUp;
        powerUp->powerUpTemplate = pickup;
    }
}

GameObject* AddRoadSurface(Scene& scene) {
    GameObject* surface = GameObject::Create("RoadSurface", &scene);
    surface->SetLayer(Layers::NameToLayer("Road"));
    surface->AddComponent<PlaneCollider>();
    // The guard rails' inner faces: walls without seams or a far side, facing the road.
    for (int side : {-1, +1}) {
        GameObject* rail = GameObject::Create(side < 0 ? "RailLeft" : "RailRight", surface->transform());
        rail->SetLayer(Layers::NameToLayer("Wall"));
        rail->transform().SetLocalPosition({static_cast<float>(side) * kRailInnerX, 0, 0});
        rail->transform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f * static_cast<float>(side)), glm::vec3(0, 0, 1)));
        rail->AddComponent<PlaneCollider>();
    }
    return surface;
}

Road BeginRoad(Scene& scene, GameObject& player, const RoadSettings& settings) {
    Road road;

    // Obstacle models by label, one pool per model.
    GameObject* poolObject = Holder(scene, "ObstacleModelPool");
    road.obstacleModelPool = poolObject->AddComponent<Level::ObstacleModelPool>();
    road.obstacleModelPool->bigObstacleLabelReference = kBigObstacleLabel;
    road.obstacleModelPool->mediumObstacleLabelReference = kMediumObstacleLabel;
    road.obstacleModelPool->bikeObstacleLabelReference = kBikeObstacleLabel;

    // Coins for the level pieces (and the bonus run).
    GameObject* coinTemplate = Assets::BuildPrefab(kCoinPrefab, scene);
    if (coinTemplate && settings.coinCounter)
        if (auto* coin = coinTemplate->GetComponent<Coin::CoinBehavior>()) coin->coinCounter = settings.coinCounter;
    GameObject* coinPoolObject = Holder(scene, "CoinPool");
    road.coinPool = coinPoolObject->AddComponent<SceneObjectPool>();
    road.coinPool->templateObject = coinTemplate;

    if (settings.powerUpList) AttachPowerUpPickups(scene, *settings.powerUpList);

    // The level spawner; its pieces come next. It waits for the obstacle models.
    GameObject* spawnerObject = Holder(scene, "LevelSpawner");
    auto* spawner = spawnerObject->AddComponent<Level::InfiniteLevelSpawner>();
    road.levelSpawner = spawner;
    spawner->player = &player;
    spawner->minDistanceToSpawn = kLayAhead;
    spawner->minDistanceToDespawn = kClearBehind;
    road.levelPieces = PrefabsWithLabel(kLevelLabel);
    spawner->obstacleModelPool = road.obstacleModelPool;
    spawner->coinPool = road.coinPool;
    spawner->powerUpList = settings.powerUpList;
    spawner->bonusRunList = settings.bonusRunList;
    spawner->playerDataSO = settings.playerDataSO;
    spawner->SetEnabled(false);
    const auto spawnerLife = spawner->LifeToken();
    road.obstacleModelPool->onAllObstaclesLoaded.AddListener([spawner, spawnerLife] {
        if (Alive(spawnerLife)) spawner->SetEnabled(true);
    });
    road.spawnerObjects.push_back(spawnerObject);
    return road;
}

bool AddLevelPieces(Scene& scene, Road& road, size_t count) {
    for (; count > 0 && road.levelPiecesBuilt < road.levelPieces.size(); --count) {
        const std::string& address = road.levelPieces[road.levelPiecesBuilt++];
        GameObject* templ = Assets::BuildPrefab(address, scene);
        auto* level = templ ? templ->GetComponent<Level::LevelData>() : nullptr;
        if (level) road.levelSpawner->objectTemplates.push_back(level);
        else if (templ) Log::Errorf("Level piece '{}' has no LevelData", address);
    }
    return road.levelPiecesBuilt == road.levelPieces.size();
}

void FinishRoad(Scene& scene, GameObject& player, Road& road) {
    if (GameObject* mystery = Assets::BuildPrefab(kMysteryBoxLevel, scene))
        road.levelSpawner->mysteryBoxLevel = mystery->GetComponent<Level::LevelData>();
    if (GameObject* opening = Assets::BuildPrefab(kOpeningLevel, scene))
        road.levelSpawner->openingLevel = opening->GetComponent<Level::LevelData>();

    // Roadside rows, each a prefab carrying its spawner and its templates.
    for (const std::string& address : PrefabsWithLabel(kRoadsideRowLabel)) {
        GameObject* row = Assets::BuildPrefab(address, scene);
        if (!row) continue;
        bool found = false;
        for (auto& c : row->Components())
            if (auto* s = dynamic_cast<Level::InfiniteSpawner::InfiniteObjectSpawner*>(c.get())) {
                s->player = &player;
                found = true;
            }
        if (!found) {
            Log::Errorf("Roadside row '{}' has no roadside spawner", address);
            continue;
        }
        row->SetActive(true);
        road.spawnerObjects.push_back(row);
    }

    road.surface = AddRoadSurface(scene);

    road.obstacleModelPool->gameObject().SetActive(true);
    road.coinPool->gameObject().SetActive(true);
    road.levelSpawner->gameObject().SetActive(true);
}

Road BuildRoad(Scene& scene, GameObject& player, const RoadSettings& settings) {
    Road road = BeginRoad(scene, player, settings);
    AddLevelPieces(scene, road, road.levelPieces.size());
    FinishRoad(scene, player, road);
    return road;
}

} // namespace Tolvan::Scenes
