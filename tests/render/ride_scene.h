#pragma once
// A small ride for the drawing tests: road tiles ahead, the starting bike with its driver at the
// origin, a main camera with a brain and a follow camera behind the bike; plus helpers that make
// one-colour test models and read pixels.
#include <algorithm>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_registry.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"

namespace Tolvan::Platform::Testing {

struct RideScene {
    GameObject* bike = nullptr;
    GameObject* driver = nullptr;
    CameraBrain* brain = nullptr;
    VirtualCamera* followCamera = nullptr;
    std::vector<GameObject*> road;
};

inline GameObject* AddModel(World& world, const std::string& name, const std::string& model, const glm::vec3& position,
                            Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, *parent) : GameObject::Create(name, world);
    go->transform().SetLocalPosition(position);
    go->AddComponent<MeshRenderer>()->model = model;
    return go;
}

// Road tiles laid end to end from z = -10 to at least `roadLength` metres ahead (by the tile model's
// own length); the bike at the origin facing +z.
inline RideScene BuildRideScene(World& world, float roadLength = 300.0f) {
    RideScene s;
    auto tile = ModelLibrary::Get().Find("models/road_tile");
    const float length = tile && tile->bounds.Size().z > 1.0f ? tile->bounds.Size().z : 10.0f;
    const float start = -10.0f - (tile ? tile->bounds.Min().z : -5.0f);
    for (int i = 0; start + i * length < roadLength; ++i)
        s.road.push_back(AddModel(world, "Road " + std::to_string(i), "models/road_tile", {0, 0, start + i * length}));
    s.bike = AddModel(world, "Bike", "models/lead_normal", {0, 0, 0});
    s.driver = AddModel(world, "Driver", "models/ninja_lead", {0, 0, 0}, &s.bike->transform());
    GameObject* cam = GameObject::Create("Main Camera", world);
    s.brain = cam->AddComponent<CameraBrain>();
    GameObject* vcam = GameObject::Create("Follow Camera", world);
    s.followCamera = vcam->AddComponent<VirtualCamera>();
    s.followCamera->follow = &s.bike->transform();
    s.followCamera->lookAt = &s.bike->transform();
    s.followCamera->followOffset = {0, 2.6f, -5.5f};
    s.followCamera->lookAtOffset = {0, 1.0f, 4.0f};
    s.followCamera->damping = {0, 0, 0};
    return s;
}

// Adds (or replaces) a one-box model of one colour.
inline void AddBoxModel(const std::string& address, const glm::vec3& size, const std::string& color) {
    AssetEntry e;
    e.address = address;
    e.type = "model";
    e.data = nlohmann::ordered_json::parse(R"({"type": "model", "parts": [{"shape": "box", "position": [0, 0, 0]}]})");
    e.data["address"] = address;
    e.data["parts"][0]["size"] = {size.x, size.y, size.z};
    e.data["parts"][0]["color"] = color;
    AssetRegistry::Get().Add(std::move(e));
}

// Pixels of a captured frame that satisfy `pred`, with their mean position (image rows from the top).
struct PixelBlob {
    int count = 0;
    glm::vec2 mean{0};
    glm::ivec2 min{1 << 30}, max{-1};
};

// Within the image rectangle [lo, hi] (the whole image by default).
template <class Pred>
PixelBlob FindPixels(const Image& img, Pred pred, glm::vec2 lo = glm::vec2(0), glm::vec2 hi = glm::vec2(1e9f)) {
    PixelBlob b;
    glm::dvec2 sum(0);
    const int x0 = std::max(0, static_cast<int>(lo.x)), y0 = std::max(0, static_cast<int>(lo.y));
    const int x1 = std::min(img.width - 1, static_cast<int>(hi.x)), y1 = std::min(img.height - 1, static_cast<int>(hi.y));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint8_t* p = img.At(x, y);
            if (!pred(p[0], p[1], p[2])) continue;
            ++b.count;
            sum += glm::dvec2(x, y);
            b.min = glm::min(b.min, glm::ivec2(x, y));
            b.max = glm::max(b.max, glm::ivec2(x, y));
        }
    if (b.count) b.mean = glm::vec2(sum / static_cast<double>(b.count));
    return b;
}

// Pixels that differ between two frames by more than `threshold` in any channel.
inline PixelBlob Difference(const Image& a, const Image& b, int threshold = 24) {
    PixelBlob d;
    glm::dvec2 sum(0);
    if (a.width != b.width || a.height != b.height) return d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            if (std::abs(p[0] - q[0]) <= threshold && std::abs(p[1] - q[1]) <= threshold && std::abs(p[2] - q[2]) <= threshold)
                continue;
            ++d.count;
            sum += glm::dvec2(x, y);
            d.min = glm::min(d.min, glm::ivec2(x, y));
            d.max = glm::max(d.max, glm::ivec2(x, y));
        }
    if (d.count) d.mean = glm::vec2(sum / static_cast<double>(d.count));
    return d;
}

} // namespace Tolvan::Platform::Testing
