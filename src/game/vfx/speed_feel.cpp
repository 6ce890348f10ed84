/*
 * Turns the kart's speed into a share from 0 to 1 and, each late frame, sets the camera's view and
 * the line rate from it. BoostStarted suspends this; BoostEnded begins a wait in game time before
 * it resumes. Start reads the full rate that both paths later write back, so it has to run first.
 */
#include "game/vfx/speed_feel.h"

#include <algorithm>

#include "platform/time.h"

namespace Tolvan::Vfx {

using namespace Platform;

void SpeedFeel::Start() {
    if (speedLines) _fullRate = speedLines->rateOverTime;
}

float SpeedFeel::Share(float speed) const {
    if (highSpeed <= lowSpeed) return speed >= highSpeed ? 1.0f : 0.0f;
    // With the default 25 and 60, a speed of 42.5 gives 17.5 / 35 = 0.5, and the view then aims at
    // 60 + 12 * 0.5 = 66 degrees.
    return std::clamp((speed - lowSpeed) / (highSpeed - lowSpeed), 0.0f, 1.0f);
}

void SpeedFeel::BoostStarted() {
    // The boost's look: its full stream of lines and its own view.
    _boostLook = true;
    if (speedLines) speedLines->rateOverTime = _fullRate;
}

void SpeedFeel::BoostEnded() {
    _boostLook = false;
    _sinceBoost = 0;
}

void SpeedFeel::LateUpdate() {
    if (!kart || _boostLook) return;
    if (_sinceBoost < AFTER_BOOST_TIME) {
        _sinceBoost += Clock().DeltaTime();
        return;
    }
    const float share = kart->Enabled() ? Share(kart->CurrentSpeed()) : 0.0f;
    if (virtualCamera) {
        float& fov = virtualCamera->lens.fieldOfView;
        const float target = BASE_FIELD_OF_VIEW + fieldOfViewGain * share;
        const float step = VIEW_RATE * Clock().DeltaTime();
        fov = std::clamp(target, fov - step, fov + step);
    }
    if (speedLines) {
        speedLines->rateOverTime = _fullRate * share;
        const bool stream = share >= LINES_FROM;
        if (stream && !speedLines->IsPlaying()) speedLines->Play();
        else if (!stream && speedLines->IsPlaying()) speedLines->Stop();
    }
}

} // namespace Tolvan::Vfx
