#pragma once
// A power-up pickup on the road: when the rider enters its trigger volume it switches its kind's
// power-up on, or refills it when it already runs, and the pickup is used up.
#include "game/power_ups/power_up.h"

namespace Tolvan::PowerUps {

class PowerUpTrigger : public Platform::Component {
public:
    PowerUp* powerUp = nullptr; // the scene's power-up of this kind

    void Fields(Platform::FieldList& f) override { f("powerUp", powerUp); }
    void OnTriggerEnter(Platform::Collider& other) override;
};

} // namespace Tolvan::PowerUps
