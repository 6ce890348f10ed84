/*
 * Ties a particle object's active state and playback to this component being enabled, and
 * repositions it on every update.
 */
#include "game/vfx/make_other_follow.h"

#include "platform/game_object.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Vfx {

using namespace Platform;

void MakeOtherFollow::OnEnable() {
    if (!target) return;
    target->gameObject().SetActive(true);
    target->Play();
}

void MakeOtherFollow::Update() {
    if (!target) return;
    // The offsets run along the world axes, so turning this object does not swing the effect
    // around it.
    target->transform().SetPosition(transform().Position() + glm::vec3(0, 0, 1) * _zOffset + glm::vec3(0, 1, 0) * _yOffset);
}

void MakeOtherFollow::OnDisable() {
    if (!target) return;
    target->Stop();
    target->gameObject().SetActive(false);
}

} // namespace Tolvan::Vfx
