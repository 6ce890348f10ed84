/*
 * Drives the body forward each frame until the first obstacle or the lifetime routine ends the
 * rocket; both ends kill the spin before destroying the object, since its loop has no end of its
 * own.
 */
#include "game/power_ups/missile/rocket_propel.h"

#include "game/power_ups/shield/destroyable.h"
#include "platform/game_object.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::PowerUps::Missile {

using namespace Platform;

void RocketPropel::Awake() {
    _body = gameObject().GetComponent<Rigidbody>();
}

void RocketPropel::Start() {
    if (_body) {
        Rigidbody* body = _body;
        _spin = Tweens::RotateEuler(
                    *this, [body] { return body->Rotation(); }, [body](glm::quat q) { body->SetRotation(q); },
                    glm::vec3(0, 0, 360), ROLL_TIME, RotateMode::FastBeyond360)
                    .SetEase(Ease::Linear)
                    .SetLoops(-1, LoopType::Incremental);
    }
    StartRoutine(RemoveLater());
}

void RocketPropel::Update() {
    if (_body) _body->SetVelocity(glm::vec3(0, 0, 1) * _speed);
}

void RocketPropel::OnCollisionEnter(const Collision& c) {
    // Once a hit has counted, further contacts are ignored, so onHit fires at most once per
    // rocket. Layers outside the mask do not use the rocket up.
    if (_hit || !c.gameObject || !(obstacleLayer & Layers::Bit(c.gameObject->Layer()))) return;
    _hit = true;
    _spin.Kill();
    Platform::Destroy(&gameObject());
    onHit.Invoke();
    // An obstacle without a Destroyable still stops the rocket and counts as a hit, but stays
    // standing.
    if (auto* target = c.gameObject->GetComponent<Shield::Destroyable>()) target->Destroy();
}

Routine RocketPropel::RemoveLater() {
    co_await WaitSeconds{LIFETIME};
    _spin.Kill();
    Platform::Destroy(&gameObject());
}

} // namespace Tolvan::PowerUps::Missile
