#include "game/bonus_run/activate_flying.h"

#include "platform/physics/rigidbody.h"

namespace Tolvan::BonusRun {

using namespace Platform;

void ActivateFlying::Activate(float startZWorldPos) {
    if (!player || !coinSpawner) return;
    // A second flight before the first ended starts over: the earlier countdown would cut it short.
    if (_flying) {
        StopRoutine(_countdown);
        coinSpawner->Reset();
    }
    player->SetUseGravity(false);
    _isLaunching = true;
    _flying = true;
    const float v = player->Velocity().z;
    coinSpawner->StartSpawningCoins(startZWorldPos + coinOffsetZ, v * duration - coinOffsetZ);
    _countdown = StartRoutine(Countdown());
    onFlightStarted.Invoke();
}

void ActivateFlying::FixedUpdate() {
    if (!_isLaunching || !player) return;
    if (player->Position().y > coinSpawner->Height() + LEVEL_ABOVE_COINS) {
        _isLaunching = false;
        // Level flight: no leftover climb once the height is held.
        glm::vec3 v = player->Velocity();
        v.y = 0;
        player->SetVelocity(v);
        player->SetConstraints(kFreezeRotation | kFreezePositionY);
        return;
    }
    player->AddForce({0, LIFT_ACCELERATION, 0}, ForceMode::Acceleration);
}

Routine ActivateFlying::Countdown() {
    co_await WaitSeconds{duration};
    _isLaunching = false;
    _flying = false;
    player->SetUseGravity(true);
    player->SetConstraints(kFreezeRotation);
    coinSpawner->Reset();
    onFlightEnded.Invoke();
}

} // namespace Tolvan::BonusRun
