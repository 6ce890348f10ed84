/*
 * Drives the button's look and its click from pointer events. The enter, exit, down and up
 * handlers and the enable and disable calls go through ChangeState, which records the state and
 * starts short tweens for scale, tint and content opacity. Two flags shape the look beside the
 * state: _isDisabled also blocks presses, while _shownUnavailable changes the appearance alone.
 * The tweens ignore the time scale, so the button still animates while the game is paused at scale
 * 0.
 */
#include "game/ui/custom_button.h"

#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"

namespace Tolvan::Menus {

using namespace Platform;

void CustomButton::Awake() {
    _rectTransform = gameObject().GetComponent<UI::RectTransform>();
    _imageBack = gameObject().GetComponent<UI::Image>();
    const auto& children = transform().Children();
    if (!children.empty()) _imageFront = children.front()->gameObject().GetComponent<UI::Image>();
    _normalScale = transform().LocalScale();
    // An authored group keeps its opacity as the full one (a group the button made itself stays).
    if (!_group && (_group = gameObject().GetComponent<UI::CanvasGroup>())) _groupAlpha = _group->alpha;
}

void CustomButton::OnEnable() {
    if (_isDisabled)
        ChangeState(State::Disabled);
    else if (_shownUnavailable)
        ChangeState(State::Normal);
}

void CustomButton::DisableButton() {
    _isDisabled = true;
    ChangeState(State::Disabled);
}

void CustomButton::EnableButton() {
    _isDisabled = false;
    ChangeState(State::Normal);
}

void CustomButton::ScaleTo(float factor) {
    _scaleTween.Kill();
    // The target comes from the resting scale taken in Awake, not from the current one, so
    // repeated changes do not compound: with a resting scale of 2, pressed is 1.7.
    _scaleTween = Tweens::Scale(transform(), _normalScale * factor, 0.1f).SetEase(Ease::InOutQuad).SetIgnoreTimeScale();
}

void CustomButton::FadeTo(glm::vec4 color) {
    auto fade = [color](Tween& tween, UI::Image* image) {
        tween.Kill();
        if (!image) return;
        tween = Tweens::To(*image, [image] { return image->color; }, [image](glm::vec4 c) { image->color = c; }, color, 0.1f)
                    .SetIgnoreTimeScale();
    };
    fade(_backTween, _imageBack);
    fade(_frontTween, _imageFront);
}

void CustomButton::FadeContentTo(float alpha) {
    _groupTween.Kill();
    if (!_group) {
        if (alpha >= 1) return; // nothing to bring back
        _group = gameObject().AddComponent<UI::CanvasGroup>();
        _groupAlpha = 1;
    }
    UI::CanvasGroup* g = _group;
    // The fade is relative to the authored opacity: 0.8 with a disabledAlpha of 0.45 goes to 0.36,
    // and an alpha of 1 brings back 0.8.
    const float to = _groupAlpha * alpha;
    _groupTween = Tweens::To(*g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, 0.1f).SetIgnoreTimeScale();
}

float CustomButton::ContentAlpha() const { return _group ? _group->alpha : 1.0f; }

void CustomButton::RestingLook(const glm::vec4& color) {
    if (_shownUnavailable) {
        FadeTo(disabledColor);
        FadeContentTo(disabledAlpha);
    } else {
        FadeTo(color);
        FadeContentTo(1);
    }
}

void CustomButton::ShowUnavailable(bool unavailable) {
    if (_shownUnavailable == unavailable) return;
    _shownUnavailable = unavailable;
    // Pressed is turned into Normal because the Pressed branch of ChangeState does not apply
    // RestingLook, so the new look would not appear. A disabled button only stores the flag, which
    // takes effect when EnableButton runs.
    if (!_isDisabled) ChangeState(_state == State::Pressed ? State::Normal : _state);
}

void CustomButton::ChangeState(State state) {
    _state = state;
    switch (state) {
    case State::Normal:
        ScaleTo(1);
        RestingLook(normalColor);
        break;
    case State::Hover:
        ScaleTo(0.95f);
        RestingLook(hoverColor);
        break;
    case State::Pressed: ScaleTo(SCALE_DOWN); break;
    case State::Disabled:
        FadeTo(disabledColor);
        FadeContentTo(disabledAlpha);
        break;
    }
}

bool CustomButton::Pressable() const { return !_isDisabled && UI::CanvasGroup::Of(gameObject()).interactable; }

void CustomButton::OnPointerEnter(UI::PointerEventData&) {
    if (!_isDisabled) ChangeState(State::Hover);
}

void CustomButton::OnPointerExit(UI::PointerEventData&) {
    if (!_isDisabled) ChangeState(State::Normal);
}

void CustomButton::OnPointerDown(UI::PointerEventData&) {
    if (Pressable()) ChangeState(State::Pressed);
}

void CustomButton::OnPointerUp(UI::PointerEventData& e) {
    if (!Pressable()) return;
    // The state returns to Normal before the click is raised, so a listener that disables the
    // button has the last word.
    ChangeState(State::Normal);
    const bool inside = _rectTransform && _rectTransform->ContainsScreenPoint(e.position);
    // A second finger, a release outside or a drag cancels the click. The drag test counts on this
    // event arriving before OnEndDrag clears _isDragging.
    if (UI::EventSystem::TouchCount(GetWorld()) <= 1 && inside && !_isDragging) onClick.Invoke();
}

void CustomButton::OnBeginDrag(UI::PointerEventData& e) {
    // Drags are forwarded without asking whether the button is disabled, so the list can be
    // scrolled from a disabled button too.
    if (scrollRect) scrollRect->OnBeginDrag(e);
    _isDragging = true;
}

void CustomButton::OnDrag(UI::PointerEventData& e) {
    if (scrollRect) scrollRect->OnDrag(e);
    _isDragging = true;
}

void CustomButton::OnEndDrag(UI::PointerEventData& e) {
    if (scrollRect) scrollRect->OnEndDrag(e);
    _isDragging = false;
}

} // namespace Tolvan::Menus
