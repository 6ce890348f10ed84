#pragma once
// The player's bike: rides forward along the road at the current speed, steers by tilt (or the
// "Move" action where there is no tilt sensor), drifts to the side of the screen that is held,
// fills the nitro bar while drifting on the ground and boosts from a full bar. Per frame it picks
// the targets (speed, yaw, roll); per physics step it drives the rigid body toward them, keeps the
// bike on the ground and stops it from turning into side walls.
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/camera/virtual_camera.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/input/input.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_raycast.h"

namespace Tolvan::Movement {

// The "TiltToSteer" preference (1 steers by tilt). Absent, it is on only where a tilt sensor exists:
// a desktop has none, and its settings should not claim a way of steering it cannot offer.
int TiltToSteerDefault(Platform::World& world);
bool TiltToSteerOn(Platform::World& world);

class KartController : public Platform::Component {
public:
    static constexpr float OBSTACLE_CLEAR_RADIUS = 20.0f;
    static constexpr int OBSTACLE_CLEAR_MAX = 10;
    static constexpr float ENEMY_RESTORE_DELAY = 0.5f; // unscaled seconds after a boost

    float sideCollisionCheckDistance = 0.7f;
    float groundCheckDistance = 0.5f;
    float maxSpeed = 30.0f; // cruising speed; raised over the run by IncreaseSpeed
    float gravity = 20.0f;  // extra downward acceleration
    float maxSteerAmount = 15.0f;
    float zSteerAmount = 10.0f;
    float extraSteeringMultiplier = 2.0f;
    float steerSpeed = 20.0f;
    float steerSensitive = 3.0f;
    float driftPowerThreshold = 50.0f;
    float driftPowerIncreaseSpeed = 10.0f;
    float boostSpeedMultiplier = 3.0f;
    Platform::LayerMask obstacleLayer = 0; // cleared away when a boost ends
    // Layers the bike passes through during a boost and for ENEMY_RESTORE_DELAY after it, besides
    // "Enemy": a boost goes through whatever would kill.
    Platform::LayerMask boostPassLayers = 0;
    // A boost's end also clears the road ahead: obstacles across it from OBSTACLE_CLEAR_RADIUS behind
    // the bike to this many seconds of riding at maxSpeed ahead. 0: only those around the bike.
    float clearAheadSeconds = 0;
    Platform::VirtualCamera* camera = nullptr;
    Platform::ParticleSystem* wheelParticles = nullptr;

    Platform::Hook<> onDrift;
    Platform::Hook<double, double> whileDrift; // (change, new value) of the normalized drift power
    Platform::Hook<> onDriftComplete;
    Platform::Hook<> onBoost;
    Platform::Hook<> onBoostComplete;

    void Fields(Platform::FieldList& f) override {
        f("sideCollisionCheckDistance", sideCollisionCheckDistance)("groundCheckDistance", groundCheckDistance)(
            "maxSpeed", maxSpeed)("gravity", gravity)("maxSteerAmount", maxSteerAmount)("zSteerAmount", zSteerAmount)(
            "extraSteeringMultiplier", extraSteeringMultiplier)("steerSpeed", steerSpeed)("steerSensitive", steerSensitive)(
            "driftPowerThreshold", driftPowerThreshold)("driftPowerIncreaseSpeed", driftPowerIncreaseSpeed)(
            "boostSpeedMultiplier", boostSpeedMultiplier)("obstacleLayer", obstacleLayer)("boostPassLayers", boostPassLayers)(
            "clearAheadSeconds", clearAheadSeconds)("camera", camera)(
            "wheelParticles", wheelParticles)("onDrift", onDrift)("whileDrift", whileDrift)(
            "onDriftComplete", onDriftComplete)("onBoost", onBoost)("onBoostComplete", onBoostComplete);
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Platform::Collision& c) override { SideContact(c); }
    void OnCollisionStay(const Platform::Collision& c) override { SideContact(c); }

    // The forward speed applied every physics step.
    float CurrentSpeed() const { return _currentSpeed; }
    // The speed the body really moves at along the bike's heading (what the road let it do).
    float MeasuredSpeed() const;
    void SetCurrentSpeed(float s) { _currentSpeed = s; }
    void SetBoostTime(float time);
    float BoostTime() const { return _boostTime; }
    // Fires a boost from a full nitro bar (the "Boost" action).
    void Boost();
    // A boost of `time` seconds with no drift power needed or drained.
    void BoostUtility(float time);
    void StopDrifting();
    // Ends a running boost at once, as a crash does: the speed and the bar drop, onBoostComplete
    // ends its look, nothing is cleared, and the layers it passed through return as after any boost.
    void EndBoost();
    // Clears the obstacles around the bike (rival riders stay): those on the road from behind the bike
    // to clearAheadSeconds ahead shrink away where they stand, the others near it are shoved away along
    // the ground; all vanish.
    void DisableEnemy();

    // The drift power, 0 to driftPowerThreshold; setting it reports the change through whileDrift.
    float CurrentDriftPower() const { return _currentDriftPower; }
    void SetDriftPower(float power);
    bool IsDrifting() const { return _isDrifting; }
    int DriftDirection() const { return _driftDirection; }
    bool IsBoosting() const { return _isBoosting; }
    bool IsGrounded() const { return _isGrounded; }
    bool CollideLeft() const { return _collideLeft; }
    bool CollideRight() const { return _collideRight; }
    glm::vec2 MovementInput() const { return _movementInput; }

private:
    void OnDriftPressed();
    void OnDriftReleased();
    void ChangeDriftPower(float ratePerSecond);
    void SideContact(const Platform::Collision& c);
    void MoveCameraRoll(float target, float factor);
    // "Enemy" and boostPassLayers.
    Platform::LayerMask PassedLayers() const;
    void PassThrough(Platform::LayerMask layers, bool pass);
    void RestoreCollisionsLater(Platform::LayerMask layers);

    float _boostTime = 5.0f;
    float _currentSpeed = 0.0f;
    bool _isEnableSteer = false;
    glm::vec2 _movementInput{0};
    bool _isDrifting = false;
    int _driftDirection = 0;
    float _currentDriftPower = 0.0f;
    bool _isBoosting = false;
    float _yRotateAmount = 0.0f;
    float _zRotateAmount = 0.0f;
    bool _isGrounded = false;
    bool _collideLeft = false;
    bool _collideRight = false;
    std::vector<Platform::UIHit> _rayCastResultsList;
    std::array<Platform::Collider*, OBSTACLE_CLEAR_MAX> _obstacleResults{};

    Platform::Rigidbody* _rigidbody = nullptr;
    Platform::Transform* _transform = nullptr;
    Platform::Input* _sensors = nullptr; // the world's tilt sensor
    Platform::InputAction* _moveAction = nullptr;
    Platform::InputAction* _driftAction = nullptr;
    Platform::InputAction* _driftDirectionAction = nullptr;
    Platform::InputAction* _boostAction = nullptr;
    Platform::Tween _speedTween;
    Platform::Tween _drainTween;
};

} // namespace Tolvan::Movement
