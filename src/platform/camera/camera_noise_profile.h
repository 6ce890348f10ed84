#pragma once
// A shake profile for a virtual camera's noise stage, authored as content (content type
// "CameraNoiseProfile"): how far and how fast the camera moves at gain 1. The gains stay with the
// camera, where the shake drives them.
#include <glm/glm.hpp>

#include "platform/asset.h"
#include "platform/camera/virtual_camera.h"

namespace Tolvan::Platform {

class CameraNoiseProfile : public Asset {
public:
    glm::vec3 positionAmplitude{0.06f, 0.06f, 0.03f}; // metres, in the camera's frame
    glm::vec3 rotationAmplitude{0.7f, 0.7f, 0.35f};   // degrees about the camera's x, y, z
    float frequency = 6.0f;                           // cycles per second

    void Fields(FieldList& f) override {
        f("positionAmplitude", positionAmplitude)("rotationAmplitude", rotationAmplitude)("frequency", frequency);
    }
    void ApplyTo(CameraNoise& noise) const {
        noise.positionAmplitude = positionAmplitude;
        noise.rotationAmplitude = rotationAmplitude;
        noise.frequency = frequency;
    }
};

} // namespace Tolvan::Platform
