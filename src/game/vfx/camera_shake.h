#pragma once
// Shakes the follow camera through its noise stage, and buzzes the device: a short shake for
// scrapes and crashes (scaled by the contact's strength), a longer one for explosions.
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/camera/virtual_camera.h"

namespace Tolvan::Vfx {

class CameraShake : public Platform::Component {
public:
    static constexpr float SHAKE_FREQUENCY_GAIN = 2.0f;
    static constexpr float CRASH_FALL_TIME = 0.4f;
    static constexpr float EXPLOSION_FALL_TIME = 0.6f;
    static constexpr int CRASH_VIBRATION_MS = 50;
    static constexpr int EXPLOSION_VIBRATION_MS = 100;

    Platform::VirtualCamera* virtualCamera = nullptr;
    float fadeInTime = 0.1f; // seconds for a shake to rise to its full amplitude

    void Fields(Platform::FieldList& f) override { f("virtualCamera", virtualCamera)("fadeInTime", fadeInTime); }
    void Awake() override;

    // A scrape or crash: the strength signal of the damage component.
    void ShakeCamera(float velocityX);
    // An explosion of the given intensity.
    void ExplodeCamera(float intensity);

    // The amplitude a strength signal shakes with.
    static float CrashIntensity(float velocityX) { return (velocityX - 5.0f) / 15.0f + 2.5f; }

private:
    Platform::Routine Shake(float intensity, float fallTime);
};

} // namespace Tolvan::Vfx
