/*
 * Moves content inside a viewport for drags, wheel notches, coasting and requested positions.
 * Edges are compared in bottom-up screen pixels, and ScreenToParentUnits turns the difference into
 * a change of the content's anchoredPosition. SetContentPosition applies each move, dropping
 * locked axes and raising onValueChanged. OnBeginDrag records the start that OnDrag measures from;
 * LateUpdate samples the speed during the drag and coasts on it afterwards.
 */
#include "platform/ui/scroll_rect.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/screen.h"
#include "platform/time.h"

namespace Tolvan::Platform::UI {

RectTransform* ScrollRect::Viewport() const {
    return viewport ? viewport : gameObject().GetComponent<RectTransform>();
}

bool ScrollRect::Bounds(UIRect& view, UIRect& c) const {
    RectTransform* vp = Viewport();
    if (!content || !vp) return false;
    auto up = [](const RectTransform::Placement& p) {
        return UIRect::FromCorners(p.map.Apply(p.rect.min), p.map.Apply(p.rect.max));
    };
    view = up(vp->ComputePlacement());
    c = up(content->ComputePlacement());
    // Content smaller than the viewport behaves as if it were as large, grown about its pivot.
    const glm::vec2 excess = view.Size() - c.Size();
    // With a view 100 high, content 60 high and a pivot of 1, the excess of 40 all goes below, so
    // the top edge stays put and the scroll range becomes zero.
    for (int a = 0; a < 2; ++a)
        if (excess[a] > 0) {
            c.min[a] -= excess[a] * content->pivot[a];
            c.max[a] += excess[a] * (1 - content->pivot[a]);
        }
    return true;
}

// With a view from 0 to 100 and content from -220 to 80, gapAtMax is 20, so the content must move
// up by 20. Gaps within 0.001 pixel are ignored as rounding error.
glm::vec2 ScrollRect::OffsetToFit() const {
    UIRect view, c;
    if (!Bounds(view, c)) return glm::vec2(0);
    glm::vec2 offset(0);
    const bool axis[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
        if (!axis[a]) continue;
        const float gapAtMin = view.min[a] - c.min[a]; // < 0: the content's near edge is inside the view
        const float gapAtMax = view.max[a] - c.max[a]; // > 0: the content's far edge is inside the view
        // The content is at least as large as the view, so at most one edge can show a gap.
        if (gapAtMax > 0.001f)
            offset[a] = gapAtMax;
        else if (gapAtMin < -0.001f)
            offset[a] = gapAtMin;
    }
    return offset;
}

glm::vec2 ScrollRect::ScreenToParentUnits(glm::vec2 d) const {
    glm::vec2 s(1);
    if (RectTransform* parent = content ? content->ParentRect() : nullptr) s = parent->ComputePlacement().map.scale;
    // At a parent scale of 2, 10 pixels become 5 units; a zero scale yields no movement instead of
    // a division by zero.
    return {s.x != 0 ? d.x / s.x : 0.0f, s.y != 0 ? d.y / s.y : 0.0f};
}

glm::vec2 ScrollRect::NormalizedPosition() const {
    UIRect view, c;
    if (!Bounds(view, c)) return glm::vec2(0);
    glm::vec2 n(0);
    for (int a = 0; a < 2; ++a) {
        const float range = c.Size()[a] - view.Size()[a];
        // Content 300 high in a view of 100 has a range of 200; with its bottom 50 below the
        // view's, the result is 0.25.
        n[a] = range > 0.001f ? (view.min[a] - c.min[a]) / range : 0.0f;
    }
    return n;
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    UIRect view, c;
    if (!Bounds(view, c)) return;
    const float range = c.Height() - view.Height();
    const float wantMin = view.min.y - std::clamp(v, 0.0f, 1.0f) * std::max(range, 0.0f);
    SetContentPosition(content->anchoredPosition + ScreenToParentUnits({0, wantMin - c.min.y}));
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) {
    UIRect view, c;
    if (!Bounds(view, c)) return;
    const float range = c.Width() - view.Width();
    const float wantMin = view.min.x - std::clamp(v, 0.0f, 1.0f) * std::max(range, 0.0f);
    SetContentPosition(content->anchoredPosition + ScreenToParentUnits({wantMin - c.min.x, 0}));
}

void ScrollRect::SetContentPosition(glm::vec2 p) {
    if (!content) return;
    if (!horizontal) p.x = content->anchoredPosition.x;
    if (!vertical) p.y = content->anchoredPosition.y;
    if (p == content->anchoredPosition) return;
    content->anchoredPosition = p;
    onValueChanged.Invoke(NormalizedPosition());
}

void ScrollRect::Clamp() {
    if (movementType != MovementType::Clamped || !content) return;
    const glm::vec2 off = OffsetToFit();
    if (off == glm::vec2(0)) return;
    SetContentPosition(content->anchoredPosition + ScreenToParentUnits(off));
    // Only an axis that had to be pushed back loses its speed; the other keeps coasting.
    for (int a = 0; a < 2; ++a)
        if (off[a] != 0) velocity_[a] = 0;
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = glm::vec2(0); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!content || !IsActiveAndEnabled()) return;
    dragging_ = true;
    pointerStart_ = e.pressPosition; // the content follows the finger from where it touched
    contentStart_ = content->anchoredPosition;
    velocity_ = glm::vec2(0);
    previous_ = contentStart_;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || !content) return;
    // Measured from the press, not summed per event: after a pull 30 pixels past an edge, the
    // pointer must come back 30 before clamped content moves again.
    const glm::vec2 moved = e.position - pointerStart_; // top-left pixels
    SetContentPosition(contentStart_ + ScreenToParentUnits({moved.x, -moved.y}));
    Clamp();
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!content) return;
    // A notch away from the user moves the content down, toward its top end.
    const glm::vec2 d(e.scrollDelta.x, -e.scrollDelta.y);
    SetContentPosition(content->anchoredPosition + d * scrollSensitivity);
    Clamp();
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    const float dt = Clock().UnscaledDeltaTime();
    if (dt <= 0) return;
    if (dragging_) {
        if (inertia) {
            const glm::vec2 v = (content->anchoredPosition - previous_) / dt;
            // At a dt of 0.02 the speed moves 20% of the way to this frame's sample, so holding
            // still before release lets it die down. The cap of 1 prevents overshoot on long
            // frames.
            velocity_ += (v - velocity_) * std::min(1.0f, dt * 10);
        }
    } else {
        Clamp();
        if (inertia && velocity_ != glm::vec2(0)) {
            // The power of dt makes the decay independent of frame rate: at 0.135, half a second
            // leaves about 37% of the speed.
            velocity_ *= std::pow(decelerationRate, dt);
            if (glm::length(velocity_) < 1) velocity_ = glm::vec2(0);
            SetContentPosition(content->anchoredPosition + velocity_ * dt);
            Clamp();
        } else {
            velocity_ = glm::vec2(0);
        }
    }
    previous_ = content->anchoredPosition;
}

} // namespace Tolvan::Platform::UI
