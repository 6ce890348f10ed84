/*
 * Lets a player with a non-zero high score straight through and shows the age question to others.
 * SetAge updates the label and the record, and Pass raises the same hook as the shortcut.
 */
#include "game/advertisement/age_gate_check.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/tween/tween.h"

namespace Tolvan::Monetization {

using namespace Platform;

void AgeGateCheck::Check() {
    if (playerDataSO && playerDataSO->playerData.highScore != 0) {
        onAgeGatePassed.Invoke(); // a returning player: the stored age stands
        return;
    }
    if (ageGateCanvasGroup) {
        UI::CanvasGroup* g = ageGateCanvasGroup;
        g->gameObject().SetActive(true);
        g->alpha = 0;
        Tweens::To(*g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 1.0f, 0.25f);
    }
    if (ageGateRect) {
        // Starts from nothing; OutBack grows slightly past full size and then settles at 1.
        ageGateRect->transform().SetLocalScale(glm::vec3(0));
        Tweens::Scale(ageGateRect->transform(), 1.0f, 0.25f).SetEase(Ease::OutBack);
    }
}

void AgeGateCheck::SetAge(float age) {
    // The fraction is dropped: 13.9 is stored as 13, which Advertisement still counts as a child.
    const int whole = static_cast<int>(std::trunc(age));
    if (ageGateText) ageGateText->text = std::to_string(whole);
    if (playerDataSO) playerDataSO->playerData.age = whole;
}

void AgeGateCheck::Pass() { onAgeGatePassed.Invoke(); }

} // namespace Tolvan::Monetization
