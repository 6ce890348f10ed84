#pragma once
// Grows the shield bubble around the rider when the shield goes up and shrinks it away when it
// goes down.
#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan::Vfx {

class ShieldEffectTrigger : public Platform::Component {
public:
    static constexpr float ACTIVATED_SCALE = 2.5f;
    static constexpr float SCALE_TIME = 0.5f;

    Platform::GameObject* shield = nullptr; // the bubble

    void Fields(Platform::FieldList& f) override { f("shield", shield); }
    void Start() override;

    void ActivateShield();
    void DeactivateShield();
};

} // namespace Tolvan::Vfx
