#pragma once
// A scroll view: its content is dragged (or wheeled) inside a viewport that clips it, kept within
// the viewport's edges when clamped, and coasts after a release when inertia is on (unscaled time).
// The viewport carries a RectMask; buttons inside pass drags on to the scroll view.
#include "platform/hook.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_events.h"

namespace Tolvan::Platform::UI {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType : int { Unrestricted = 0, Clamped = 1 };

    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr; // this element's own rectangle when not set
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    bool inertia = true;
    float decelerationRate = 0.135f; // share of the speed left after one second
    float scrollSensitivity = 40;    // canvas units per wheel notch
    Hook<glm::vec2> onValueChanged;  // the normalised position after a move

    void Fields(FieldList& f) override {
        f("content", content)("viewport", viewport)("horizontal", horizontal)("vertical", vertical)(
            "movementType", movementType)("inertia", inertia)("decelerationRate", decelerationRate)(
            "scrollSensitivity", scrollSensitivity)("onValueChanged", onValueChanged);
    }

    bool IsDragging() const { return dragging_; }
    glm::vec2 Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = glm::vec2(0); }
    // 0 shows the bottom (left) end of the content, 1 the top (right) end.
    glm::vec2 NormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    void SetHorizontalNormalizedPosition(float v);

    void OnDisable() override;
    void LateUpdate() override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

private:
    RectTransform* Viewport() const;
    // Bottom-up screen rectangles of the viewport and of the content (grown to the viewport's size).
    bool Bounds(UIRect& view, UIRect& content) const;
    // How far (bottom-up screen pixels) the content must move to sit within the viewport.
    glm::vec2 OffsetToFit() const;
    glm::vec2 ScreenToParentUnits(glm::vec2 upPixels) const;
    void SetContentPosition(glm::vec2 p);
    void Clamp();

    bool dragging_ = false;
    glm::vec2 pointerStart_{0};
    glm::vec2 contentStart_{0};
    glm::vec2 velocity_{0}; // content parent units per second
    glm::vec2 previous_{0};
};

} // namespace Tolvan::Platform::UI
