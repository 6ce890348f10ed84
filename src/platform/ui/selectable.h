#pragma once
// The base of the pressable controls (buttons, toggles, sliders, input fields): interactable flag,
// the Normal / Hover / Pressed / Disabled states following the pointer, and a colour tint of the
// target graphic for each state, cross-faded in unscaled time.
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_events.h"

namespace Tolvan::Platform::UI {

struct ColorBlock {
    glm::vec4 normalColor{1, 1, 1, 1};
    glm::vec4 hoverColor{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float fadeDuration = 0.1f; // seconds of unscaled time
    void Fields(FieldList& f) {
        f("normalColor", normalColor)("hoverColor", hoverColor)("pressedColor", pressedColor)("disabledColor",
                                                                                             disabledColor)(
            "fadeDuration", fadeDuration);
    }
};

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    enum class State : int { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };
    enum class Transition : int { None = 0, ColorTint = 1 };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Graphic* targetGraphic = nullptr; // tinted by state; the graphic on the same object when not set
    ColorBlock colors;

    void Fields(FieldList& f) override {
        f("interactable", interactable)("transition", transition)("targetGraphic", targetGraphic)("colors", colors);
    }

    // Interactable here and in every canvas group above, and active.
    bool IsInteractable() const;
    State CurrentState() const { return state_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

protected:
    Graphic* Target() const;
    // Re-evaluates the state and starts the tint fade when it changed; `instant` skips the fade.
    void EvaluateState(bool instant);
    bool pointerInside_ = false;
    bool pointerDown_ = false;

private:
    glm::vec4 ColorFor(State s) const;
    State state_ = State::Normal;
    glm::vec4 fadeFrom_{1}, fadeTo_{1};
    float fadeTime_ = 0, fadeLength_ = 0;
    bool fading_ = false;
};

} // namespace Tolvan::Platform::UI
