/*
 * Lays a straight road out of box colliders, one surface box and two wall boxes per tile, with the
 * tiles end to end along z under a single root.
 */
#include "support/test_road.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/layers.h"
#include "platform/physics/collider.h"

namespace Tolvan::Testing {

using namespace Platform;

GameObject* BuildTestRoad(Scene& scene, const TestRoadOptions& o) {
    GameObject* root = GameObject::Create("TestRoad", &scene);
    const float tile = std::max(1.0f, o.tileLength);
    // Rounds up, so the road may overrun the asked length: 120 with tiles of 50 gives 3 tiles, 150
    // long. A zero length still gives one tile.
    const int tiles = std::max(1, static_cast<int>(std::ceil(o.length / tile)));
    const int road = Layers::NameToLayer("Road");
    const int wall = Layers::NameToLayer("Wall");
    for (int i = 0; i < tiles; ++i) {
        const float z = o.start + (static_cast<float>(i) + 0.5f) * tile;
        GameObject* surface = GameObject::Create("Road" + std::to_string(i), root->transform());
        surface->SetLayer(road);
        surface->transform().SetLocalPosition({0, -0.5f, z});
        // The surface runs on under both walls, leaving no gap at their feet: the defaults give 2
        // * 5 + 2 * 1 = 12 wide.
        surface->AddComponent<BoxCollider>()->SetSize({2 * o.halfWidth + 2 * o.wallThickness, 1.0f, tile});
        for (int side = -1; side <= 1; side += 2) {
            GameObject* w = GameObject::Create((side < 0 ? "WallLeft" : "WallRight") + std::to_string(i), root->transform());
            w->SetLayer(wall);
            w->transform().SetLocalPosition(
                {static_cast<float>(side) * (o.halfWidth + o.wallThickness * 0.5f), o.wallHeight * 0.5f, z});
            w->AddComponent<BoxCollider>()->SetSize({o.wallThickness, o.wallHeight, tile});
        }
    }
    return root;
}

} // namespace Tolvan::Testing
