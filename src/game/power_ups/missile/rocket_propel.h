#pragma once
// A rocket flying straight down the road at the speed it was launched with, rolling as it goes.
// It blows up the first obstacle it touches (when that obstacle can be blown up) and disappears
// with it; after 5 seconds without a hit it disappears on its own.
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/layers.h"
#include "platform/routine.h"
#include "platform/tween/tween.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::PowerUps::Missile {

class RocketPropel : public Platform::Component {
public:
    static constexpr float LIFETIME = 5.0f;  // game seconds
    static constexpr float ROLL_TIME = 1.0f; // seconds per full roll

    Platform::LayerMask obstacleLayer = 0;
    Platform::Hook<> onHit; // the rocket hit an obstacle

    void Fields(Platform::FieldList& f) override { f("obstacleLayer", obstacleLayer)("onHit", onHit); }

    // Units per second, set once by the launcher.
    float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Platform::Collision& c) override;

private:
    Platform::Routine RemoveLater();
    Platform::Rigidbody* _body = nullptr;
    Platform::Tween _spin;
    float _speed = 0;
    bool _hit = false;
};

} // namespace Tolvan::PowerUps::Missile
