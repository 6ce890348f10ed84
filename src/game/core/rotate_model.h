#pragma once
// Spins a displayed model about its vertical axis while the player drags a finger that went down
// near it ("Drift" press and release, "Drift Direction" for where, "Rotate" for the drag).
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan::Platform {
class InputAction;
}

namespace Tolvan {

class RotateModel : public Platform::Component {
public:
    static constexpr float MAX_PRESS_DISTANCE = 500.0f; // pixels from the model's screen position
    static constexpr float ROTATE_FACTOR = -50.0f;      // degrees per pixel of drag per second

    Platform::GameObject* model = nullptr;

    void Fields(Platform::FieldList& f) override { f("model", model); }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    bool IsRotating() const { return _isRotating; }

private:
    void OnPress();
    void OnRelease();
    glm::vec2 ModelScreenPosition() const;

    Platform::InputAction* _rotate = nullptr;
    Platform::InputAction* _drift = nullptr;
    Platform::InputAction* _driftDirection = nullptr;
    glm::vec2 _modelScreenPos{0};
    glm::vec2 _inputPos{0};
    bool _isRotating = false;
    uint64_t _pressListener = 0, _releaseListener = 0;
};

} // namespace Tolvan
