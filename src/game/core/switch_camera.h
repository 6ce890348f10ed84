#pragma once
// Hands the view over from one virtual camera to another by swapping their priorities, and tells
// its hook once the camera brain's blend has had time to finish.
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"

namespace Tolvan {

class SwitchCamera : public Platform::Component {
public:
    Platform::CameraBrain* brain = nullptr;
    Platform::VirtualCamera* vcam1 = nullptr;
    Platform::VirtualCamera* vcam2 = nullptr;
    Platform::Hook<> onCompleted;

    void Fields(Platform::FieldList& f) override {
        f("brain", brain)("vcam1", vcam1)("vcam2", vcam2)("onCompleted", onCompleted);
    }
    void Switch();

private:
    Platform::Routine WaitForBlend(float seconds);
};

} // namespace Tolvan
