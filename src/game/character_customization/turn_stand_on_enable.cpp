/*
 * Starts an eased turn of the stand to `yaw` whenever the component is enabled.
 */
#include "game/character_customization/turn_stand_on_enable.h"

#include "platform/game_object.h"
#include "platform/tween/tween.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void TurnStandOnEnable::OnEnable() {
    if (!stand) return;
    // Otherwise an unfinished turn would compete for the rotation.
    Tweens::Kill(stand->gameObject());
    Tweens::LocalRotate(*stand, {0, yaw, 0}, turnTime).SetEase(Ease::InOutSine);
}

} // namespace Tolvan::CharacterCustomization
