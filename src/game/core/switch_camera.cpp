/*
 * Swaps the two cameras' priorities, then waits out the brain's default blend time before invoking
 * onCompleted; without a brain the wait is zero seconds.
 */
#include "game/core/switch_camera.h"

#include <utility>

#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"

namespace Tolvan {

using namespace Platform;

void SwitchCamera::Switch() {
    if (!vcam1 || !vcam2) return;
    std::swap(vcam1->priority, vcam2->priority);
    StartRoutine(WaitForBlend(brain ? brain->DefaultBlendTime() : 0.0f));
}

Routine SwitchCamera::WaitForBlend(float seconds) {
    co_await WaitSeconds{seconds};
    onCompleted.Invoke();
}

} // namespace Tolvan
