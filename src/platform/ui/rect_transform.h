#pragma once
// The rectangle of a user-interface element: anchors in its parent's rectangle, a pivot, an anchored
// position and a size delta, all in canvas units (y up). Parenting and scale come from the object's
// Transform (scale applies about the pivot); the transform's position and rotation are not used.
#include "platform/component.h"
#include "platform/game_object.h" // reads the reference fields of UI components
#include "platform/ui/ui_component.h"
#include "platform/ui/ui_geometry.h"

namespace Tolvan::Platform::UI {

class Canvas;

class RectTransform : public UIComponent {
public:
    Kind UIKind() const override { return Kind::Rect; }
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0, 0}; // pivot relative to the anchors' reference point
    glm::vec2 sizeDelta{100, 100};    // size minus the span of the anchors

    void Fields(FieldList& f) override {
        f("anchorMin", anchorMin)("anchorMax", anchorMax)("pivot", pivot)("anchoredPosition", anchoredPosition)(
            "sizeDelta", sizeDelta);
    }
    // UI elements live on the "UI" physics layer (an object left on "Default" is moved there).
    void Awake() override;

    // The rectangle in its own canvas units, relative to the pivot (as computed now, up the parents).
    UIRect Rect() const;
    // Where it is on screen, in screen pixels (top-left origin, y down); empty without a canvas.
    UIRect ScreenRect() const;
    bool ContainsScreenPoint(glm::vec2 screenPixels) const { return ScreenRect().Contains(screenPixels); }
    // A screen point (top-left origin) in this element's canvas units (relative to the pivot).
    glm::vec2 ScreenToLocal(glm::vec2 screenPixels) const;
    // The root canvas this element is drawn on, or null.
    Canvas* RootCanvas() const;
    // The nearest ancestor's rectangle, or null at the root.
    RectTransform* ParentRect() const;

    // Placement helpers for scene builders.
    void SetAnchors(glm::vec2 min, glm::vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, inset by (left, bottom) and (right, top) in canvas units.
    void Stretch(glm::vec2 insetMin = glm::vec2(0), glm::vec2 insetMax = glm::vec2(0));
    // A fixed-size rectangle anchored at one point of the parent, e.g. (0, 1) top-left, (0.5, 0.5) centre.
    void Place(glm::vec2 anchor, glm::vec2 pivotAt, glm::vec2 position, glm::vec2 size);
    // Changes the size delta so that the rectangle has this height (or width) whatever the anchors.
    void SetHeight(float h);
    void SetWidth(float w);

    // Layout of this element from its parent's: local rectangle and mapping to bottom-up screen pixels.
    struct Placement {
        UIRect rect; // own canvas units, relative to the pivot
        UIMap map;   // own canvas units -> screen pixels with y up
    };
    Placement ComputePlacement() const;
    Placement PlaceIn(const Placement& parent) const;
    static UIRect ToScreen(const Placement& p, float screenHeight);
};

} // namespace Tolvan::Platform::UI
