/*
 * Swaps an obstacle for its explosion: the effect is made ahead, moved into place and played when
 * the obstacle is switched off. The effect lives outside the obstacle's hierarchy, so a life token
 * guards the pointer to it.
 */
#include "game/power_ups/shield/destroyable.h"

#include "platform/game_object.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::PowerUps::Shield {

using namespace Platform;

void Destroyable::Start() {
    MakeExplosion();
}

void Destroyable::MakeExplosion() {
    if (Explosion() || !explosionTemplate) return;
    // Made under the obstacle so that it joins the obstacle's scene, then moved to that scene's root.
    GameObject* copy = Instantiate(explosionTemplate->gameObject(), transform().Position(), glm::quat(1, 0, 0, 0),
                                   &transform());
    copy->transform().SetParent(nullptr, true);
    // Set after the parent is gone, so the obstacle's own scale does not multiply into it.
    copy->transform().SetLocalScale(glm::vec3(explosionScale));
    copy->SetName(explosionTemplate->gameObject().Name());
    _explosion = copy->GetComponent<ParticleSystem>();
    _explosionLife = copy->LifeToken();
}

ParticleSystem* Destroyable::Explosion() const {
    // The pointer is not cleared when the explosion is destroyed, so it is handed out only while
    // the token is alive.
    return Alive(_explosionLife) ? _explosion : nullptr;
}

void Destroyable::Destroy() {
    onDestroy.Invoke();
    // Covers a hit that comes before Start, or an explosion that no longer exists.
    MakeExplosion();
    if (ParticleSystem* explosion = Explosion()) {
        explosion->transform().SetPosition(transform().Position() + explosionOffset);
        explosion->gameObject().SetActive(true);
        explosion->Play();
    }
    gameObject().SetActive(false);
}

void Destroyable::OnDestroy() {
    if (ParticleSystem* explosion = Explosion()) Platform::Destroy(&explosion->gameObject());
}

} // namespace Tolvan::PowerUps::Shield
