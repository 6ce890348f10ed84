#pragma once
// Rectangles and mappings of the user interface. Two spaces meet here:
// - canvas units: y up, each element's own rectangle placed around its pivot (what layouts use);
// - screen pixels: origin at the top-left corner of the window, y down, as SDL reports the pointer,
//   over Screen::Width() x Screen::Height() (what hit tests, pointer events and the renderer use).
#include <algorithm>
#include <glm/glm.hpp>

namespace Tolvan::Platform::UI {

// An axis-aligned rectangle given by its two corners (min <= max on both axes).
struct UIRect {
    glm::vec2 min{0};
    glm::vec2 max{0};
    glm::vec2 Size() const { return max - min; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool Empty() const { return max.x <= min.x || max.y <= min.y; }
    // The overlap; an empty rectangle (max == min on an axis) when there is none.
    UIRect Intersect(const UIRect& o) const {
        UIRect r{glm::max(min, o.min), glm::min(max, o.max)};
        r.max = glm::max(r.max, r.min);
        return r;
    }
    static UIRect FromCorners(glm::vec2 a, glm::vec2 b) { return {glm::min(a, b), glm::max(a, b)}; }
};

// From an element's canvas units to bottom-up screen pixels: screen = offset + scale * local.
struct UIMap {
    glm::vec2 offset{0};
    glm::vec2 scale{1};
    glm::vec2 Apply(glm::vec2 local) const { return offset + scale * local; }
    glm::vec2 Inverse(glm::vec2 screenUp) const {
        return {scale.x != 0 ? (screenUp.x - offset.x) / scale.x : 0.0f, scale.y != 0 ? (screenUp.y - offset.y) / scale.y : 0.0f};
    }
};

// Where text sits in its rectangle, and where a layout group packs its children.
enum class TextAnchor : int {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
// 0 left, 0.5 centre, 1 right.
inline float HorizontalFactor(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
// 0 top, 0.5 middle, 1 bottom.
inline float VerticalFactor(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

} // namespace Tolvan::Platform::UI
