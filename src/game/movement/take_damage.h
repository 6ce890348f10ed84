#pragma once
// The bike's damage: sorts the bike body's contacts into harmless scrapes and fatal crashes, runs
// the death (the body is let loose and thrown up; `onPlayerDies` once it has come to rest) and the
// revive (the road around the bike is cleared, rivals pass through for 2 unscaled seconds, the
// bike is lifted and put upright). Rival riders (tag "RacingBoy") kill from any side; an obstacle on
// `obstacleLayer` kills only on a front hit; nothing kills while IsEnable is false (the shield).
#include <array>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/layers.h"
#include "platform/particles/particle_system.h"
#include "platform/routine.h"
#include "platform/tween/tween.h"

namespace Tolvan::Platform {
class Collider;
class Rigidbody;
} // namespace Tolvan::Platform

namespace Tolvan::PowerUps::Shield {

class TakeDamage : public Platform::Component {
public:
    static constexpr float HEAVY_COLLISION_INTERVAL = 0.2f; // game seconds between strength signals
    static constexpr float FRONT_HIT_ANGLE = 100.0f;        // degrees between contact normal and +z
    static constexpr float REST_SPEED = 0.1f;               // the body rests at or below this speed
    static constexpr float FALL_DEPTH = 10.0f;              // metres below where it died: off the world
    static constexpr float MAX_REST_WAIT = 15.0f;           // game seconds a death waits for rest at most
    static constexpr float CLEAR_RADIUS = 20.0f;
    static constexpr int CLEAR_MAX = 10;
    static constexpr float ENEMY_RESTORE_DELAY = 2.0f; // unscaled seconds after a revive

    Platform::Hook<> onPlayerDying;               // a fatal contact has started the death
    Platform::Hook<> onPlayerDies;                // the body has come to rest, or fallen off the world
    Platform::Hook<float> onHeavyCollisionEnter;  // strength of an obstacle contact
    Platform::Hook<> onRevive;                    // a revive has begun
    Platform::Hook<> onReviveComplete;            // the bike is upright again; the run goes on
    Platform::LayerMask obstacleLayer = 0;
    Platform::ParticleSystem* spark = nullptr; // a child of the bike; its local x picks the side
    // A revive also clears the road ahead: obstacles across it from CLEAR_RADIUS behind the bike to
    // this far ahead, so that the ride goes on on a clear stretch. 0: only those around the bike.
    float clearAheadDistance = 0;

    void Fields(Platform::FieldList& f) override {
        f("onPlayerDying", onPlayerDying)("onPlayerDies", onPlayerDies)("onHeavyCollisionEnter", onHeavyCollisionEnter)(
            "onRevive", onRevive)("onReviveComplete", onReviveComplete)("obstacleLayer", obstacleLayer)("spark", spark)(
            "clearAheadDistance", clearAheadDistance);
    }
    void Awake() override;
    void OnCollisionEnter(const Platform::Collision& c) override;

    // Starts the death; does nothing while a death is under way or complete.
    void KillPlayer();
    // Brings the rider back (also while dying).
    void Revive();

    // Contacts may kill only while true; the shield clears it while it is up.
    bool IsEnable() const { return _isEnable; }
    void SetIsEnable(bool enable) { _isEnable = enable; }
    bool IsDead() const { return _isDead; }

private:
    Platform::Routine WaitForRest();

    double _previousTouchTime = 0;
    Platform::Rigidbody* _rigidbody = nullptr;
    bool _isEnable = true;
    bool _isDead = false;
    Platform::RoutineHandle _restWait;
    Platform::Tween _reviveLift, _reviveUpright; // the revive's lift while it lasts
    std::array<Platform::Collider*, CLEAR_MAX> _clearResults{};
};

void RegisterTakeDamageType();

} // namespace Tolvan::PowerUps::Shield
