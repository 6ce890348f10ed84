/*
 * Supplies the steps from which a subclass builds one pass over the level piece, and undoes the
 * pass in OnDisable. DrawKind picks a kind and its length, AdvanceByGap uses that length to move z
 * on, and PlaceMovingObstacle takes the kind to fit a model. No obstacle can be placed until
 * MakeMovingObstaclePool has run. The lists of active obstacles and models record what the pools
 * have lent out, so whatever takes an object from a pool must also enter it there.
 */
#include "game/level/traffic_spawner.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/world.h"

namespace Tolvan::Level {

using namespace Platform;

namespace {
constexpr const char* kModelHolder = "Obstacle";

// Copies the pointers into a list of its own, so the caller can release children while looping
// without walking the holder's live child list.
std::vector<GameObject*> ChildrenLastFirst(const GameObject& parent) {
    std::vector<GameObject*> out;
    const auto& children = parent.transform().Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) out.push_back(&(*it)->gameObject());
    return out;
}
} // namespace

void TrafficSpawner::FindSceneParts() {
    World& world = GetWorld();
    player = world.FindObjectOfType<Movement::KartController>();
    obstacleModelPool = world.FindObjectOfType<ObstacleModelPool>();
    if (!player) Log::Warning("no KartController in the scene; the level takes the default top speed", gameObject());
    if (!obstacleModelPool) Log::Warning("no ObstacleModelPool in the scene; obstacles carry no models", gameObject());
    // The raw pool pointer can't tell when the pool has been destroyed, so OnDisable checks this
    // token before it uses the pointer.
    if (obstacleModelPool) _modelPoolLife = obstacleModelPool->LifeToken();
    if (levelData) levelData->coinCurves.clear();
}

void TrafficSpawner::MakeMovingObstaclePool() {
    if (!movingObstacleTemplate) {
        Log::Error("no movingObstacleTemplate", gameObject());
        return;
    }
    _movingObstaclePool = std::make_unique<PoolInitializer>(movingObstacleTemplate, false, POOL_CAPACITY);
}

// Without a rider the default of a temporary controller is used: 30, so the level is 30 * 15 = 450
// long.
float TrafficSpawner::TopSpeed() const { return player ? player->maxSpeed : Movement::KartController().maxSpeed; }

float TrafficSpawner::LevelLength() const { return levelEnd ? levelEnd->transform().LocalPosition().z : 0.0f; }

// Uses the top speed at the moment of the call. At a maxSpeed of 15 the end goes to z = 225, and
// it stays there while the speed rises, until the next call.
void TrafficSpawner::SetLevelLength() {
    if (levelEnd) levelEnd->transform().SetLocalPosition({0, 0, TopSpeed() * LEVEL_TIME});
}

ObstacleType TrafficSpawner::DrawKind(float& length) const {
    const auto kind = Random::Range(0, 1) == 0 ? ObstacleType::Big : ObstacleType::Medium;
    length = obstacleModelPool ? obstacleModelPool->GetObstacleSize(kind).z : 0.0f;
    return kind;
}

// The gap leaves out the obstacle's own length. With length 4 and maxForwardDistance 20 it lies
// between 8 and 20; with length 12 both bounds are 24, as the lower bound wins over a smaller
// maximum.
bool TrafficSpawner::AdvanceByGap(float& z, float length) const {
    const float gap = Random::Range(2 * length, std::max(2 * length, maxForwardDistance));
    if (gap + length <= 0) {
        Log::Warning("obstacles without length and no maxForwardDistance; none placed", gameObject());
        return false;
    }
    z += gap;
    return true;
}

// `lane` is both input and output: a new lane is drawn only while it equals _lastX. A caller that
// passes the same variable again therefore gets a different lane each time: after 3 comes -3 or 0.
// _lastX outlives OnDisable, which keeps the rule across uses.
float TrafficSpawner::ChooseLane(int32_t& lane) {
    while (lane == _lastX) lane = static_cast<int32_t>(LANE_WIDTH) * Random::Range(-1, 1);
    _lastX = lane;
    return static_cast<float>(lane);
}

GameObject* TrafficSpawner::PlaceMovingObstacle(float x, float z, ObstacleType kind) {
    if (!_movingObstaclePool) return nullptr;
    GameObject* obstacle = _movingObstaclePool->GetObject();
    if (!obstacle) return nullptr;
    obstacle->transform().SetParent(&transform(), true);
    obstacle->transform().SetLocalPosition({x, 0, z});
    PrepareMovingObstacle(*obstacle);
    // Recorded before the model is fitted, so an obstacle that leaves by one of the early returns
    // below still goes back to its pool.
    _activeMovingObstacles.push_back(obstacle);

    if (obstacle->transform().ChildCount() < 2) {
        Log::Warningf(gameObject(), "the moving obstacle '{}' has no model holder (child 1)", obstacle->Name());
        return obstacle;
    }
    GameObject& holder = obstacle->transform().GetChild(1)->gameObject();
    if (holder.Name() != kModelHolder) Log::Warning("Wrong list", gameObject());
    if (!obstacleModelPool) return obstacle;
    // Empties the holder first, so that a reused obstacle doesn't carry two models at once.
    for (GameObject* child : ChildrenLastFirst(holder)) obstacleModelPool->ReleaseToPool(child, kind);
    const int count = obstacleModelPool->GetModelCount(kind);
    if (count <= 0) return obstacle;
    GameObject* model = obstacleModelPool->GetFromPool(Random::Range(0, count - 1), kind);
    if (!model) return obstacle;
    model->transform().SetParent(&holder.transform(), false);
    // A pooled model may still have the pose of its last use, so it is reset to sit exactly on the
    // holder.
    model->transform().SetLocalPosition(glm::vec3(0));
    model->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    model->transform().SetLocalScale(glm::vec3(1));
    _activeObstacleModels.push_back(model);
    return obstacle;
}

void TrafficSpawner::PlaceCoinCurve(const glm::vec3& position) {
    if (!levelData) return;
    auto& curves = levelData->coinCurves;
    Curve::SceneObjectCurve* curve = nullptr;
    // The index counts the curves used in this pass, while the list keeps those made earlier. If
    // one pass made three and the next needs four, three are reused and one is copied.
    if (static_cast<size_t>(_currentCoinCurveIndex) < curves.size()) {
        curve = curves[static_cast<size_t>(_currentCoinCurveIndex)];
    } else if (coinCurveTemplate) {
        GameObject* copy = Instantiate(*coinCurveTemplate, &transform());
        curve = copy->GetComponent<Curve::SceneObjectCurve>();
        if (!curve) {
            Log::Warning("the coin-curve template has no SceneObjectCurve", gameObject());
            Destroy(copy);
            return;
        }
        curves.push_back(curve);
    }
    if (!curve) return;
    ++_currentCoinCurveIndex;
    curve->transform().SetLocalPosition(position);
    curve->gameObject().SetActive(true);
}

void TrafficSpawner::OnDisable() {
    _currentCoinCurveIndex = 0;
    // Models go back before the obstacles whose holders they hang under. Both lists are cleared
    // even when the loop breaks off, so no pointer is kept for the next use.
    for (GameObject* model : _activeObstacleModels) {
        if (!obstacleModelPool || !Alive(_modelPoolLife)) break; // the scene is going
        obstacleModelPool->ReleaseToPool(model);
    }
    _activeObstacleModels.clear();
    if (_movingObstaclePool)
        for (GameObject* obstacle : _activeMovingObstacles) _movingObstaclePool->ReleaseObject(obstacle);
    _activeMovingObstacles.clear();
}

} // namespace Tolvan::Level
