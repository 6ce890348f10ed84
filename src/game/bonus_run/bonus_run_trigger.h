#pragma once
// A bonus-run gate on the road: the rider riding through it starts the flight, once until the
// gate is placed again.
#include "platform/component.h"

namespace Tolvan::BonusRun {

class ActivateFlying;

class BonusRunTrigger : public Platform::Component {
public:
    ActivateFlying* activateFlying = nullptr;

    void Fields(Platform::FieldList& f) override { f("activateFlying", activateFlying); }
    void OnTriggerEnter(Platform::Collider& other) override;
    void OnDisable() override { _activated = false; }
    bool Activated() const { return _activated; }

private:
    bool _activated = false;
};

} // namespace Tolvan::BonusRun
