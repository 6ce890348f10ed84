/*
 * Scales the bubble between zero and ACTIVATED_SCALE and keeps it inactive while hidden. Each call
 * kills the running tween first, so the latest call decides how the bubble ends up.
 */
#include "game/vfx/shield_effect_trigger.h"

#include "platform/tween/tween.h"

namespace Tolvan::Vfx {

using namespace Platform;

void ShieldEffectTrigger::Start() {
    if (!shield) return;
    shield->transform().SetLocalScale(glm::vec3(0));
    shield->SetActive(false);
}

void ShieldEffectTrigger::ActivateShield() {
    if (!shield) return;
    // A shrink still under way would hide the bubble when it ends.
    Tweens::Kill(shield->transform().gameObject());
    shield->SetActive(true);
    Tweens::Scale(shield->transform(), ACTIVATED_SCALE, SCALE_TIME).SetEase(Ease::OutQuart);
}

void ShieldEffectTrigger::DeactivateShield() {
    if (!shield) return;
    GameObject* bubble = shield;
    Tweens::Kill(*bubble);
    // The bubble is switched off only once the shrink completes, since doing it now would hide the
    // animation.
    Tweens::Scale(bubble->transform(), 0.0f, SCALE_TIME).SetEase(Ease::OutQuart).OnComplete([bubble] {
        bubble->SetActive(false);
    });
}

} // namespace Tolvan::Vfx
