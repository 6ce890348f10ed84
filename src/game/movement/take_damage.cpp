#include "game/movement/take_damage.h"

#include <glm/gtc/quaternion.hpp>

#include "game/movement/obstacle_clearing.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/random.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/vector_math.h"

namespace Tolvan::PowerUps::Shield {

using namespace Platform;

void TakeDamage::Awake() {
    _rigidbody = gameObject().GetComponent<Rigidbody>();
    if (!_rigidbody) Log::Warning("TakeDamage: no rigid body on the bike");
}

void TakeDamage::OnCollisionEnter(const Collision& c) {
    if (!c.gameObject) return;
    const double now = Clock().TimeSinceStart();
    const double previous = _previousTouchTime;
    GameObject& other = *c.gameObject;
    if (!other.CompareTag("RacingBoy")) {
        if (!(Layers::Bit(other.Layer()) & obstacleLayer)) return;
        _previousTouchTime = now;
        const glm::vec3 velocity = _rigidbody ? _rigidbody->Velocity() : glm::vec3(0);
        const glm::vec3 v = transform().Rotation() * velocity;
        if (now - previous > HEAVY_COLLISION_INTERVAL) onHeavyCollisionEnter.Invoke(std::abs(v.x));

        if (spark) {
            glm::vec3 d = other.transform().Position() - transform().Position();
            d = glm::length(d) > 1e-5f ? glm::normalize(d) : glm::vec3(0);
            Transform& st = spark->transform();
            glm::vec3 local = st.LocalPosition();
            local.x = std::abs(local.x) * (d.x >= 0 ? 1.0f : -1.0f);
            st.SetLocalPosition(local);
            spark->Play();
        }

        const glm::vec3 normal = c.contacts.empty() ? glm::vec3(0) : c.contacts.front().normal;
        const float a = AngleBetween(normal, glm::vec3(0, 0, 1));
        if (!(a > FRONT_HIT_ANGLE || Approximately(a, 0.0f))) return; // a scrape along the side
        onHeavyCollisionEnter.Invoke(v.z);
    }
    if (_isEnable) KillPlayer();
}

void TakeDamage::KillPlayer() {
    if (_isDead) return;
    // A crash during a revive's lift ends the lift: the body falls again under gravity, or it would
    // float off and never come to rest.
    if (_reviveLift.IsActive() || _reviveUpright.IsActive()) {
        _reviveLift.Kill();
        _reviveUpright.Kill();
        if (_rigidbody) _rigidbody->SetUseGravity(true);
    }
    onPlayerDying.Invoke();
    if (_rigidbody) {
        _rigidbody->SetConstraints(_rigidbody->Constraints() & ~kFreezeRotation);
        _rigidbody->AddForce({1, 5, 0}, ForceMode::Impulse);
    }
    Log::Info("Player is dying");
    _isDead = true;
    _restWait = StartRoutine(WaitForRest());
}

Routine TakeDamage::WaitForRest() {
    // The speed tested in each pass is the one sampled before the previous frame's wait. A body
    // thrown off the road's side, or carried along on a vehicle, never rests: once it has fallen
    // well below where it died, or after MAX_REST_WAIT, the death is over too, or the run would
    // never end.
    glm::vec3 velocity = _rigidbody ? _rigidbody->Velocity() : glm::vec3(0);
    const float floor = transform().Position().y - FALL_DEPTH;
    const double giveUp = Clock().TimeSinceStart() + MAX_REST_WAIT;
    while (glm::length(velocity) > REST_SPEED) {
        if (transform().Position().y < floor) {
            Log::Info("Player fell off the road");
            break;
        }
        if (Clock().TimeSinceStart() >= giveUp) {
            Log::Info("Player did not come to rest");
            break;
        }
        velocity = _rigidbody->Velocity();
        co_await NextFrame{};
    }
    onPlayerDies.Invoke();
    Log::Info("Player is dead");
}

void TakeDamage::Revive() {
    // A revive during the fall ends the wait for rest: the death is over.
    StopRoutine(_restWait);
    _isDead = false;
    onRevive.Invoke();

    const int own = gameObject().Layer();
    const int enemy = Layers::NameToLayer("Enemy");
    World& world = GetWorld();
    Physics::IgnoreLayerCollision(world, own, enemy, true);
    Tweens::DelayedCall(this, ENEMY_RESTORE_DELAY, [&world, own, enemy] {
        Physics::IgnoreLayerCollision(world, own, enemy, false);
    }).SetIgnoreTimeScale();

    Movement::ShoveObstaclesAway(transform().Position(), CLEAR_RADIUS, obstacleLayer, _clearResults,
                                 [] { return Random::Range(3.0f, 8.0f); }, [] { return 2.0f; });
    if (clearAheadDistance > 0)
        Movement::ClearObstaclesAlong(transform().Position(), CLEAR_RADIUS, clearAheadDistance, obstacleLayer);

    if (!_rigidbody) {
        onReviveComplete.Invoke();
        return;
    }
    Rigidbody* body = _rigidbody;
    body->SetUseGravity(false);
    // Whatever the fall left in the body would carry it off the lifted spot.
    body->SetVelocity(glm::vec3(0));
    body->SetAngularVelocity(glm::vec3(0));
    _reviveLift = Tweens::To(*this, [body] { return body->Position(); }, [body](glm::vec3 p) { body->SetPosition(p); },
                             body->Position() + glm::vec3(0, 1, 0), 1.0f)
                      .SetEase(Ease::OutQuad);
    _reviveUpright = Tweens::To(*this, [body] { return body->Rotation(); }, [body](glm::quat r) { body->SetRotation(r); },
                                glm::quat(1, 0, 0, 0), 2.0f)
        .SetEase(Ease::OutQuad)
        .OnComplete([this, body] {
            body->SetAngularVelocity(glm::vec3(0));
            body->SetConstraints(kFreezeRotation);
            body->SetUseGravity(true);
            onReviveComplete.Invoke();
        });
}

void RegisterTakeDamageType() { Component::Register<TakeDamage>("TakeDamage"); }

} // namespace Tolvan::PowerUps::Shield
