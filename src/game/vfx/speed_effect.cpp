/*
 * Runs a boost's look as a field-of-view tween and two particle systems, skipping whichever of the
 * three is not assigned.
 */
#include "game/vfx/speed_effect.h"

#include "platform/camera/virtual_camera.h"
#include "platform/particles/particle_system.h"
#include "platform/tween/tween.h"

namespace Tolvan::Vfx {

using namespace Platform;

void SpeedEffect::PlaySpeedEffect() {
    if (virtualCamera)
        Tweens::Field(*virtualCamera, virtualCamera->lens.fieldOfView, BOOST_FIELD_OF_VIEW, FIELD_OF_VIEW_TIME)
            .From(NORMAL_FIELD_OF_VIEW);
    if (speedEffect) speedEffect->Play();
    if (nitroEffect) nitroEffect->Play();
}

void SpeedEffect::StopSpeedEffect() {
    // The narrowing starts from the full boost view, not from the present one, so it expects the
    // widening to have finished.
    if (virtualCamera)
        Tweens::Field(*virtualCamera, virtualCamera->lens.fieldOfView, NORMAL_FIELD_OF_VIEW, FIELD_OF_VIEW_TIME)
            .From(BOOST_FIELD_OF_VIEW);
    if (speedEffect) speedEffect->Stop();
    if (nitroEffect) nitroEffect->Stop();
}

} // namespace Tolvan::Vfx
