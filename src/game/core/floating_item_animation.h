#pragma once
// Bobs its object up and down around where it started and turns it slowly about its own up axis
// (pickups and prizes floating over the road).
#include <glm/glm.hpp>

#include "platform/component.h"

namespace Tolvan {

class FloatingItemAnimation : public Platform::Component {
public:
    float amplitude = 0.5f;    // units above and below the start height
    float frequency = 1.0f;    // half cycles per second
    float rotationSpeed = 1.0f; // degrees per second

    void Fields(Platform::FieldList& f) override {
        f("amplitude", amplitude)("frequency", frequency)("rotationSpeed", rotationSpeed);
    }
    void Start() override;
    void Update() override;

private:
    glm::vec3 _originalPosLocal{0};
    glm::vec3 _tempPos{0};
};

} // namespace Tolvan
