/*
 * Keeps a value within its bounds and maps it to and from a 0..1 fraction along one axis. A press
 * or drag becomes a fraction in SetFromPointer, then a value in Set, which moves the fill and
 * handle anchors before raising the hook. Listeners therefore see a slider that already shows the
 * new value.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"

namespace Tolvan::Platform::UI {

namespace {
int Axis(Slider::Direction d) { return d == Slider::Direction::LeftToRight || d == Slider::Direction::RightToLeft ? 0 : 1; }
bool Reversed(Slider::Direction d) { return d == Slider::Direction::RightToLeft || d == Slider::Direction::TopToBottom; }
} // namespace

float Slider::NormalizedValue() const {
    // Equal bounds would divide by zero below.
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * n); }

void Slider::Set(float v, bool notify) {
    // The bounds may be given in either order. With minValue 10 and maxValue 0, a value of 8 is
    // still a fraction of 0.2.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through the clamp, and since it differs from itself it would count as a
    // change on every call.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    const bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::UpdateVisuals() {
    const int a = Axis(direction);
    const float n = NormalizedValue();
    if (fillRect) {
        // Only the slider's own axis is written. At a fraction of 0.25, RightToLeft fills from
        // 0.75 to 1 and puts the handle at 0.75.
        fillRect->anchorMin[a] = Reversed(direction) ? 1 - n : 0;
        fillRect->anchorMax[a] = Reversed(direction) ? 1 : n;
    }
    if (handleRect) handleRect->anchorMin[a] = handleRect->anchorMax[a] = Reversed(direction) ? 1 - n : n;
}

void Slider::Start() { UpdateVisuals(); }

void Slider::Update() {
    Selectable::Update();
    // The bounds, direction and rectangles are public fields, so changes made without Set are
    // picked up here.
    UpdateVisuals();
}

void Slider::SetFromPointer(glm::vec2 screen) {
    RectTransform* area = nullptr;
    if (handleRect) area = handleRect->ParentRect();
    if (!area && fillRect) area = fillRect->ParentRect();
    if (!area) area = gameObject().GetComponent<RectTransform>();
    if (!area) return;
    const int a = Axis(direction);
    const UIRect r = area->Rect();
    const float len = r.Size()[a];
    if (len <= 0) return;
    // With r.min at -100 and a length of 200, a local position of 50 gives 0.75, or 0.25 when
    // reversed.
    float t = std::clamp((area->ScreenToLocal(screen)[a] - r.min[a]) / len, 0.0f, 1.0f);
    if (Reversed(direction)) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

} // namespace Tolvan::Platform::UI
