#pragma once
// A screen-space canvas: the root of a user interface drawn over the 3D scene. Its rectangle is the
// whole screen, scaled from a reference resolution (match width, height or in between), so that a
// layout authored for 1920x1080 fits any window. Canvases draw by sorting order, then creation order;
// a canvas under another canvas is a plain element of it.
#include <vector>

#include "platform/component.h"
#include "platform/ui/rect_transform.h"

namespace Tolvan::Platform::UI {

class Canvas : public Component {
public:
    enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    // How a screen of another shape than the reference is met: by blending width and height
    // (`matchWidthOrHeight`), by expanding the canvas so the whole reference rectangle always fits
    // (nothing authored for the reference is ever cut), or by shrinking it so the reference fills it.
    enum class ScreenMatchMode : int { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    glm::vec2 referenceResolution{1920, 1080};
    // The reference met by a portrait screen (taller than wide): by default the landscape one turned
    // upright, so that a phone held upright scales the interface by its shorter side as one held
    // sideways does, instead of shrinking it to fit the long side across the narrow one. A layout
    // that needs more room across says so here; zero sizes use `referenceResolution` as it is.
    glm::vec2 portraitReferenceResolution{1080, 1920};
    // Expand by default: a portrait, square or wide window shows everything a layout authored for
    // the reference puts on screen, without cutting it or sliding it over its neighbours.
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.5f; // 0 follows the width, 1 the height
    float constantScaleFactor = 1;   // screen pixels per canvas unit in ConstantPixelSize mode
    int sortingOrder = 0;            // higher draws on top

    void Fields(FieldList& f) override {
        f("scaleMode", scaleMode)("referenceResolution", referenceResolution)(
            "portraitReferenceResolution", portraitReferenceResolution)("screenMatchMode", screenMatchMode)(
            "matchWidthOrHeight", matchWidthOrHeight)(
            "constantScaleFactor", constantScaleFactor)("sortingOrder", sortingOrder);
    }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    bool IsRoot() const;
    // Whether the screen is held upright (taller than wide): the shape that takes
    // `portraitReferenceResolution` and the elements' portrait rectangles (PortraitRect).
    static bool PortraitScreen();
    // Puts every element under this canvas, active or not, in its rectangle for the screen's shape,
    // when the shape differs from the one last arranged for (the UI does this before laying out).
    void ArrangeForScreen();
    // Screen pixels per canvas unit for the current screen size.
    float ScaleFactor() const;
    // The reference resolution for the current screen's shape.
    glm::vec2 Reference() const;
    // The canvas rectangle in canvas units (the screen size divided by the scale factor).
    glm::vec2 Size() const;
    RectTransform::Placement RootPlacement() const;

    // The world's enabled root canvases, bottom first.
    static std::vector<Canvas*> RootsInDrawOrder(const World& world);

private:
    int arrangedFor_ = -1; // the shape last arranged for: 0 landscape, 1 portrait, -1 none yet
};

// Opacity and interaction for an element and everything under it. Nested groups multiply their
// alpha and combine their flags, up to a group that ignores its parents.
class CanvasGroup : public UIComponent {
public:
    Kind UIKind() const override { return Kind::Group; }
    float alpha = 1;
    bool interactable = true;   // false: buttons, sliders, toggles and input fields below ignore the pointer
    bool blocksRaycasts = true; // false: elements below are not hit (the pointer passes through)
    bool ignoreParentGroups = false;

    void Fields(FieldList& f) override {
        f("alpha", alpha)("interactable", interactable)("blocksRaycasts", blocksRaycasts)("ignoreParentGroups",
                                                                                           ignoreParentGroups);
    }

    struct Effect {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // The combined effect of the enabled groups on `obj` and its ancestors.
    static Effect Of(const GameObject& obj);
};

} // namespace Tolvan::Platform::UI
