#pragma once
// The game's pressable control: shrinks a little under the finger, tints its images, and raises
// `onClick` only when the finger is lifted inside it without having dragged. A button inside a
// scrolling list passes its drags on to the list, so a drag that starts on it still scrolls.
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/ui_events.h"

namespace Tolvan::Menus {

class CustomButton : public Platform::Component,
                     public Platform::UI::IPointerEnterHandler,
                     public Platform::UI::IPointerExitHandler,
                     public Platform::UI::IPointerDownHandler,
                     public Platform::UI::IPointerUpHandler,
                     public Platform::UI::IBeginDragHandler,
                     public Platform::UI::IDragHandler,
                     public Platform::UI::IEndDragHandler {
public:
    enum class State : int { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };
    static constexpr float SCALE_DOWN = 0.85f;

    glm::vec4 normalColor{1, 1, 1, 1};
    glm::vec4 hoverColor{0.7f, 0.7f, 0.7f, 1};
    // The disabled look: the images take `disabledColor` (a dull grey) and everything on the button,
    // its label and icons too, fades to `disabledAlpha` of its opacity, so that a control that cannot
    // be used never looks like one that can.
    glm::vec4 disabledColor{0.4f, 0.4f, 0.42f, 1};
    float disabledAlpha = 0.45f;
    Platform::UI::ScrollRect* scrollRect = nullptr; // the list this button sits in, if any
    Platform::Hook<> onClick;
    void Fields(Platform::FieldList& f) override {
        f("normalColor", normalColor)("hoverColor", hoverColor)("disabledColor", disabledColor)("disabledAlpha",
                                                                                              disabledAlpha)(
            "scrollRect", scrollRect)("onClick", onClick);
    }

    void DisableButton();
    void EnableButton();
    void ChangeState(State state);
    State CurrentState() const { return _state; }
    bool IsDisabled() const { return _isDisabled; }
    // The disabled look on a button that still takes presses: a purchase the player cannot pay for,
    // whose press tells why.
    void ShowUnavailable(bool unavailable);
    bool ShownUnavailable() const { return _shownUnavailable; }
    // The opacity the button's own group gives it and all it holds (1 unless it looks disabled).
    float ContentAlpha() const;

    void Awake() override;
    void OnEnable() override;
    void OnPointerEnter(Platform::UI::PointerEventData& e) override;
    void OnPointerExit(Platform::UI::PointerEventData& e) override;
    void OnPointerDown(Platform::UI::PointerEventData& e) override;
    void OnPointerUp(Platform::UI::PointerEventData& e) override;
    void OnBeginDrag(Platform::UI::PointerEventData& e) override;
    void OnDrag(Platform::UI::PointerEventData& e) override;
    void OnEndDrag(Platform::UI::PointerEventData& e) override;

private:
    // Presses count only where the panel above lets them (a fading screen is not interactable).
    bool Pressable() const;
    void ScaleTo(float factor);
    void FadeTo(glm::vec4 color);
    void FadeContentTo(float alpha);
    // The colour and content opacity of the resting look (normal, or disabled while shown unavailable).
    void RestingLook(const glm::vec4& color);
    Platform::UI::RectTransform* _rectTransform = nullptr;
    Platform::UI::Image* _imageBack = nullptr;
    Platform::UI::Image* _imageFront = nullptr;
    glm::vec3 _normalScale{1};
    bool _isDisabled = false;
    bool _isDragging = false;
    bool _shownUnavailable = false;
    State _state = State::Normal;
    Platform::UI::CanvasGroup* _group = nullptr; // made at the first disabled look, unless authored
    float _groupAlpha = 1;                       // its authored opacity
    Platform::Tween _scaleTween;
    Platform::Tween _backTween, _frontTween, _groupTween;
};

} // namespace Tolvan::Menus
