/*
 * Turns input into motion in two stages that meet in shared fields: Update writes the speed, yaw
 * and roll targets, and FixedUpdate applies them to the rigid body and reports back whether the
 * bike is grounded. Drifting fills the power that Boost spends, and _isBoosting decides who owns
 * the speed: Update outside a boost, the speed tween during one. Collision callbacks set the side
 * flags, which block turning and drifting into a wall until FixedUpdate's rays find that side
 * free. Awake looks up the actions that OnEnable subscribes to, so it has to run first.
 */
#include "game/movement/kart_controller.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/quaternion.hpp>
#include <limits>

#include "game/movement/obstacle_clearing.h"
#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/vector_math.h"

namespace Tolvan::Movement {

using namespace Platform;

namespace {
constexpr glm::vec3 kUp(0, 1, 0);
constexpr glm::vec3 kForward(0, 0, 1);
constexpr glm::vec3 kRight(1, 0, 0);

// The shortest rotation taking direction `from` onto `to`.
glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
    const glm::vec3 f = glm::normalize(from), t = glm::normalize(to);
    // Normalizing a zero vector gives non-finite numbers; no rotation is returned then, so they
    // can't reach the rigid body.
    if (!std::isfinite(f.x) || !std::isfinite(t.x)) return glm::quat(1, 0, 0, 0);
    return glm::rotation(f, t);
}
} // namespace

// ---- life ----

int TiltToSteerDefault(World& world) { return world.Get<Input>().HasAccelerometer() ? 1 : 0; }

bool TiltToSteerOn(World& world) { return Prefs::GetInt("TiltToSteer", TiltToSteerDefault(world)) == 1; }

void KartController::Awake() {
    _rigidbody = gameObject().GetComponent<Rigidbody>();
    _transform = &transform();
    if (!_rigidbody) Log::Warningf("KartController on '{}' has no Rigidbody: the bike will not move", gameObject().Name());
    InputActions& input = GetSubsystem<InputActions>();
    _moveAction = input.Find("Move");
    _driftAction = input.Find("Drift");
    _driftDirectionAction = input.Find("Drift Direction");
    _boostAction = input.Find("Boost");
    _sensors = &GetSubsystem<Input>();
    if (_sensors->HasAccelerometer()) _sensors->EnableAccelerometer();
}

// Mirrors OnDisable line for line. A listener added here and not removed there would be called
// twice per press after the bike is enabled again.
void KartController::OnEnable() {
    if (_driftAction) {
        _driftAction->onPress.AddListener(this, &KartController::OnDriftPressed);
        _driftAction->onRelease.AddListener(this, &KartController::OnDriftReleased);
    }
    if (_boostAction) _boostAction->onPress.AddListener(this, &KartController::Boost);
}

void KartController::OnDisable() {
    if (_driftAction) {
        _driftAction->onPress.RemoveListener(this, &KartController::OnDriftPressed);
        _driftAction->onRelease.RemoveListener(this, &KartController::OnDriftReleased);
    }
    if (_boostAction) _boostAction->onPress.RemoveListener(this, &KartController::Boost);
}

void KartController::Start() {
    // Whatever an earlier boost or revive left switched off, the bike meets enemies again.
    PassThrough(PassedLayers(), false);
    // Read once, so a change of the preference during the ride doesn't reach this bike.
    _isEnableSteer = TiltToSteerOn(GetWorld());
}

// ---- per frame ----

void KartController::Update() {
    const float dt = Clock().DeltaTime();
    // Tilt steers where the player chose it; without a tilt sensor the directional input always
    // steers (the preference is about tilting, which such a device cannot do).
    if (_sensors && _sensors->HasAccelerometer()) {
        // With a tilt sensor present but tilt switched off, the movement input stays at zero and
        // the bike turns only by drifting.
        if (_isEnableSteer) {
            const glm::vec3 a = _sensors->Acceleration();
            // At a sensitivity of 3, a tilt reading of 0.2 steers at 0.6, and readings beyond a
            // third already give full lock.
            _movementInput = glm::clamp(glm::vec2(a.x, a.y) * steerSensitive, glm::vec2(-1), glm::vec2(1));
        }
    } else if (_moveAction) {
        _movementInput = _moveAction->ReadVector2();
    }

    // Follows maxSpeed every frame, which is how the ramp of IncreaseSpeed reaches the bike. It
    // also means that a value from SetCurrentSpeed lasts only until the next frame unless a boost
    // is running.
    if (!_isBoosting) _currentSpeed = maxSpeed;

    // The share of the remaining camera roll covered this frame: 0.04 at a step of 0.02 s. The
    // clamp keeps a frame longer than half a second from overshooting.
    const float rollFactor = std::clamp(2.0f * dt, 0.0f, 1.0f);
    if (_isDrifting) {
        const auto dir = static_cast<float>(_driftDirection);
        // With the defaults, a left drift (-1) gives a yaw target of 2 * 15 * -1 = -30 and a roll
        // target of 20, twice what full steering gives.
        _yRotateAmount = extraSteeringMultiplier * maxSteerAmount * dir;
        _zRotateAmount = -extraSteeringMultiplier * zSteerAmount * dir;
        MoveCameraRoll(-dir, rollFactor);
        // Power grows only on the ground and outside a boost. At 10 per second, a threshold of 50
        // takes five seconds of drifting.
        if (_isGrounded && !_isBoosting) ChangeDriftPower(driftPowerIncreaseSpeed);
    } else {
        const float x = _movementInput.x;
        if (x == 0.0f) {
            _yRotateAmount = 0;
            _zRotateAmount = 0;
        } else {
            _yRotateAmount = x * maxSteerAmount;
            _zRotateAmount = -x * zSteerAmount;
        }
        MoveCameraRoll(0.0f, rollFactor);
    }

    // Pressed against a wall: no turning further into it.
    const float x = _movementInput.x;
    const bool left = _isDrifting && _driftDirection == -1;
    const bool right = _isDrifting && _driftDirection == 1;
    // While drifting, the drift side decides and not the stick: a drift to the right beside a left
    // wall keeps its targets even if the stick points left.
    if (_collideLeft && (left || x < 0) && !right) {
        _yRotateAmount = 0;
        _zRotateAmount = 0;
    }
    if (!left && (right || x > 0) && _collideRight) {
        _yRotateAmount = 0;
        _zRotateAmount = 0;
    }
}

void KartController::MoveCameraRoll(float target, float factor) {
    if (!camera) return;
    camera->lens.dutch += (target - camera->lens.dutch) * factor;
}

// Reports fractions of the threshold, not raw power: at 10 per second and a 0.02 s frame the power
// grows by 0.2, reported as 0.004 of 50. A negative rate drains the bar, as Boost does. The
// substitute threshold of 1 avoids a division by zero.
void KartController::ChangeDriftPower(float ratePerSecond) {
    const float d = Clock().DeltaTime() * ratePerSecond;
    _currentDriftPower = std::clamp(_currentDriftPower + d, 0.0f, driftPowerThreshold);
    const double threshold = driftPowerThreshold > 0 ? driftPowerThreshold : 1.0;
    whileDrift.Invoke(d / threshold, _currentDriftPower / threshold);
}

void KartController::SetDriftPower(float power) {
    const float before = _currentDriftPower;
    // A non-finite value counts as 0, because clamping would let a NaN through into the power and
    // on to the listeners.
    _currentDriftPower = std::clamp(std::isfinite(power) ? power : 0.0f, 0.0f, driftPowerThreshold);
    const double threshold = driftPowerThreshold > 0 ? driftPowerThreshold : 1.0;
    whileDrift.Invoke((_currentDriftPower - before) / threshold, _currentDriftPower / threshold);
}

// ---- per physics step ----

void KartController::FixedUpdate() {
    if (!_rigidbody) return;
    const float step = Clock().DeltaTime();
    const glm::quat rotation = _rigidbody->Rotation();
    const glm::vec3 forward = rotation * kForward;

    glm::vec3 v = _rigidbody->Velocity();
    // Only the horizontal velocity is replaced. The vertical part is kept, so falls and the extra
    // gravity below build up from step to step.
    v.x = forward.x * _currentSpeed;
    v.z = forward.z * _currentSpeed;
    // A hard landing stops at once instead of bouncing off the road.
    if (_rigidbody->Position().y < 0.4f && v.y < -10.0f) v.y = 0;
    _rigidbody->SetVelocity(v);
    _rigidbody->AddForce(-kUp * gravity, ForceMode::Acceleration);

    // Side contacts end once nothing is beside the bike any more.
    const glm::vec3 position = _rigidbody->Position();
    // The ray starts a little above the road and one unit ahead along the world's z, not along the
    // bike's heading; the rays also run along the world's x. The side checks thus assume a road
    // that runs along z.
    const glm::vec3 sideOrigin = position + kUp * 0.3f + kForward;
    if (_collideLeft && !Physics::Raycast(sideOrigin, -kRight, sideCollisionCheckDistance)) _collideLeft = false;
    if (_collideRight && !Physics::Raycast(sideOrigin, kRight, sideCollisionCheckDistance)) _collideRight = false;

    // Turn toward the targets, keeping the pitch.
    const glm::vec3 euler = QuatToEuler(rotation);
    // The yaw target is an absolute angle, not a turning rate. With no input it is 0, so the bike
    // swings back to face along the road by itself.
    const glm::quat target = EulerToQuat({euler.x, _yRotateAmount, _zRotateAmount});
    // At a 0.02 s step and a steerSpeed of 20, each step covers 0.4 of the way to the target.
    glm::quat turned = NLerp(rotation, target, std::clamp(step * steerSpeed, 0.0f, 1.0f));

    // Lean into the ground's slope.
    RaycastHit hit;
    const bool grounded = Physics::Raycast(position, -kUp, hit, groundCheckDistance);
    const glm::vec3 wantedUp = grounded ? hit.normal : kUp;
    // Takes the bike's up direction after the turn, roll included, to the ground's normal, or to
    // straight up in the air. It therefore also pulls against the roll target, and the visible
    // lean settles between the two.
    const glm::quat correction = FromToRotation(turned * kUp, wantedUp);
    turned = NLerp(turned, correction * turned, std::clamp(step * 8.0f, 0.0f, 1.0f));
    // Update and OnDriftPressed read this result, so they see the ground as of the last physics
    // step.
    _isGrounded = grounded;
    _rigidbody->SetRotation(turned);
}

// Accepts only surfaces that run along the road. The normal points from the wall to the bike, so
// (1, 0, 0) means a wall on the left. Flat ground, (0, 1, 0), is also at 90 degrees to forward,
// but its x of 0 rules it out.
void KartController::SideContact(const Collision& c) {
    if (c.ContactCount() == 0) return;
    const glm::vec3 n = c.GetContact(0).normal;
    const float a = AngleBetween(n, kForward);
    const float s = n.x;
    if (s == 0.0f) return;
    if (!Approximately(a, 90.0f)) return;
    if (s > 0) {
        _collideLeft = true;
        _collideRight = false;
        // Only a drift into the wall is ended; one that leads away from it goes on.
        if (_isDrifting && _driftDirection == -1) StopDrifting();
    } else {
        _collideRight = true;
        _collideLeft = false;
        if (_isDrifting && _driftDirection == 1) StopDrifting();
    }
}

// ---- drift ----

void KartController::OnDriftPressed() {
    const glm::vec2 point = _driftDirectionAction ? _driftDirectionAction->ReadVector2() : glm::vec2(0);
    _rayCastResultsList = UIRaycast::RaycastAll(point);
    const int uiLayer = Layers::NameToLayer("UI");
    for (const UIHit& hit : _rayCastResultsList)
        if (hit.layer == uiLayer) return; // a press on a control is the control's

    const bool rightHalf = point.x > static_cast<float>(Screen::Width()) / 2.0f;
    const int direction = rightHalf ? 1 : -1;
    const bool blocked = rightHalf ? _collideRight : _collideLeft;
    // Stored before the check for a running drift, so a press on the other half of the screen
    // switches the side of that drift without raising onDrift again.
    _driftDirection = direction;
    if (blocked || _isDrifting) return;

    _isDrifting = true;
    // In the air or during a boost the drift still turns the bike, but it gains no power, so
    // neither the hook nor the particles start.
    if (_isGrounded && !_isBoosting) {
        onDrift.Invoke();
        if (wheelParticles) wheelParticles->Play();
    }
}

void KartController::OnDriftReleased() {
    // A wall may already have ended the drift while the control was held; the check keeps
    // onDriftComplete from being raised a second time on release.
    if (_isDrifting) StopDrifting();
}

void KartController::StopDrifting() {
    _isDrifting = false;
    onDriftComplete.Invoke();
    if (wheelParticles) wheelParticles->Stop();
}

// ---- boost ----

void KartController::SetBoostTime(float time) { _boostTime = std::isfinite(time) ? std::max(0.0f, time) : 5.0f; }

void KartController::Boost() {
    if (_currentDriftPower < driftPowerThreshold) return;
    // The bar drains over the boost; a zero-length boost empties it at once.
    const float length = std::max(_boostTime, 1e-3f);
    // A full bar of 50 over a boost of 5 s drains at 10 per second. The tween's own value is
    // ignored: it serves as a per-frame tick, and its completion sets the power to exactly 0
    // whatever the frame steps added up to.
    const float rate = _currentDriftPower / length;
    _drainTween.Kill();
    _drainTween = Tweens::Float(*this, 0.0f, 1.0f, _boostTime, [this, rate](float) { ChangeDriftPower(-rate); })
                      .SetEase(Ease::Linear)
                      .OnComplete([this] { _currentDriftPower = 0; });
    BoostUtility(_boostTime);
}

LayerMask KartController::PassedLayers() const { return Layers::GetMask("Enemy") | boostPassLayers; }

// Switches whole layer pairs in the world, not just this bike's collider, so anything else on the
// bike's layer is affected too.
void KartController::PassThrough(LayerMask layers, bool pass) {
    const int own = gameObject().Layer();
    for (int layer = 0; layer < Layers::kCount; ++layer)
        if (layers & Layers::Bit(layer)) Physics::IgnoreLayerCollision(GetWorld(), own, layer, pass);
}

void KartController::RestoreCollisionsLater(LayerMask layers) {
    // A boost begun meanwhile keeps passing through.
    Tweens::DelayedCall(this, ENEMY_RESTORE_DELAY, [this, layers] {
        if (!_isBoosting) PassThrough(layers, false);
    }).SetIgnoreTimeScale();
}

void KartController::BoostUtility(float time) {
    // Set before the speed is raised, since Update would otherwise put it back to maxSpeed on the
    // next frame.
    _isBoosting = true;
    onBoost.Invoke();
    const LayerMask passed = PassedLayers();
    PassThrough(passed, true);

    // A boost on top of a boost restarts the ramp instead of two ramps fighting over the speed.
    _speedTween.Kill();
    // From a cruising speed of 30 and a multiplier of 3, the boost jumps to 90 and falls evenly
    // back to 30, after which Update takes over again.
    const float to = _currentSpeed;
    const float from = _currentSpeed * boostSpeedMultiplier;
    _currentSpeed = from;
    _speedTween = Tweens::Float(*this, from, to, std::max(0.0f, time), [this](float v) { _currentSpeed = v; })
                      .SetEase(Ease::Linear)
                      .OnComplete([this, passed] {
                          // Has to be cleared before the delayed call fires, as that call leaves
                          // collisions off while a boost runs. DisableEnemy clears the obstacles
                          // within this delay, before the bike can hit them again.
                          _isBoosting = false;
                          RestoreCollisionsLater(passed);
                          DisableEnemy();
                          onBoostComplete.Invoke();
                      });
}

void KartController::EndBoost() {
    if (!_isBoosting) return;
    // Both tweens are stopped before the fields are reset; left running, they would go on writing
    // the speed and draining the bar after the crash.
    _speedTween.Kill();
    _drainTween.Kill();
    _isBoosting = false;
    _currentSpeed = maxSpeed;
    // Goes through SetDriftPower so that the listeners of whileDrift see the bar drop; an empty
    // bar reports nothing.
    if (_currentDriftPower > 0) SetDriftPower(0);
    RestoreCollisionsLater(PassedLayers());
    onBoostComplete.Invoke();
}

// Projects the velocity onto the heading, so sideways slip doesn't count, and a bike held by a
// wall reads near 0 while CurrentSpeed is still 30.
float KartController::MeasuredSpeed() const {
    if (!_rigidbody) return 0.0f;
    return glm::dot(_rigidbody->Velocity(), _rigidbody->Rotation() * kForward);
}

void KartController::DisableEnemy() {
    // The road the bike rides on first: what stands on it shrinks away where it stands, before the
    // bike meets it again. Shoved, an obstacle ahead would travel on along the bike's lane, and be
    // caught up with a second later. The shove takes what is left around the bike, off the road.
    std::vector<GameObject*> onTheRoad;
    // The reach grows with the cruising speed: 2 seconds at a maxSpeed of 30 clear 60 units ahead.
    // What is found here is handed to the shove below, so that it is left out there.
    if (clearAheadSeconds > 0)
        onTheRoad = ClearObstaclesAlong(transform().Position(), OBSTACLE_CLEAR_RADIUS, clearAheadSeconds * maxSpeed,
                                        obstacleLayer);
    ShoveObstaclesAway(transform().Position(), OBSTACLE_CLEAR_RADIUS, obstacleLayer, _obstacleResults,
                       [] { return 10.0f; }, [] { return Random::Range(1.0f, 2.0f); }, onTheRoad);
}

} // namespace Tolvan::Movement
