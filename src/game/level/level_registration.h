#pragma once
// Registers the endless-track components for content files: "LevelData", "InfiniteLevelSpawner",
// "ObstacleModelPool", "InfiniteObjectSpawnerBound" and "InfiniteObjectSpawnerDistance".
namespace Tolvan::Level {
void RegisterLevelTypes();
} // namespace Tolvan::Level
