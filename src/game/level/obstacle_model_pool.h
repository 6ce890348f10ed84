#pragma once
// Loads every obstacle model template of the three kinds by asset label at the start of the
// gameplay scene, keeps one pool per template, and hands models out and takes them back. Nothing
// may ask for a model of a kind before `onAllObstaclesLoaded` has fired.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/core/pool_initializer.h"
#include "game/level/obstacle_type.h"
#include "platform/assets/assets.h"
#include "platform/hook.h"

namespace Tolvan::Level {

class ObstacleModelPool : public Platform::Component {
public:
    static constexpr int POOL_CAPACITY = 10;

    Platform::Hook<> onAllObstaclesLoaded; // once, when all three kinds have loaded
    std::string bigObstacleLabelReference;
    std::string mediumObstacleLabelReference;
    std::string bikeObstacleLabelReference;

    void Fields(Platform::FieldList& f) override {
        f("onAllObstaclesLoaded", onAllObstaclesLoaded)("bigObstacleLabelReference", bigObstacleLabelReference)(
            "mediumObstacleLabelReference", mediumObstacleLabelReference)(
            "bikeObstacleLabelReference", bikeObstacleLabelReference);
    }

    // Starts the three loads.
    void Awake() override;
    // Releases the loaded templates.
    void OnDestroy() override;

    // Number of templates (pools) of a kind; 0 before its load completed or outside the enumeration.
    int GetModelCount(ObstacleType type) const;
    // The box-collider size of the first template of a kind (zero before its load).
    glm::vec3 GetObstacleSize(ObstacleType type) const;
    // An active model from pool `index` of a kind; null for a kind or index out of range. The
    // caller parents and places it.
    Platform::GameObject* GetFromPool(int index, ObstacleType type);
    // Gives `obj` back to the first pool of that kind that owns it and puts it under this object.
    // An object no pool of the kind owns is left where it is, active.
    void ReleaseToPool(Platform::GameObject* obj, ObstacleType type);
    // The same with the kind taken from the object's tag; false when no pool took it back.
    bool ReleaseToPool(Platform::GameObject* obj);
    // Releases `obj` to `pool` when the pool owns it, and puts it under this object.
    void ReleaseToPool(PoolInitializer& pool, Platform::GameObject* obj);

    // Kinds whose load has completed.
    int LoadedCount() const { return _loadedCount; }
    // The pools of a kind, in the loader's order (empty before its load).
    const std::vector<std::unique_ptr<PoolInitializer>>& Pools(ObstacleType type) const;

private:
    void OnKindLoaded(ObstacleType type, Platform::AsyncHandle handle);
    std::vector<std::unique_ptr<PoolInitializer>>* PoolsOf(ObstacleType type);

    std::vector<std::unique_ptr<PoolInitializer>> _bigObstaclePools;
    std::vector<std::unique_ptr<PoolInitializer>> _mediumObstaclePools;
    std::vector<std::unique_ptr<PoolInitializer>> _bikeObstaclePools;
    Platform::AsyncHandle _bigObstacleHandle;
    Platform::AsyncHandle _mediumObstacleHandle;
    Platform::AsyncHandle _bikeObstacleHandle;
    std::array<glm::vec3, OBSTACLE_TYPE_COUNT> _modelSizes{glm::vec3(0), glm::vec3(0), glm::vec3(0)};
    int32_t _loadedCount = 0;
};

} // namespace Tolvan::Level
