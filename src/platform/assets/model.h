#pragma once
// Models: low-poly meshes composed of primitives (box, cylinder, sphere, capsule, plane), declared in
// content files of type "model" and merged into one mesh each. The library builds a model once per
// address and keeps it; this is CPU data only, so bounds work headless too.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/bounds.h"

namespace Tolvan::Platform {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    uint8_t color[4];
    glm::vec2 uv;
};

struct Model {
    std::string address;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // triangles, counter-clockwise seen from outside
    Bounds bounds;                 // in model space
    // Coarser versions for small on-screen sizes: [0] (round parts with half the segments) is drawn
    // where the model is less than kCoarserBelowPixels[0] across, [1] (round parts as boxes) below
    // kCoarserBelowPixels[1]. Null where no version is coarser than the one above.
    static constexpr float kCoarserBelowPixels[2] = {80.0f, 32.0f};
    std::shared_ptr<const Model> coarser[2];
    // Faces of the model's biggest opaque box part that are drawn whole (each as one quad): where
    // one of them faces the camera, nothing behind it shows. Corners counter-clockwise seen from
    // outside, in model space.
    std::vector<std::array<glm::vec3, 4>> occluderFaces;
    size_t TriangleCount() const { return indices.size() / 3; }
};

// Builds meshes from part lists. Each part: {"shape": "box"|"cylinder"|"sphere"|"capsule"|"plane",
// "position": [x,y,z], "rotation": [x,y,z] (Euler degrees), "size": [x,y,z], "color": "#rrggbb" or
// [r,g,b(,a)] in 0..1, optional "segments": n (round shapes)}. Sizes are full extents; a cylinder or
// capsule stands along y; a plane lies in x-z facing +y. Faces long along z (the road's direction)
// are split into pieces of at most six metres so that the curved-world bend follows them.
class ModelBuilder {
public:
    // Appends the parts of `parts` (a JSON array) to `model`; faults are logged with `address`.
    // `detail` 0 builds round parts with their segments, 1 with half as many (at least 6), 2 as boxes.
    static void AddParts(Model& model, const nlohmann::ordered_json& parts, const std::string& address, int detail = 0);
    static bool ParseColor(const nlohmann::ordered_json& j, glm::vec4& out);
    static void ComputeBounds(Model& model);
};

class ModelLibrary {
public:
    static ModelLibrary& Get();
    // The model at `address` (a content file of type "model"), built on first use; null when there
    // is none (logged once per address).
    std::shared_ptr<const Model> Find(const std::string& address);
    // Registers a model made in code under `address` (kept for the library's life, so that a GPU
    // copy made of it never outlives it); returns the one held there.
    bool Contains(const std::string& address) const { return models_.count(address) > 0; }
    std::shared_ptr<const Model> Add(const std::string& address, std::shared_ptr<const Model> model);
    // Drops the cache (after content files changed).
    void Clear();

private:
    std::unordered_map<std::string, std::shared_ptr<const Model>> models_;
    std::unordered_set<std::string> missing_;
};

} // namespace Tolvan::Platform
