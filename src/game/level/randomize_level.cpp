/*
 * Walks the slots of each kind and puts a randomly drawn pooled model under each free one; a slot
 * counts as free when it has no child, so a second call leaves earlier choices alone.
 */
#include "game/level/randomize_level.h"

#include "platform/log.h"
#include "platform/random.h"

namespace Tolvan::Level {

void RandomizeLevel::Randomize(LevelData& levelData) {
    RandomizeObstacles(levelData.bigObstacleSpawnPoints, ObstacleType::Big);
    RandomizeObstacles(levelData.mediumObstacleSpawnPoints, ObstacleType::Medium);
    RandomizeObstacles(levelData.bikeSpawnPoints, ObstacleType::Bike);
}

void RandomizeLevel::RandomizeObstacles(const std::vector<Platform::GameObject*>& slots, ObstacleType type) {
    if (slots.empty()) return;
    // Without a pool the count is 0, and the loop returns before it would use the null pointer.
    const int count = _obstacleModelPool ? _obstacleModelPool->GetModelCount(type) : 0;
    for (Platform::GameObject* slot : slots) {
        if (!slot || slot->transform().ChildCount() > 0) continue;
        if (count == 0) {
            // No templates of the kind (not loaded yet, or none under its label): nothing to pick.
            Platform::Log::Warningf("No {} models to put into slot '{}'", ObstacleTag(type), slot->Name());
            // The count is the same for the rest of the list, so one warning is enough.
            return;
        }
        const int index = Platform::Random::Range(0, count - 1);
        Platform::GameObject* model = _obstacleModelPool->GetFromPool(index, type);
        if (!model) continue;
        auto& t = model->transform();
        t.SetParent(&slot->transform(), true);
        t.SetLocalPosition(glm::vec3(0));
        t.SetLocalRotation(glm::quat(1, 0, 0, 0));
        t.SetLocalScale(glm::vec3(1));
    }
}

} // namespace Tolvan::Level
