#pragma once
// Lays the road of a run: the endless chain of level pieces. Every piece laid gets random obstacle
// models in its empty slots and a row of pooled coins along each of its coin curves; on fixed
// rhythms it also gets a power-up pickup and a bonus-run trigger, and after every 40 seconds of
// riding the next piece is the mystery-box level; the road opens with the opening piece. A piece
// that falls behind gives everything back and is kept, inactive, for its template's next turn: each
// template is copied once.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/scene_object_pool.h"
#include "game/level/infinite_spawner/infinite_spawner.h"
#include "game/level/level_data.h"
#include "game/level/obstacle_model_pool.h"
#include "game/level/randomize_level.h"
#include "game/power_ups/power_up.h"
#include "game/progress/player_data_so.h"

namespace Tolvan::Platform {
class Rigidbody;
}

namespace Tolvan::Level {

using LevelSpawnerBase = InfiniteSpawner::InfiniteSpawner<LevelData>;

class InfiniteLevelSpawner : public LevelSpawnerBase {
public:
    static constexpr float MYSTERY_BOX_INTERVAL = 40.0f; // seconds of riding between mystery-box levels
    static constexpr float RIDING_SPEED = 0.5f;          // forward speed above which time counts as riding

    ObstacleModelPool* obstacleModelPool = nullptr;
    SceneObjectPool* coinPool = nullptr;
    int32_t levelsBetweenPowerUps = 3;
    Platform::GameObject* powerUpList = nullptr; // carries one PowerUp per kind
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    int32_t levelsBetweenBonusRuns = 5;
    Platform::GameObject* bonusRunList = nullptr; // its first child is the bonus-run trigger template
    LevelData* mysteryBoxLevel = nullptr;
    // The first piece of the road, laid once before any drawn piece: a clear stretch to start on.
    LevelData* openingLevel = nullptr;

    void Fields(Platform::FieldList& f) override {
        LevelSpawnerBase::Fields(f);
        f("obstacleModelPool", obstacleModelPool)("coinPool", coinPool)("levelsBetweenPowerUps", levelsBetweenPowerUps)(
            "powerUpList", powerUpList)("playerDataSO", playerDataSO)("levelsBetweenBonusRuns", levelsBetweenBonusRuns)(
            "bonusRunList", bonusRunList)("mysteryBoxLevel", mysteryBoxLevel)("openingLevel", openingLevel);
    }

    float EndOfFirstTileWorld() const override;
    void Start() override;
    void Update() override;

    // Empties a piece: obstacle models back to their pools (anything no pool owns is destroyed),
    // coins back to the coin pool, pickups on its power-up points destroyed.
    void ReleaseLevelModels(LevelData& levelData);
    // Gives every child of every slot to the pools of `obstacleType`; children still active
    // afterwards (no pool took them) are detached and destroyed.
    void ReleaseToPool(const std::vector<Platform::GameObject*>& slots, ObstacleType obstacleType);
    // Puts a pickup of a random owned power-up kind on a random power-up point of the piece.
    void SpawnPowerUpAtLevel(LevelData& levelData);
    // Clears a random bonus-run point of the piece of its big model and puts a trigger there.
    void SpawnBonusRunAtLevel(LevelData& levelData);

    // Run state, for the scene and tests.
    float TimePassedSinceLastMysteryBox() const { return _timePassedSinceLastMysteryBox; }
    int32_t LevelsSinceLastPowerUp() const { return _levelsSinceLastPowerUp; }
    int32_t LevelsSinceLastBonusRun() const { return _levelsSinceLastBonusRun; }
    const std::vector<LevelData*>& SpawnedLevels() const { return _spawnedLevels; }
    // The length of road laid in this run so far, every piece counted.
    float RoadLaid() const { return _roadLaid; }
    LevelData* SpawnedMysteryBoxLevel() const { return _spawnedMysteryBoxLevel; }
    LevelData* SpawnedOpeningLevel() const { return _spawnedOpeningLevel; }
    // True while the piece is in the chain.
    bool IsOnRoad(const LevelData* levelData) const;

protected:
    LevelData* SpawnObject(int index) override;
    void SetupSpawnedObject(LevelData* levelData, int index) override;
    void HandleRemovedObject(LevelData* levelData) override;

private:
    LevelData* CopyOfTemplate(int index);
    int DrawTemplateOffTheRoad() const;
    // True while less road has been laid than the template asks to lie before it.
    bool TooEarly(int index) const;
    bool EveryTemplateWaits() const;
    void LayCoins(LevelData& levelData);
    float PlayerForwardSpeed() const;

    std::vector<LevelData*> _spawnedLevels;
    std::unique_ptr<RandomizeLevel> _randomizeLevel;
    int32_t _levelsSinceLastPowerUp = 0;
    std::vector<PowerUps::PowerUp*> _powerUps;
    int32_t _levelsSinceLastBonusRun = 0;
    LevelData* _spawnedMysteryBoxLevel = nullptr;
    LevelData* _spawnedOpeningLevel = nullptr;
    float _timePassedSinceLastMysteryBox = 0;
    float _roadLaid = 0;
    Platform::Rigidbody* _playerRb = nullptr;
    bool _warnedNoCoinPool = false;
    bool _stalled = false; // the last draw found every copy on the road
};

} // namespace Tolvan::Level
