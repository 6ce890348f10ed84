#pragma once
// Connects the run's driver model to the rider's death and revive, once the model is in place: to
// onPlayerDying the ragdoll on, its launch, the rig's animator off and the rig's weight 0; to
// onRevive the ragdoll off and its bones easing back; to onReviveComplete the animator on and the
// rig's weight 1. It watches the model assembly until the driver model with its RagdollController
// has been placed, hooks up once, and switches itself off.
#include "platform/component.h"

namespace Tolvan::CharacterCustomization {
class SetUpSelectedPlayerModel;
}
namespace Tolvan::PowerUps::Shield {
class TakeDamage;
}
namespace Tolvan::Movement {
class RagdollController;
}

namespace Tolvan::Scenes {

class RagdollHookUp : public Platform::Component {
public:
    CharacterCustomization::SetUpSelectedPlayerModel* model = nullptr;
    PowerUps::Shield::TakeDamage* takeDamage = nullptr;

    void Update() override;

    // The listeners, in their order, for one ragdoll.
    void HookUp(Movement::RagdollController& ragdoll);
    bool HookedUp() const { return _hookedUp; }

private:
    bool _hookedUp = false;
};

} // namespace Tolvan::Scenes
