/*
 * Chooses, places, stocks and empties the pieces of an endless road. SpawnObject settles which
 * piece comes next, SetupSpawnedObject puts it at the road's end and fills it, and
 * HandleRemovedObject strips it and switches it off. Copies are reused, so one still in
 * ActiveTiles must not be laid a second time, and much of the drawing code works around that.
 * _roadLaid holds back templates that need road before them, while _objectStatus carries the
 * repeat counts. Start has to run before any piece is set up: it sizes _spawnedLevels and makes
 * the randomizer, which SetupSpawnedObject uses without a check.
 */
#include "game/level/infinite_level_spawner.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "platform/time.h"

namespace Tolvan::Level {

using Platform::GameObject;
using Platform::Log;
using Platform::Random;

namespace {
constexpr const char* kDuplicateLevel =
    "Duplicate level! No action taken. Decrease minDistanceToSpawn or minDistanceToDespawn";

template <class T>
T* Pick(const std::vector<T*>& list) {
    // Without this check the upper bound below would be -1. Callers take null to mean there is
    // nothing to place.
    if (list.empty()) return nullptr;
    return list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size()) - 1))];
}

// The children of an object, last first: releasing one re-parents it, so walk a snapshot.
std::vector<GameObject*> ChildrenLastFirst(const GameObject& parent) {
    std::vector<GameObject*> out;
    const auto& children = parent.transform().Children();
    out.reserve(children.size());
    for (auto it = children.rbegin(); it != children.rend(); ++it) out.push_back(&(*it)->gameObject());
    return out;
}
} // namespace

// World z where the oldest piece ends. A piece without endPos counts as ending at its own origin.
float InfiniteLevelSpawner::EndOfFirstTileWorld() const {
    if (ActiveTiles.empty()) return 0;
    const LevelData* first = ActiveTiles.front();
    return first->endPos ? first->endPos->transform().Position().z : first->transform().Position().z;
}

void InfiniteLevelSpawner::Start() {
    LevelSpawnerBase::Start();
    _playerRb = player ? player->GetComponent<Platform::Rigidbody>() : nullptr;
    // One slot per template, at the same index; null means the template has not been copied yet.
    _spawnedLevels.assign(objectTemplates.size(), nullptr);
    _randomizeLevel = std::make_unique<RandomizeLevel>(obstacleModelPool);
    _powerUps.clear();
    if (powerUpList)
        for (auto& c : powerUpList->Components())
            if (auto* p = dynamic_cast<PowerUps::PowerUp*>(c.get())) _powerUps.push_back(p);
}

void InfiniteLevelSpawner::Update() {
    LevelSpawnerBase::Update();
    // Standing still or creeping does not bring the mystery box closer.
    if (PlayerForwardSpeed() > RIDING_SPEED) _timePassedSinceLastMysteryBox += Clock().DeltaTime();
}

// Gives 0 without a player or a body, which stops the mystery-box clock.
float InfiniteLevelSpawner::PlayerForwardSpeed() const {
    if (!_playerRb || !player || !Platform::Alive(_playerRb->LifeToken())) return 0;
    return _playerRb->Velocity().z;
}

// Null gives false, so a template that has never been copied counts as off the road.
bool InfiniteLevelSpawner::IsOnRoad(const LevelData* levelData) const {
    return levelData && std::find(ActiveTiles.begin(), ActiveTiles.end(), levelData) != ActiveTiles.end();
}

// Makes the copy on first use and keeps it in its slot through the reference, so later turns get
// the same object. The index must be in range; SpawnObject checks it. A missing template leaves
// the slot null, so the error is logged again on its next turn.
LevelData* InfiniteLevelSpawner::CopyOfTemplate(int index) {
    LevelData*& copy = _spawnedLevels[static_cast<size_t>(index)];
    if (copy) return copy;
    const LevelData* templ = objectTemplates[static_cast<size_t>(index)];
    if (!templ) {
        Log::Errorf(gameObject(), "level template {} is missing", index);
        return nullptr;
    }
    copy = Platform::Instantiate(*templ, &transform());
    copy->gameObject().SetActive(true);
    // Whatever the template itself carried in its slots and points goes.
    ReleaseLevelModels(*copy);
    return copy;
}

// With minRoadBefore 100, a template waits at 80 units laid and is free at exactly 100. A missing
// template is never too early.
bool InfiniteLevelSpawner::TooEarly(int index) const {
    const LevelData* templ = objectTemplates[static_cast<size_t>(index)];
    return templ && templ->minRoadBefore > _roadLaid;
}

bool InfiniteLevelSpawner::EveryTemplateWaits() const {
    for (int i = 0; i < static_cast<int>(objectTemplates.size()); ++i)
        if (objectTemplates[static_cast<size_t>(i)] && !TooEarly(i)) return false;
    // Missing templates are skipped above, so they cannot keep the others waiting.
    return true;
}

// A template whose copy is off the road and whose wait for road before it is over, preferring
// those the repeat rule allows; -1 when there is none.
int InfiniteLevelSpawner::DrawTemplateOffTheRoad() const {
    std::vector<int> allowed, offRoad;
    for (int i = 0; i < static_cast<int>(_spawnedLevels.size()); ++i) {
        if (!objectTemplates[static_cast<size_t>(i)] || IsOnRoad(_spawnedLevels[static_cast<size_t>(i)]) || TooEarly(i))
            continue;
        offRoad.push_back(i);
        // With distanceBeforeRepeat 2, a template with count 1 goes into offRoad only, and one
        // with count 2 into both lists.
        if (_objectStatus[static_cast<size_t>(i)] >= distanceBeforeRepeat) allowed.push_back(i);
    }
    // The repeat rule is only a preference: when it would leave nothing to lay, any template off
    // the road will do.
    const auto& from = allowed.empty() ? offRoad : allowed;
    if (from.empty()) return -1;
    return from[static_cast<size_t>(Random::Range(0, static_cast<int>(from.size()) - 1))];
}

// Tries the opening piece, then the mystery box, then the drawn index. The first two return before
// the repeat counts are touched. Null means that nothing is laid this time.
LevelData* InfiniteLevelSpawner::SpawnObject(int index) {
    // The road opens on the opening piece; like the mystery box it takes the drawn turn.
    if (openingLevel && !_spawnedOpeningLevel) {
        _spawnedOpeningLevel = Platform::Instantiate(*openingLevel, &transform());
        return _spawnedOpeningLevel;
    }
    if (_timePassedSinceLastMysteryBox > MYSTERY_BOX_INTERVAL && mysteryBoxLevel) {
        // A mystery-box level still on the road cannot be laid again; the next piece tries again.
        if (!IsOnRoad(_spawnedMysteryBoxLevel)) {
            // The clock restarts from zero and drops the excess: at 41 seconds the extra second is
            // not carried over.
            _timePassedSinceLastMysteryBox = 0;
            if (!_spawnedMysteryBoxLevel) _spawnedMysteryBoxLevel = Platform::Instantiate(*mysteryBoxLevel, &transform());
            return _spawnedMysteryBoxLevel;
        }
    }
    if (index < 0 || index >= static_cast<int>(_spawnedLevels.size())) return nullptr;
    const bool onRoad = IsOnRoad(_spawnedLevels[static_cast<size_t>(index)]);
    if (onRoad || TooEarly(index)) {
        // Said once for a stall of several frames, not every frame of it.
        if (onRoad && !_stalled) Log::Warning(kDuplicateLevel, gameObject());
        // Laying the same copy twice would list it twice in the chain, and a piece that waits for
        // more road before it comes too soon: take another template whose copy is off the road, or
        // lay nothing this frame. The repeat counts then record what was really laid; the drawn
        // template, not used after all, stays free to be drawn. When every template still waits,
        // the wait gives way rather than stop the road.
        const int drawn = index;
        index = DrawTemplateOffTheRoad();
        // Only a drawn template that is itself off the road may skip its wait; a copy already in
        // the chain must not be laid again even then.
        if (index < 0 && !onRoad && EveryTemplateWaits()) index = drawn;
        if (index < 0) {
            // Nothing is laid, so every other count goes down by one, and the drawn template gets
            // the lowest count that DrawTemplateOffTheRoad still accepts as allowed.
            for (size_t i = 0; i < _objectStatus.size(); ++i)
                if (static_cast<int>(i) != drawn) --_objectStatus[i];
            _objectStatus[static_cast<size_t>(drawn)] = distanceBeforeRepeat;
            _stalled = true;
            return nullptr;
        }
        // The order matters when the wait gave way and index equals drawn: the second line must
        // win, so that the template really laid ends at 0.
        _objectStatus[static_cast<size_t>(drawn)] = distanceBeforeRepeat;
        _objectStatus[static_cast<size_t>(index)] = 0;
    }
    // Only laying a drawn piece ends a stall; the opening and mystery-box returns above leave the
    // flag as it is.
    _stalled = false;
    return CopyOfTemplate(index);
}

void InfiniteLevelSpawner::SetupSpawnedObject(LevelData* levelData, int) {
    GameObject& piece = levelData->gameObject();
    piece.SetActive(true);
    // The piece starts where the road ends now, and only then does the end move on. With the end
    // at 60 and a length of 20, the piece sits at 60 and the next one at 80.
    piece.transform().SetLocalPosition({0, 0, EndPosLocal()});
    if (!levelData->endPos) Log::Errorf("Level piece '{}' has no endPos; it has no length", piece.Name());
    SetEndPosLocal(EndPosLocal() + levelData->Length());
    _roadLaid += levelData->Length();

    _randomizeLevel->Randomize(*levelData);
    // Needs the piece in its final place, because coin positions are worked out from where the
    // curves are now.
    LayCoins(*levelData);

    // With levelsBetweenPowerUps 3, the first three pieces raise the count to 3 and the fourth
    // gets the pickup. If that one has no power-up points the count keeps rising, and the next
    // piece with points gets it. The count restarts even when SpawnPowerUpAtLevel ends up placing
    // nothing.
    if (_levelsSinceLastPowerUp < levelsBetweenPowerUps || levelData->powerUpSpawnPoints.empty()) {
        ++_levelsSinceLastPowerUp;
    } else {
        _levelsSinceLastPowerUp = 0;
        SpawnPowerUpAtLevel(*levelData);
    }

    if (levelData->flyingBonusRunSpawnPoints.empty() || _levelsSinceLastBonusRun < levelsBetweenBonusRuns) {
        ++_levelsSinceLastBonusRun;
    } else {
        _levelsSinceLastBonusRun = 0;
        // Comes after Randomize, so that a big model put on the chosen point is cleared before the
        // trigger goes there.
        SpawnBonusRunAtLevel(*levelData);
    }
}

void InfiniteLevelSpawner::LayCoins(LevelData& levelData) {
    if (levelData.coinCurves.empty()) return;
    if (!coinPool) {
        if (!_warnedNoCoinPool) Log::Warning("no coinPool; level pieces get no coins", gameObject());
        _warnedNoCoinPool = true;
        return;
    }
    for (Curve::SceneObjectCurve* curve : levelData.coinCurves) {
        if (!curve) continue;
        // A reused piece has moved since its last turn; without this its coins would lie at the
        // old place.
        curve->UpdatePointsOnCurvePos();
        for (const glm::vec2& p : curve->curve.pointsOnCurve) {
            GameObject* coin = coinPool->GetFromPool();
            // Ends this curve only; the next curve asks the pool again.
            if (!coin) break;
            // The curve's points are (x, z) pairs, so p.y is the z coordinate.
            coin->transform().SetPosition({p.x, 0, p.y});
            // ReleaseLevelModels gives back exactly the coins in this list.
            levelData.Coins().push_back(coin);
            coin->transform().SetParent(&curve->transform(), true);
        }
    }
}

void InfiniteLevelSpawner::SpawnPowerUpAtLevel(LevelData& levelData) {
    if (!playerDataSO || playerDataSO->playerData.powerUps.empty()) return;
    GameObject* point = Pick(levelData.powerUpSpawnPoints);
    if (!point) return;
    // A uniform choice among the power-ups of owned kinds.
    const auto& owned = playerDataSO->playerData.powerUps;
    std::vector<PowerUps::PowerUp*> candidates;
    for (PowerUps::PowerUp* p : _powerUps)
        if (p && p->powerUpSo && owned.find(p->powerUpSo->powerUpType) != owned.end()) candidates.push_back(p);
    PowerUps::PowerUp* powerUp = Pick(candidates);
    if (!powerUp) {
        Log::Warning("No power-up on the power-up list is of a kind the player owns; no pickup is placed", gameObject());
        return;
    }
    if (!powerUp->powerUpTemplate) {
        Log::Warningf(gameObject(), "Power-up '{}' has no pickup template; no pickup is placed", powerUp->gameObject().Name());
        return;
    }
    // Hung on the point itself, because ReleaseLevelModels finds pickups as children of the
    // power-up points.
    GameObject* pickup = Platform::Instantiate(*powerUp->powerUpTemplate, &point->transform());
    pickup->SetActive(true);
}

void InfiniteLevelSpawner::SpawnBonusRunAtLevel(LevelData& levelData) {
    GameObject* point = Pick(levelData.flyingBonusRunSpawnPoints);
    if (!point) return;
    // The point is cleared before the template is looked for, so it stays empty when there is no
    // trigger to place.
    if (obstacleModelPool)
        for (GameObject* child : ChildrenLastFirst(*point)) obstacleModelPool->ReleaseToPool(child, ObstacleType::Big);
    if (!bonusRunList || bonusRunList->transform().ChildCount() == 0) {
        Log::Warning("The bonus-run list has no trigger template; no trigger is placed", gameObject());
        return;
    }
    GameObject* trigger = Platform::Instantiate(bonusRunList->transform().GetChild(0)->gameObject(), &point->transform());
    trigger->SetActive(true);
}

// The object is kept, since the spawner still points to it; SetupSpawnedObject switches it on
// again at its next turn.
void InfiniteLevelSpawner::HandleRemovedObject(LevelData* levelData) {
    ReleaseLevelModels(*levelData);
    levelData->gameObject().SetActive(false);
}

void InfiniteLevelSpawner::ReleaseLevelModels(LevelData& levelData) {
    ReleaseToPool(levelData.bikeSpawnPoints, ObstacleType::Bike);
    // If a point is listed both here and as a bonus-run point, its model is offered to the big
    // pools first, before the bonus-run pass offers what is left as Bike.
    ReleaseToPool(levelData.bigObstacleSpawnPoints, ObstacleType::Big);
    ReleaseToPool(levelData.mediumObstacleSpawnPoints, ObstacleType::Medium);
    // Bonus-run triggers belong to no pool: this destroys them.
    ReleaseToPool(levelData.flyingBonusRunSpawnPoints, ObstacleType::Bike);

    if (coinPool)
        for (GameObject* coin : levelData.Coins()) coinPool->ReleaseToPool(coin);
    // Emptied so that the next release does not hand the same coins back twice.
    levelData.Coins().clear();

    for (GameObject* point : levelData.powerUpSpawnPoints) {
        if (!point) continue;
        for (GameObject* pickup : ChildrenLastFirst(*point)) {
            // Detached first, so the point no longer holds the pickup, whenever Destroy takes
            // effect.
            pickup->transform().SetParent(nullptr, true);
            Platform::Destroy(pickup);
        }
    }
}

void InfiniteLevelSpawner::ReleaseToPool(const std::vector<GameObject*>& slots, ObstacleType obstacleType) {
    if (slots.empty()) return;
    for (GameObject* slot : slots) {
        if (!slot) continue;
        std::vector<GameObject*> leftovers;
        for (GameObject* child : ChildrenLastFirst(*slot)) {
            if (obstacleModelPool) obstacleModelPool->ReleaseToPool(child, obstacleType);
            // Being inactive is the sign that a pool took the child. Without an obstacle pool,
            // every active child ends up here and is destroyed.
            if (child->ActiveSelf()) leftovers.push_back(child);
        }
        for (GameObject* child : leftovers) {
            child->transform().SetParent(nullptr, true);
            Platform::Destroy(child);
        }
    }
}

} // namespace Tolvan::Level
