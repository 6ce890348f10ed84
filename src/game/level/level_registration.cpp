/*
 * Binds each concrete level component to the string that content uses for it. The strings are
 * separate from the C++ names, so a class can be renamed freely, but changing a string breaks
 * content that still uses the old one.
 */
#include "game/level/level_registration.h"

#include "game/level/infinite_level_spawner.h"
#include "game/level/infinite_spawner/infinite_object_spawner_bound.h"
#include "game/level/infinite_spawner/infinite_object_spawner_distance.h"
#include "game/level/level_data.h"
#include "game/level/obstacle_model_pool.h"
#include "game/level/one_way.h"
#include "game/level/racing_boy_spawner.h"
#include "game/level/road_stretch.h"

namespace Tolvan::Level {

void RegisterLevelTypes() {
    using Platform::Component;
    Component::Register<LevelData>("LevelData");
    Component::Register<InfiniteLevelSpawner>("InfiniteLevelSpawner");
    Component::Register<ObstacleModelPool>("ObstacleModelPool");
    // Only the two spacing variants are registered; their shared base leaves SetupSpawnedObject
    // abstract and cannot be created.
    Component::Register<InfiniteSpawner::InfiniteObjectSpawnerBound>("InfiniteObjectSpawnerBound");
    Component::Register<InfiniteSpawner::InfiniteObjectSpawnerDistance>("InfiniteObjectSpawnerDistance");
    Component::Register<OneWay>("OneWay");
    Component::Register<RacingBoySpawner>("RacingBoySpawner");
    Component::Register<RoadStretch>("RoadStretch");
}

} // namespace Tolvan::Level
