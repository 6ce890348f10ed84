#pragma once
// Leans the rider's upper body against the bike's roll: the pose constraint's target turns to twice
// the bike's roll the other way, along the shorter arc, and straightens out once the bike
// controller is disabled (death).
#include "game/movement/kart_controller.h"
#include "platform/component.h"

namespace Tolvan::Movement {

class ProceduralAnimation : public Platform::Component {
public:
    Platform::Transform* constraint = nullptr;
    KartController* kartController = nullptr;

    void Fields(Platform::FieldList& f) override { f("constraint", constraint)("kartController", kartController); }
    void Update() override;
};

} // namespace Tolvan::Movement
