/*
 * Switches a set of bones between animation and physics and returns them to a stored pose. Awake
 * collects the bones and records their local poses, which both resets read by the bone's index, so
 * the bone and pose lists must keep the same length and order. OnDisable leaves the model in the
 * same pose and inactive state as Awake does.
 */
#include "game/movement/ragdoll_controller.h"

#include "platform/game_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

using namespace Platform;

void RagdollController::Awake() {
    _transform = &transform();
    gameObject().GetComponentsInChildren(_colliders, true);
    gameObject().GetComponentsInChildren(_rigidbodies, true);
    for (Rigidbody* bone : _rigidbodies) {
        _originalLocalPositions.push_back(bone->transform().LocalPosition());
        _originalLocalRotations.push_back(bone->transform().LocalRotation());
    }
    ResetRagdoll();
    SetRagdollActive(false);
}

void RagdollController::OnDisable() {
    ResetRagdoll();
    SetRagdollActive(false);
}

void RagdollController::SetRagdollActive(bool active) {
    _active = active;
    for (Collider* c : _colliders) c->SetEnabled(active);
    for (Rigidbody* bone : _rigidbodies) bone->SetIsKinematic(!active);
}

void RagdollController::ResetRagdoll() {
    for (size_t i = 0; i < _rigidbodies.size(); ++i) {
        Transform& bone = _rigidbodies[i]->transform();
        bone.SetLocalPosition(_originalLocalPositions[i]);
        bone.SetLocalRotation(_originalLocalRotations[i]);
        _rigidbodies[i]->SetInterpolation(RigidbodyInterpolation::None);
    }
    // _transform is null until Awake has run.
    if (_transform) _transform->SetLocalScale(glm::vec3(1));
}

// Needs SetRagdollActive(true) first: kinematic bones do not react to forces.
void RagdollController::LaunchRagdollUp() {
    const glm::vec3 centre = _transform->Position() - glm::vec3(0, -1, 0);
    for (Rigidbody* bone : _rigidbodies) {
        bone->AddExplosionForce(LAUNCH_FORCE, centre, LAUNCH_RADIUS, LAUNCH_UPWARDS, ForceMode::VelocityChange);
        // Stays on until ResetRagdoll sets it back to None; ResetRagdollAnimation does not change
        // it.
        bone->SetInterpolation(RigidbodyInterpolation::Interpolate);
    }
}

// Starts the tweens and returns. The kinematic state is not touched here, so with the ragdoll
// still active both physics and the tweens would move the bones.
void RagdollController::ResetRagdollAnimation() {
    for (size_t i = 0; i < _rigidbodies.size(); ++i) {
        Transform& bone = _rigidbodies[i]->transform();
        Tweens::LocalMove(bone, _originalLocalPositions[i], RESET_DURATION).SetEase(Ease::InOutQuart);
        Tweens::LocalRotate(bone, _originalLocalRotations[i], RESET_DURATION).SetEase(Ease::InOutQuart);
    }
}

} // namespace Tolvan::Movement
