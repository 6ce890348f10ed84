#pragma once
// Things the UI draws: `Graphic` is the base (colour, hit-test flag), `Image` a coloured or textured
// rectangle that can be partly filled (bars, timers, rings).
#include <memory>

#include "platform/component.h"
#include "platform/sprite.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_draw_list.h"

namespace Tolvan::Platform::UI {

// Everything a graphic needs to add its triangles for this frame.
struct UIDrawContext {
    UIDrawList& list;
    UIRect screenRect;        // the element on screen, pixels, top-left origin
    UIMap map;                // the element's canvas units -> bottom-up screen pixels
    float screenHeight = 0;
    float alpha = 1;          // combined opacity of the canvas groups above
    const UIRect* clip = nullptr;
};

class Graphic : public UIComponent {
public:
    Kind UIKind() const override { return Kind::Graphic; }
    glm::vec4 color{1, 1, 1, 1};
    bool raycastTarget = true; // found by hit tests and pointer events

    void Fields(FieldList& f) override { f("color", color)("raycastTarget", raycastTarget); }

    // A run-time colour multiplier (button state tints, toggle marks); not an editor field.
    glm::vec4 Tint() const { return tint_; }
    void SetTint(glm::vec4 t) { tint_ = t; }
    // The colour drawn, before canvas-group opacity.
    glm::vec4 DrawColor() const { return color * tint_; }

    virtual void Populate(UIDrawContext& ctx) = 0;

private:
    glm::vec4 tint_{1, 1, 1, 1};
};

class Image : public Graphic {
public:
    enum class Type : int { Simple = 0, Filled = 1 };
    enum class FillMethod : int { Horizontal = 0, Vertical = 1, Radial360 = 2 };
    // Where a fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    std::shared_ptr<Sprite> sprite; // optional picture; its tint multiplies the colour
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;

    // "imageType": content files name a component's kind with "type".
    void Fields(FieldList& f) override {
        Graphic::Fields(f);
        f("sprite", sprite)("imageType", type)("fillMethod", fillMethod)("fillOrigin", fillOrigin)("fillClockwise",
                                                                                             fillClockwise)(
            "fillAmount", fillAmount_);
    }

    float FillAmount() const { return fillAmount_; }
    // Clamped to 0..1 (a value that is not a number counts as 0).
    void SetFillAmount(float v);

    void Populate(UIDrawContext& ctx) override;

private:
    float fillAmount_ = 1;
};

} // namespace Tolvan::Platform::UI
