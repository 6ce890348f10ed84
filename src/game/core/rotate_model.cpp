#include "game/core/rotate_model.h"

#include "platform/camera/camera_brain.h"
#include "platform/input/input_actions.h"
#include "platform/screen.h"
#include "platform/time.h"

namespace Tolvan {

using namespace Platform;

void RotateModel::Awake() {
    InputActions& actions = GetSubsystem<InputActions>();
    _rotate = actions.Find("Rotate");
    _drift = actions.Find("Drift");
    _driftDirection = actions.Find("Drift Direction");
}

// Where the model is on screen now: the camera, the window's size and its shape may all have
// changed since the model was set up.
glm::vec2 RotateModel::ModelScreenPosition() const {
    // Screen points of the camera count from the bottom; pointer positions from the top.
    if (CameraBrain* brain = CameraBrain::Active(GetWorld()); brain && model) {
        const glm::vec3 p = brain->WorldToScreenPoint(model->transform().Position(), Screen::Width(), Screen::Height());
        return {p.x, static_cast<float>(Screen::Height()) - p.y};
    }
    return {Screen::Width() * 0.5f, Screen::Height() * 0.5f};
}

void RotateModel::OnEnable() {
    if (!_drift) return;
    _pressListener = _drift->onPress.AddListener([this] { OnPress(); });
    _releaseListener = _drift->onRelease.AddListener([this] { OnRelease(); });
}

void RotateModel::OnDisable() {
    if (!_drift) return;
    _drift->onPress.RemoveListener(_pressListener);
    _drift->onRelease.RemoveListener(_releaseListener);
    // A release that comes while disabled is not heard, so the drag has to end here.
    _isRotating = false;
}

void RotateModel::OnPress() {
    _inputPos = _driftDirection ? _driftDirection->ReadVector2() : glm::vec2(0);
    _modelScreenPos = ModelScreenPosition();
    _isRotating = true;
}

void RotateModel::OnRelease() {
    _isRotating = false;
}

void RotateModel::Update() {
    if (!_isRotating || !model || !_rotate) return;
    if (glm::distance(_inputPos, _modelScreenPos) >= MAX_PRESS_DISTANCE) return;
    glm::vec3 euler = model->transform().EulerAngles();
    euler.y += Clock().DeltaTime() * (_rotate->ReadVector2().x * ROTATE_FACTOR);
    model->transform().SetEulerAngles(euler);
}

} // namespace Tolvan
