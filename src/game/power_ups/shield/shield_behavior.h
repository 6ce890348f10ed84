#pragma once
// The shield on the rider: while it is up, an obstacle hit from the front is blown up and a rival
// rider touched is knocked out, each hit told on `onShieldHit` (which spends a use). Contacts closer
// than 0.1 seconds after the previous one count once.
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/layers.h"

namespace Tolvan::PowerUps::Shield {

class ShieldBehavior : public Platform::Component {
public:
    static constexpr float FRONT_HIT_ANGLE = 100.0f; // degrees between contact normal and +z
    static constexpr double TOUCH_INTERVAL = 0.1;    // game seconds

    Platform::Hook<> onShieldHit;
    Platform::LayerMask enemyLayer = 0;

    void Fields(Platform::FieldList& f) override { f("onShieldHit", onShieldHit)("enemyLayer", enemyLayer); }
    void OnCollisionEnter(const Platform::Collision& c) override;

    bool IsEnable() const { return _isEnable; }
    void SetIsEnable(bool enable) { _isEnable = enable; }
    // For scene wiring: the shield power-up's start and stop.
    void Enable() { _isEnable = true; }
    void Disable() { _isEnable = false; }

private:
    double _previousTouchTime = -1e9;
    bool _isEnable = false;
};

} // namespace Tolvan::PowerUps::Shield
