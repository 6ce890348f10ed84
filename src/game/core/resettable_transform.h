#pragma once
// The moving part of an obstacle that is used again and again: it records its local placement when
// it is created and goes back to it whenever it is disabled, so that every use starts from the
// template's pose.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/component.h"

namespace Tolvan::Obstacle::MovingToPlayer {

class ResettableTransform : public Platform::Component {
public:
    glm::quat InitialLocalRotation() const { return _initialLocalRotation; }
    void SetInitialLocalRotation(const glm::quat& r) { _initialLocalRotation = r; }
    glm::vec3 InitialLocalPosition() const { return _initialLocalPosition; }

    void Awake() override;
    void OnDisable() override { ResetState(); }

    // Back to the recorded local position and rotation; overrides add their own resets.
    virtual void ResetState();

protected:
    Platform::GameObject* _gameObject = nullptr;

private:
    glm::vec3 _initialLocalPosition{0};
    glm::quat _initialLocalRotation{1, 0, 0, 0};
};

} // namespace Tolvan::Obstacle::MovingToPlayer
