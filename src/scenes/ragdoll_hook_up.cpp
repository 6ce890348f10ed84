/*
 * Turns the rider's death and revive events into calls on the driver's ragdoll, animator and rig.
 * Update retries each frame until the spawned driver model has a ragdoll, then calls HookUp and
 * disables the component. The listeners hold raw pointers paired with life tokens, so an event
 * that comes after a target is destroyed skips that target.
 */
#include "scenes/ragdoll_hook_up.h"

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/movement/ragdoll_controller.h"
#include "game/power_ups/shield/take_damage.h"
#include "platform/animation/animator.h"
#include "platform/animation/rig.h"
#include "platform/game_object.h"

namespace Tolvan::Scenes {

using namespace Platform;

void RagdollHookUp::Update() {
    if (_hookedUp || !model || !takeDamage || !model->currentSpawnedDriverModel) return;
    auto* ragdoll = model->currentSpawnedDriverModel->GetComponent<Movement::RagdollController>();
    if (!ragdoll) return;
    HookUp(*ragdoll);
    SetEnabled(false);
}

// Needs takeDamage to be set. Without a model the ragdoll is still connected, and the animator and
// rig steps do nothing.
void RagdollHookUp::HookUp(Movement::RagdollController& ragdoll) {
    // Set here and not in Update, so that a direct call also keeps Update from adding the
    // listeners a second time.
    _hookedUp = true;
    Movement::RagdollController* r = &ragdoll;
    const auto life = ragdoll.LifeToken();
    Animator* animator = model ? model->rigAnimator : nullptr;
    Rig* rig = model ? model->rig : nullptr;
    const auto animatorLife = animator ? animator->LifeToken() : std::weak_ptr<const void>();
    const auto rigLife = rig ? rig->LifeToken() : std::weak_ptr<const void>();
    auto animatorOn = [animator, animatorLife](bool on) {
        if (animator && Alive(animatorLife)) animator->SetEnabled(on);
    };
    auto rigWeight = [rig, rigLife](float w) {
        if (rig && Alive(rigLife)) rig->SetWeight(w);
    };
    takeDamage->onPlayerDying.AddListener([r, life] { if (Alive(life)) r->SetRagdollActive(true); });
    takeDamage->onPlayerDying.AddListener([r, life] { if (Alive(life)) r->LaunchRagdollUp(); });
    takeDamage->onPlayerDying.AddListener([animatorOn] { animatorOn(false); });
    takeDamage->onPlayerDying.AddListener([rigWeight] { rigWeight(0); });
    takeDamage->onRevive.AddListener([r, life] { if (Alive(life)) r->SetRagdollActive(false); });
    takeDamage->onRevive.AddListener([r, life] { if (Alive(life)) r->ResetRagdollAnimation(); });
    // The animator and rig return only now: earlier they would compete with the bones easing back.
    takeDamage->onReviveComplete.AddListener([animatorOn] { animatorOn(true); });
    takeDamage->onReviveComplete.AddListener([rigWeight] { rigWeight(1); });
}

} // namespace Tolvan::Scenes
