/*
 * Plays one caption through pop, hold and fade: a delayed call on the component starts the fade,
 * whose end switches the group's object off.
 */
#include "game/ui/in_game/reward_popup.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/tween/tween.h"

namespace Tolvan::Menus::InGame {

using namespace Platform;

void RewardPopup::Show(double points) {
    if (!group || !label) return;
    GameObject& shown = group->gameObject();
    // A delayed call or fade left from an earlier Show would hide the new caption too soon.
    Tweens::Kill(*this);
    Tweens::Kill(shown);
    label->text = points > 0 ? caption + " +" + std::to_string(std::lround(points)) : caption;
    shown.SetActive(true);
    group->alpha = 1;
    shown.transform().SetLocalScale(glm::vec3(1.4f));
    Tweens::Scale(shown.transform(), 1.0f, POP_TIME).SetEase(Ease::OutBack);
    // The fade begins 0.65 s after Show (0.15 + 0.5).
    Tweens::DelayedCall(this, POP_TIME + HOLD_TIME, [this] {
        if (!group) return;
        Tweens::Field(*this, group->alpha, 0.0f, FADE_TIME).OnComplete([this] {
            if (group) group->gameObject().SetActive(false);
        });
    });
}

} // namespace Tolvan::Menus::InGame
