#pragma once
#include "platform/component.h"
#include "platform/transform.h"

namespace Tolvan::CharacterCustomization {

// Turns the stand to a heading when its panel shows: the plate tab shows the plate it edits, the
// category tabs the rider's front.
class TurnStandOnEnable : public Platform::Component {
public:
    Platform::Transform* stand = nullptr;
    float yaw = 0;
    float turnTime = 0.6f;
    void Fields(Platform::FieldList& f) override { f("yaw", yaw); }
    void OnEnable() override;
};

} // namespace Tolvan::CharacterCustomization
