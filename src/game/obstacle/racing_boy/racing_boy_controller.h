#pragma once
// The physical bike of a rival rider: frozen and weightless while it waits, it drives straight ahead
// at `Speed` once released. Touching a live rival marks it as colliding; touching anything else on
// a deadly layer while moving kills it: it is thrown by an impulse and stops counting as a rival
// (layer "Default", tag "Untagged"). Put away, it is frozen again as a live rival at its root.
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/layers.h"

namespace Tolvan::Platform {
class Rigidbody;
}

namespace Tolvan::Obstacle::RacingBoy {

class RacingBoyController : public Platform::Component {
public:
    static constexpr float EXPLOSION_FORCE = 10.0f;
    static constexpr float EXPLOSION_RADIUS = 5.0f;
    static constexpr float EXPLOSION_UPWARDS = 1.0f;

    Platform::Hook<> onDead;
    // What kills a moving rider: the "Enemy" layer, and the obstacle layers of the road it rides.
    Platform::LayerMask deadlyLayers = Platform::Layers::GetMask("Enemy");

    void Fields(Platform::FieldList& f) override { f("onDead", onDead)("deadlyLayers", deadlyLayers); }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnCollisionEnter(const Platform::Collision& c) override;
    void OnCollisionExit(const Platform::Collision& c) override;

    // Lifts every lock, turns gravity on and drives at `speed`.
    void UnFreeze(float speed);
    // Thrown away and no longer a rival; called by the rider itself and by the shield.
    void Kill();

    float Speed() const { return _speed; }
    void SetSpeed(float s) { _speed = s; }
    bool IsColliding() const { return _isColliding; }

private:
    Platform::Rigidbody* _rb = nullptr;
    Platform::Transform* _transform = nullptr;
    float _speed = 0;
    bool _isColliding = false;
};

} // namespace Tolvan::Obstacle::RacingBoy
