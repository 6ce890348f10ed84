#pragma once
// One walk over every root canvas: layout groups first, then each enabled graphic with its screen
// rectangle, the opacity of the canvas groups above it, whether it can be hit and its clip, in draw
// order. Hit tests and the renderer both read this list, so what is hit is what is seen.
#include <vector>

#include "platform/ui/graphic.h"

namespace Tolvan::Platform::UI {

struct UIElement {
    Graphic* graphic = nullptr;
    UIRect screenRect; // pixels, top-left origin
    UIMap map;
    float alpha = 1;
    bool blocksRaycasts = true;
    bool clipped = false;
    UIRect clip;
};

class UITree {
public:
    // Arranges every root canvas of the world for the screen's shape, then runs every active layout
    // group (deepest first for sizes, then again from the top for positions).
    static void LayoutAll(const World& world);
    // Lays out, then lists the world's graphics bottom first.
    static void Collect(const World& world, std::vector<UIElement>& out);
    // The objects of the world's hit-test targets under a screen point, topmost first.
    static std::vector<GameObject*> HitsAt(const World& world, glm::vec2 screenPixels);
};

} // namespace Tolvan::Platform::UI
