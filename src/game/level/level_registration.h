#pragma once
// Registers the endless-track components for content files: "LevelData", "InfiniteLevelSpawner",
// "ObstacleModelPool", "InfiniteObjectSpawnerBound", "InfiniteObjectSpawnerDistance", the traffic
// levels "OneWay" and "RacingBoySpawner", and "RoadStretch".
namespace Tolvan::Level {
void RegisterLevelTypes();
} // namespace Tolvan::Level
