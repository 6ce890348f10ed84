#pragma once
// A flat test road for headless rides, benchmarks and physics checks: the surface at y = 0 laid as
// tiles along +z (ray casts miss on one very long box), three lanes at x = -3, 0 and 3, and side
// walls whose inner faces are at x = -halfWidth and +halfWidth.
#include "platform/game_object.h"
#include "platform/scene.h"

namespace Tolvan::Testing {

struct TestRoadOptions {
    float start = -50.0f;    // z where the road begins
    float length = 2100.0f;  // beyond the floating origin's 1000, with room
    float tileLength = 50.0f;
    float halfWidth = 5.0f;
    float wallHeight = 2.0f;
    float wallThickness = 1.0f;
};

// Builds the road under one root object named "TestRoad" (surface tiles on the "Road" layer, walls
// on "Wall") and returns the root.
Platform::GameObject* BuildTestRoad(Platform::Scene& scene, const TestRoadOptions& options = {});

} // namespace Tolvan::Testing
