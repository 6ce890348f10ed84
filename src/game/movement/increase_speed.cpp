#include "game/movement/increase_speed.h"

#include "game/movement/kart_controller.h"
#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::Movement {

using namespace Platform;

void IncreaseSpeed::Start() {
    _kartController = gameObject().GetComponent<KartController>();
    if (!_kartController) {
        Log::Warningf("IncreaseSpeed on '{}' found no KartController beside it", gameObject().Name());
        return;
    }
    // The ramp's value at its start, so that no frame rides at the controller's own default.
    _kartController->maxSpeed = minSpeed;
    _tweener = Tweens::Float(*this, minSpeed, maxSpeed, speedIncreaseDuration, [this](float v) {
        if (_kartController) _kartController->maxSpeed = v;
    });
}

void IncreaseSpeed::Pause() { _tweener.Pause(); }

void IncreaseSpeed::Resume() { _tweener.Play(); }

} // namespace Tolvan::Movement
