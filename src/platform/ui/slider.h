#pragma once
// A value between a minimum and a maximum, set by pressing or dragging along the slider; the fill
// rectangle grows with it and the handle follows. Setting the value raises `onValueChanged` when it
// changes, exactly as a drag would.
#include "platform/hook.h"
#include "platform/ui/selectable.h"

namespace Tolvan::Platform::UI {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    RectTransform* fillRect = nullptr;   // anchored from the start to the value
    RectTransform* handleRect = nullptr; // anchored at the value; its parent is the area pressed
    Direction direction = Direction::LeftToRight;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Hook<float> onValueChanged;

    void Fields(FieldList& f) override {
        Selectable::Fields(f);
        f("fillRect", fillRect)("handleRect", handleRect)("direction", direction)("minValue", minValue)(
            "maxValue", maxValue)("wholeNumbers", wholeNumbers)("value", value_)("onValueChanged", onValueChanged);
    }

    float Value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float n);

    void Start() override;
    void Update() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void SetFromPointer(glm::vec2 screen);
    float value_ = 0;
};

} // namespace Tolvan::Platform::UI
