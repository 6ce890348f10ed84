#pragma once
// Lays the endless road into the gameplay scene: the level spawner with its level pieces, the
// obstacle model pools, the coin pool and the roadside rows, all from content files (every prefab
// labelled "Level" is a level piece, every one labelled "RoadsideRow" a roadside row).
#include <memory>
#include <string>
#include <vector>

#include "game/coin/coin_counter.h"
#include "game/core/scene_object_pool.h"
#include "game/level/infinite_level_spawner.h"
#include "game/level/obstacle_model_pool.h"
#include "game/progress/player_data_so.h"
#include "platform/game_object.h"
#include "platform/scene.h"

namespace Tolvan::Scenes {

inline constexpr const char* kLevelLabel = "Level";
inline constexpr const char* kRoadsideRowLabel = "RoadsideRow";
inline constexpr const char* kMysteryBoxLevel = "levels/mystery_box";
inline constexpr const char* kOpeningLevel = "levels/opening";
inline constexpr const char* kCoinPrefab = "levels/pickups/coin";
inline constexpr const char* kBigObstacleLabel = "BigObstacle";
inline constexpr const char* kMediumObstacleLabel = "MediumObstacle";
inline constexpr const char* kBikeObstacleLabel = "BikeObstacle";

// What the rest of the gameplay scene hands to the road (all optional but the player).
struct RoadSettings {
    Platform::GameObject* powerUpList = nullptr;  // one PowerUp per kind: pickups are laid for them
    Platform::GameObject* bonusRunList = nullptr; // its first child is the bonus-run trigger template
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Coin::CoinCounter* coinCounter = nullptr; // counts the coins collected on the road
};

// What was built, for the scene's wiring.
struct Road {
    Level::InfiniteLevelSpawner* levelSpawner = nullptr;
    Level::ObstacleModelPool* obstacleModelPool = nullptr;
    SceneObjectPool* coinPool = nullptr;
    Platform::GameObject* surface = nullptr; // what the road is ridden on
    // The spawner objects whose children the floating origin shifts.
    std::vector<Platform::GameObject*> spawnerObjects;
    // The level pieces' prefabs, and how many of them are built (a road built in steps).
    std::vector<std::string> levelPieces;
    size_t levelPiecesBuilt = 0;
};

// Builds the road for `player` (its world z drives every spawner). The level spawner starts once
// the obstacle models have loaded. Also gives every PowerUp on the power-up list that has no pickup
// template the shipped pickup of its kind.
Road BuildRoad(Platform::Scene& scene, Platform::GameObject& player, const RoadSettings& settings = {});

// The same road in steps, for a scene built over frames: BeginRoad makes the pools and the level
// spawner, all asleep; AddLevelPieces builds up to `count` more of the spawner's pieces (true once
// every one is built); FinishRoad adds the mystery-box and opening pieces, the roadside rows and
// the surface and wakes it all.
Road BeginRoad(Platform::Scene& scene, Platform::GameObject& player, const RoadSettings& settings);
bool AddLevelPieces(Platform::Scene& scene, Road& road, size_t count);
void FinishRoad(Platform::Scene& scene, Platform::GameObject& player, Road& road);

// The guard rails' inner faces stand at x = -kRailInnerX and +kRailInnerX.
inline constexpr float kRailInnerX = 4.1f;

// The surface the road is ridden on: one endless plane at y = 0 on the "Road" layer, with the guard
// rails as endless walls ("RailLeft", "RailRight", on "Wall") facing the road at x = -kRailInnerX and +kRailInnerX.
// The pieces' tiles carry neither, so there is no seam between tiles or pieces to catch on and no
// thin rail to pass through.
Platform::GameObject* AddRoadSurface(Platform::Scene& scene);

// The pickup template of each power-up kind on `powerUpList`, built into `scene` and bound to its
// PowerUp; kinds that already have a template keep it.
void AttachPowerUpPickups(Platform::Scene& scene, Platform::GameObject& powerUpList);

} // namespace Tolvan::Scenes
