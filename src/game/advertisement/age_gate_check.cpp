/*
 * Decides whether the player must choose an age and holds the choice until it is confirmed. Check
 * either passes at once or opens the gate with nothing chosen, SetAge sets or clears the choice,
 * and Pass writes it to the record before raising `onAgeGatePassed`.
 */
#include "game/advertisement/age_gate_check.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan::Monetization {

using namespace Platform;

void AgeGateCheck::Check() {
    if (playerDataSO && playerDataSO->playerData.highScore != 0) {
        onAgeGatePassed.Invoke(); // a returning player: the stored age stands
        return;
    }
    // No age yet: the player chooses one before the gate lets them on.
    _ageChosen = false;
    if (ageGateText) {
        // Taken only the first time: on a later Check the text may show a chosen age, which would
        // then become the placeholder.
        if (!_placeholderKept) _placeholder = ageGateText->text;
        _placeholderKept = true;
        ageGateText->text = _placeholder;
    }
    SetConfirmable(false);
    if (ageGateCanvasGroup) {
        UI::CanvasGroup* g = ageGateCanvasGroup;
        g->gameObject().SetActive(true);
        g->alpha = 0;
        Tweens::To(*g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 1.0f, 0.25f);
    }
    if (ageGateRect) {
        ageGateRect->transform().SetLocalScale(glm::vec3(0));
        Tweens::Scale(ageGateRect->transform(), 1.0f, 0.25f).SetEase(Ease::OutBack);
    }
}

void AgeGateCheck::SetAge(float age) {
    // NaN and infinity become 0, and clamping first keeps the cast within int: 17.9 gives 17, 0.6
    // gives 0 (no age), 5000 gives 1000.
    const int whole = std::isfinite(age) ? static_cast<int>(std::trunc(std::clamp(age, -1.0f, 1000.0f))) : 0;
    _ageChosen = whole >= 1;
    SetConfirmable(_ageChosen);
    if (!_ageChosen) {
        if (ageGateText && _placeholderKept) ageGateText->text = _placeholder;
        return;
    }
    _chosenAge = whole;
    if (ageGateText) ageGateText->text = std::to_string(whole);
}

bool AgeGateCheck::GateOpen() const { return ageGateCanvasGroup && ageGateCanvasGroup->gameObject().ActiveInHierarchy(); }

void AgeGateCheck::SetConfirmable(bool on) {
    if (!confirmButton) return;
    if (on)
        confirmButton->EnableButton();
    else
        confirmButton->DisableButton();
}

void AgeGateCheck::Pass() {
    // A gate that is not open lets Pass through without a choice; the record then keeps its age.
    if (GateOpen() && !_ageChosen) {
        Log::Info("Age gate: no age chosen yet");
        return;
    }
    // The record takes the age only once it is confirmed.
    if (_ageChosen && playerDataSO) playerDataSO->playerData.age = _chosenAge;
    onAgeGatePassed.Invoke();
}

} // namespace Tolvan::Monetization
