#pragma once
// A virtual camera: a candidate placement of the one real camera. The camera brain picks the live
// camera by priority and blends between them; each virtual camera follows and looks at targets.
#include <glm/glm.hpp>

#include "platform/component.h"

namespace Tolvan::Platform {

struct CameraLens {
    float fieldOfView = 60.0f; // vertical, degrees
    float dutch = 0.0f;        // roll about the view axis, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    void Fields(FieldList& f) { f("fieldOfView", fieldOfView)("dutch", dutch)("nearClip", nearClip)("farClip", farClip); }
};

struct CameraNoise {
    float amplitudeGain = 0.0f;
    float frequencyGain = 0.0f;
    void Fields(FieldList& f) { f("amplitudeGain", amplitudeGain)("frequencyGain", frequencyGain); }
};

class VirtualCamera : public Component {
public:
    int priority = 10;
    Transform* follow = nullptr;
    Transform* lookAt = nullptr;
    glm::vec3 followOffset{0, 3, -6}; // in the follow target's frame
    glm::vec3 damping{1, 1, 1};       // seconds to close most of the gap, per axis; 0 = rigid
    CameraLens lens;
    CameraNoise noise;

    void Fields(FieldList& f) override {
        f("priority", priority)("follow", follow)("lookAt", lookAt)("followOffset", followOffset)("damping", damping)(
            "lens", lens)("noise", noise);
    }

    // Tells the camera that its target jumped by `delta` (floating origin), so it moves along
    // instead of damping across the jump.
    void OnTargetObjectWarped(Transform* target, const glm::vec3& delta);

    // Placement computed by the brain each frame (world space).
    glm::vec3 statePosition{0};
    glm::quat stateRotation{1, 0, 0, 0};
    bool hasState = false;
};

} // namespace Tolvan::Platform
