#pragma once
// Flies a coin to the rider once the magnet has marked it. A coin the rider has drawn level with
// or passed speeds up by five times the distance the rider covers each frame, so it catches up.
#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan::PowerUps::Magnet {

class MoveToTarget : public Platform::Component {
public:
    static constexpr float CATCH_UP_FACTOR = 5.0f;

    Platform::Transform* target = nullptr; // the rider
    float startSpeed = 20.0f;               // units per second when the coin is enabled
    bool move = false;                      // the coin is being pulled

    void Fields(Platform::FieldList& f) override { f("target", target)("startSpeed", startSpeed); }
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnOriginShift(const glm::vec3& delta) override { _lastFrameTargetZ += delta.z; }

    float CurrentSpeed() const { return _currentSpeed; }

private:
    float _currentSpeed = 0;
    float _lastFrameTargetZ = 0;
};

} // namespace Tolvan::PowerUps::Magnet
