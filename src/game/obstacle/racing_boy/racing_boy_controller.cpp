/*
 * The speed doubles as the bike's state: above zero it drives, at zero it waits or is dead.
 * UnFreeze must lift the constraints for the velocity set in Update to move the body, and
 * OnDisable undoes what UnFreeze and Kill changed, so the same object can be used again.
 */
#include "game/obstacle/racing_boy/racing_boy_controller.h"

#include "platform/game_object.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::Obstacle::RacingBoy {

using namespace Platform;

namespace {
constexpr const char* kRivalTag = "RacingBoy";
}

void RacingBoyController::Awake() {
    _rb = gameObject().GetComponent<Rigidbody>();
    _transform = &transform();
}

void RacingBoyController::Update() {
    if (_speed > 0 && _rb) _rb->SetVelocity(glm::vec3(0, 0, 1) * _speed);
}

void RacingBoyController::OnCollisionEnter(const Collision& c) {
    if (!c.gameObject) return;
    if (c.gameObject->CompareTag(kRivalTag)) {
        // The tag is tested before the layer because live rivals sit on "Enemy", itself a deadly
        // layer by default; they block each other instead of dying.
        _isColliding = true;
    } else if ((Layers::Bit(c.gameObject->Layer()) & deadlyLayers) && _speed != 0) {
        Kill();
    }
}

void RacingBoyController::OnCollisionExit(const Collision& c) {
    if (c.gameObject && c.gameObject->CompareTag(kRivalTag)) _isColliding = false;
}

void RacingBoyController::UnFreeze(float speed) {
    if (_rb) {
        _rb->SetConstraints(kFreezeNone);
        _rb->SetUseGravity(true);
    }
    _speed = speed;
}

void RacingBoyController::Kill() {
    onDead.Invoke();
    // Zero speed stops Update from overwriting the velocity the explosion gives, and keeps later
    // contacts from killing the bike twice.
    _speed = 0;
    if (_rb)
        _rb->AddExplosionForce(EXPLOSION_FORCE, _transform->Position(), EXPLOSION_RADIUS, EXPLOSION_UPWARDS,
                               ForceMode::VelocityChange);
    gameObject().SetLayer(Layers::NameToLayer("Default"));
    gameObject().SetTag("Untagged");
}

void RacingBoyController::OnDisable() {
    _speed = 0;
    _isColliding = false;
    if (_rb) {
        _rb->SetConstraints(kFreezeAll);
        _rb->SetUseGravity(false);
        _rb->SetVelocity(glm::vec3(0));
        _rb->SetAngularVelocity(glm::vec3(0));
    }
    _transform->SetLocalPosition(glm::vec3(0));
    _transform->SetLocalRotation(glm::quat(1, 0, 0, 0));
    _transform->SetLocalScale(glm::vec3(1));
    gameObject().SetLayer(Layers::NameToLayer("Enemy"));
    gameObject().SetTag(kRivalTag);
}

} // namespace Tolvan::Obstacle::RacingBoy
