#pragma once
// The three kinds of obstacle model put into the slots of a level piece, and the tag each kind's
// models carry.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tolvan::Level {

enum class ObstacleType : int32_t {
    Big = 0,
    Medium = 1,
    Bike = 2,
};

inline constexpr int OBSTACLE_TYPE_COUNT = 3;

// "Big Obstacle", "Medium Obstacle" or "Bike Obstacle"; empty for a value outside the enumeration.
std::string_view ObstacleTag(ObstacleType type);
// The kind whose tag an object carries, tested Big, Medium, Bike in that order.
std::optional<ObstacleType> ObstacleTypeFromTag(std::string_view tag);
// True for the three members.
inline bool IsObstacleType(ObstacleType type) {
    const auto v = static_cast<int32_t>(type);
    return v >= 0 && v < OBSTACLE_TYPE_COUNT;
}

} // namespace Tolvan::Level
