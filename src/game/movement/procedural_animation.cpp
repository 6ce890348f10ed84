/*
 * Each frame turns the constraint a fraction of the way towards its target roll, so the lean
 * trails the bike smoothly.
 */
#include "game/movement/procedural_animation.h"

#include <algorithm>
#include <cmath>

#include "game/movement/kart_controller.h"
#include "platform/game_object.h"
#include "platform/time.h"

namespace Tolvan::Movement {

using namespace Platform;

void ProceduralAnimation::Update() {
    if (!constraint) return;
    const float current = constraint->LocalEulerAngles().z;
    const float target = kartController && kartController->Enabled()
                             ? -2.0f * kartController->transform().LocalEulerAngles().z
                             : 0.0f;
    float delta = target - current;
    // With a bike roll of 350 the target is -700; from a current 10, delta goes from -710 to 10,
    // ending at 20.
    delta -= std::floor(delta / 360.0f) * 360.0f; // into 0..360
    if (delta > 180.0f) delta -= 360.0f;
    // The clamp prevents overshoot: frames of 0.1 s or longer land on the target.
    const float next = current + delta * std::clamp(10.0f * Clock().DeltaTime(), 0.0f, 1.0f);
    constraint->SetLocalEulerAngles({0, 0, next});
}

} // namespace Tolvan::Movement
