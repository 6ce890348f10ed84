#pragma once
// The bonus run's flight: the rider is pushed up to the coin line's height, rides level there for
// the flight's duration over the line of coins, then falls back to the road.
#include "game/bonus_run/coin_spawner.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::BonusRun {

class ActivateFlying : public Platform::Component {
public:
    static constexpr float LIFT_ACCELERATION = 50.0f; // units per second squared, upward
    static constexpr float LEVEL_ABOVE_COINS = 0.5f;  // the lift ends this far above the coin line

    CoinSpawner* coinSpawner = nullptr;
    Platform::Rigidbody* player = nullptr;
    float duration = 5.0f;
    float coinOffsetZ = 20.0f;
    Platform::Hook<> onFlightStarted;
    Platform::Hook<> onFlightEnded;

    void Fields(Platform::FieldList& f) override {
        f("coinSpawner", coinSpawner)("player", player)("duration", duration)("coinOffsetZ", coinOffsetZ)(
            "onFlightStarted", onFlightStarted)("onFlightEnded", onFlightEnded);
    }

    // Starts a flight from the trigger at world z `startZWorldPos`.
    void Activate(float startZWorldPos);
    void FixedUpdate() override;

    bool IsLaunching() const { return _isLaunching; }
    bool IsFlying() const { return _flying; }

private:
    Platform::Routine Countdown();
    bool _isLaunching = false;
    bool _flying = false;
    Platform::RoutineHandle _countdown;
};

} // namespace Tolvan::BonusRun
