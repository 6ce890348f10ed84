/*
 * Maps each obstacle kind to its tag and back; the reverse lookup tests a tag against
 * ObstacleTag's own results, so the spellings stand in one place only.
 */
#include "game/level/obstacle_type.h"

namespace Tolvan::Level {

std::string_view ObstacleTag(ObstacleType type) {
    switch (type) {
    case ObstacleType::Big:
        return "Big Obstacle";
    case ObstacleType::Medium:
        return "Medium Obstacle";
    case ObstacleType::Bike:
        return "Bike Obstacle";
    }
    return {};
}

std::optional<ObstacleType> ObstacleTypeFromTag(std::string_view tag) {
    for (ObstacleType t : {ObstacleType::Big, ObstacleType::Medium, ObstacleType::Bike})
        if (tag == ObstacleTag(t)) return t;
    return std::nullopt;
}

} // namespace Tolvan::Level
