/*
 * Pairs a device buzz with a ramp of the camera's noise amplitude, up over fadeInTime and then
 * down to zero over the caller's fall time.
 */
#include "game/vfx/camera_shake.h"

#include "platform/camera/virtual_camera.h"
#include "platform/input/vibration.h"
#include "platform/tween/tween.h"

namespace Tolvan::Vfx {

using namespace Platform;

void CameraShake::Awake() {
    Vibration::Init();
}

void CameraShake::ShakeCamera(float velocityX) {
    Vibration::Vibrate(CRASH_VIBRATION_MS);
    // A velocityX of 20 gives an amplitude of (20 - 5) / 15 + 2.5 = 3.5.
    StartRoutine(Shake(CrashIntensity(velocityX), CRASH_FALL_TIME));
}

void CameraShake::ExplodeCamera(float intensity) {
    Vibration::Vibrate(EXPLOSION_VIBRATION_MS);
    StartRoutine(Shake(intensity, EXPLOSION_FALL_TIME));
}

Routine CameraShake::Shake(float intensity, float fallTime) {
    VirtualCamera* cam = virtualCamera;
    if (!cam) co_return;
    const auto camLife = cam->LifeToken();
    cam->noise.frequencyGain = SHAKE_FREQUENCY_GAIN;
    Tweens::Field(*cam, cam->noise.amplitudeGain, intensity, fadeInTime).From(0.0f);
    co_await WaitSeconds{fadeInTime};
    // The camera may be destroyed during the wait, which the raw pointer alone would not show.
    if (!Alive(camLife)) co_return;
    Tweens::Field(*cam, cam->noise.amplitudeGain, 0.0f, fallTime).From(intensity);
}

} // namespace Tolvan::Vfx
