#pragma once
// What the UI draws in one frame, built on the CPU (no GL needed): triangles in screen pixels
// (top-left origin) with texture coordinates and colours, split into batches that share one texture
// and one clip rectangle. The renderer draws the batches in order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui_geometry.h"

namespace Tolvan::Platform::UI {

class Font;

struct UIVertex {
    glm::vec2 position; // screen pixels, top-left origin
    glm::vec2 uv;
    glm::vec4 color;
};

// A texture source: the white texel (plain images), a font's atlas, or an image file under assets/.
struct UITextureRef {
    enum class Kind : uint8_t { White, FontAtlas, ImageFile };
    Kind kind = Kind::White;
    Font* font = nullptr;
    std::string path;
    bool operator==(const UITextureRef& o) const { return kind == o.kind && font == o.font && path == o.path; }
};

struct UIBatch {
    UITextureRef texture;
    bool clipped = false;
    UIRect clip; // screen pixels, top-left origin
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class UIDrawList {
public:
    void Clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
    // Starts or continues a batch with this texture and clip.
    void Use(const UITextureRef& texture, const UIRect* clip);
    uint32_t AddVertex(glm::vec2 pos, glm::vec2 uv, glm::vec4 color) {
        vertices.push_back({pos, uv, color});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
        indices.insert(indices.end(), {a, b, c});
        batches.back().indexCount += 3;
    }
    // An axis-aligned quad: screen rectangle and the matching texture rectangle.
    void AddQuad(const UIRect& r, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color);

    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UIBatch> batches;
};

} // namespace Tolvan::Platform::UI
