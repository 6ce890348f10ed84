/*
 * Maps the kart's speed linearly onto a pitch range and writes the result each frame to audio
 * sources on direct children.
 */
#include "game/audio/engine_pitch.h"

#include <algorithm>

#include "game/movement/kart_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/game_object.h"

namespace Tolvan::Audio {

using namespace Platform;

void EnginePitch::Fields(FieldList& f) {
    f("kartController", kartController)("idlePitch", idlePitch)("topPitch", topPitch)("lowSpeed", lowSpeed)("topSpeed", topSpeed);
}

float EnginePitch::Pitch() const {
    if (!kartController) return idlePitch;
    // The divisor is at least 1, so equal speeds cannot divide by zero. With the defaults, speed
    // 45 gives t = 0.5 and pitch 1.3.
    const float t =
        std::clamp((kartController->CurrentSpeed() - lowSpeed) / std::max(1.0f, topSpeed - lowSpeed), 0.0f, 1.0f);
    return idlePitch + (topPitch - idlePitch) * t;
}

void EnginePitch::LateUpdate() {
    // The engine's emitter is parented here while it plays (the cue follows this object).
    for (Transform* child : transform().Children())
        if (auto* source = child->gameObject().GetComponent<AudioSource>()) source->pitch = Pitch();
}

} // namespace Tolvan::Audio
