#pragma once
#include "platform/component.h"

namespace Tolvan::Movement {
class KartController;
}

namespace Tolvan::Audio {

// The engine's pitch follows the bike's speed: it sets the pitch of the emitter that plays the
// engine loop under this object.
class EnginePitch : public Platform::Component {
public:
    Movement::KartController* kartController = nullptr;
    float idlePitch = 0.8f;
    float topPitch = 1.8f;
    float lowSpeed = 0.0f;  // speed up to which the pitch stays at idlePitch
    float topSpeed = 90.0f; // speed at which the pitch reaches topPitch

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;
    float Pitch() const;
};

} // namespace Tolvan::Audio
