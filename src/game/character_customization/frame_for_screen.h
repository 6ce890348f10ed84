#pragma once
#include <glm/vec3.hpp>

#include "platform/camera/virtual_camera.h"
#include "platform/component.h"
#include "platform/transform.h"

namespace Tolvan::CharacterCustomization {

// Frames the rider for the screen's shape: sideways beside the lists, upright above them.
class FrameForScreen : public Platform::Component {
public:
    Platform::Transform* aim = nullptr;
    Platform::VirtualCamera* camera = nullptr;
    glm::vec3 sideAim{0}, uprightAim{0}; // where the camera aims in a landscape and a portrait window
    float sideFit = 1, uprightFit = 1;   // the lens's horizontal fit in each
    void Fields(Platform::FieldList& f) override {
        f("sideAim", sideAim)("uprightAim", uprightAim)("sideFit", sideFit)("uprightFit", uprightFit);
    }
    void Update() override;
};

} // namespace Tolvan::CharacterCustomization
