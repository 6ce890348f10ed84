/*
 * Derives a control's look from its flags and the pointer, and fades the target graphic's tint to
 * match. Pointer handlers only record inside and down, then call EvaluateState, which picks the
 * state and sets up the fade that Update advances.
 */
#include "platform/ui/selectable.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"

namespace Tolvan::Platform::UI {

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::Of(gameObject()).interactable;
}

Graphic* Selectable::Target() const { return targetGraphic ? targetGraphic : gameObject().GetComponent<Graphic>(); }

glm::vec4 Selectable::ColorFor(State s) const {
    switch (s) {
    case State::Hover: return colors.hoverColor;
    case State::Pressed: return colors.pressedColor;
    case State::Disabled: return colors.disabledColor;
    default: return colors.normalColor;
    }
}

void Selectable::EvaluateState(bool instant) {
    State s = State::Normal;
    // Disabled wins over the pointer. A press held while the pointer is outside shows Normal, and
    // Pressed returns if the pointer comes back.
    if (!IsInteractable())
        s = State::Disabled;
    else if (pointerDown_ && pointerInside_)
        s = State::Pressed;
    else if (pointerInside_)
        s = State::Hover;
    // An instant call goes on even when the state is unchanged, so OnEnable reapplies the tint.
    if (s == state_ && !instant) return;
    state_ = s;
    if (transition != Transition::ColorTint) return;
    Graphic* g = Target();
    if (!g) return;
    fadeTo_ = ColorFor(s);
    if (instant || colors.fadeDuration <= 0) {
        g->SetTint(fadeTo_);
        fading_ = false;
        return;
    }
    // Starting from the tint on screen lets a new fade take over a half-finished one without a
    // jump.
    fadeFrom_ = g->Tint();
    fadeTime_ = 0;
    fadeLength_ = colors.fadeDuration;
    fading_ = true;
}

void Selectable::OnEnable() { EvaluateState(true); }

void Selectable::OnDisable() {
    pointerInside_ = pointerDown_ = false;
    fading_ = false;
}

void Selectable::Update() {
    EvaluateState(false); // interactable flags and canvas groups may change at any time
    if (!fading_) return;
    Graphic* g = Target();
    if (!g) {
        fading_ = false;
        return;
    }
    fadeTime_ += Clock().UnscaledDeltaTime();
    // fadeLength_ is above zero here, since EvaluateState applies shorter fades at once. With a
    // length of 0.1, 0.05 seconds gives the halfway colour.
    const float t = std::clamp(fadeTime_ / fadeLength_, 0.0f, 1.0f);
    g->SetTint(t >= 1 ? fadeTo_ : fadeFrom_ + (fadeTo_ - fadeFrom_) * t);
    if (t >= 1) fading_ = false;
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    EvaluateState(false);
}
void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    EvaluateState(false);
}
void Selectable::OnPointerDown(PointerEventData&) {
    pointerDown_ = true;
    EvaluateState(false);
}
void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
    EvaluateState(false);
}

} // namespace Tolvan::Platform::UI
