/*
 * Computes where each virtual camera wants to be. UpdateState moves a stored placement toward the
 * follow target, pulls it in front of obstructions, then turns it toward the aim target from the
 * place just reached. FinalState adds lens and shake to a copy, so the damping never chases the
 * shake. Enabled cameras sit in their world's camera system, each remembering its slot there, and
 * `hasState` tells whether the next update damps from the stored placement or snaps.
 */
#include "platform/camera/virtual_camera.h"

#include <cmath>
#include <stb/stb_perlin.h>

#include "platform/camera/camera_brain.h"
#include "platform/camera/camera_state.h"
#include "platform/game_object.h"
#include "platform/physics/physics.h"
#include "platform/time.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

namespace {

// The share of the remaining gap closed in `dt`: 99 % of it in `seconds`, whatever the frame rate.
float DampShare(float seconds, float dt) {
    // Tested before `dt`, so a rigid axis closes its gap even in a step of zero time, and the
    // division below never sees zero.
    if (seconds <= 0) return 1.0f;
    if (dt <= 0) return 0.0f;
    constexpr float kLnResidual = 4.60517f; // -ln(0.01)
    // With `seconds` = 1, a step of 0.5 s closes 90 % of the gap; two such steps leave 0.1 * 0.1 =
    // 1 %, the same as one step of 1 s.
    return 1.0f - std::exp(-kLnResidual * dt / seconds);
}

glm::quat Heading(const Transform& t) {
    glm::vec3 f = t.Forward();
    f.y = 0;
    // A target facing straight up or down has no heading; normalizing its flattened forward would
    // divide by zero.
    if (glm::length(f) < 1e-5f) return glm::quat(1, 0, 0, 0);
    return glm::quatLookAtLH(glm::normalize(f), glm::vec3(0, 1, 0));
}

float Noise(double t, float channel, float seed) {
    // Sample along x; every channel runs on its own line of the noise field.
    return stb_perlin_noise3(static_cast<float>(std::fmod(t, 4096.0)) + 0.5f, channel * 7.31f + 0.37f, seed, 0, 0, 0);
}

} // namespace

const std::vector<VirtualCamera*>& VirtualCamera::Active(const World& world) {
    static const std::vector<VirtualCamera*> none; // a world without cameras
    const CameraSystem* s = world.TryGetSubsystem<CameraSystem>();
    return s ? s->cameras : none;
}

void VirtualCamera::OnEnable() {
    CameraSystem& s = GetSubsystem<CameraSystem>();
    // Renewed even when the camera is already listed, so enabling it counts as the most recent
    // among equal priorities.
    activation_ = ++s.activations;
    // Zero means not drawn yet; the added 0.25 keeps an id divisible by 97 from giving zero. The
    // seed then stays the same for the camera's life.
    if (noiseSeed_ == 0) noiseSeed_ = static_cast<float>(InstanceId() % 97) * 1.618f + 0.25f;
    if (slot_ >= 0) return;
    slot_ = static_cast<int32_t>(s.cameras.size());
    s.cameras.push_back(this);
}

void VirtualCamera::OnDisable() {
    if (slot_ < 0) return;
    CameraBrain::NotifyCameraDisabled(this);
    // The last camera fills the gap: with A, B, C in slots 0, 1, 2, disabling A leaves C, B. If
    // this camera is itself the last, the moves change nothing, which is why `slot_` is cleared
    // only afterwards.
    auto& l = GetSubsystem<CameraSystem>().cameras;
    VirtualCamera* last = l.back();
    l[slot_] = last;
    last->slot_ = slot_;
    l.pop_back();
    slot_ = -1;
    hasState = false; // re-enabled later, it starts at its place rather than damping from a stale one
}

void VirtualCamera::Prioritize() { activation_ = ++GetSubsystem<CameraSystem>().activations; }

// Asks only the most recently enabled brain. An incoming camera counts from the first step of its
// blend, as the brain makes it live there.
bool VirtualCamera::IsLive() const {
    CameraBrain* b = CameraBrain::Active(GetWorld());
    return b && b->ActiveVirtualCamera() == this;
}

void VirtualCamera::ForgetTarget(const Transform* t) {
    if (follow == t) follow = nullptr;
    if (lookAt == t) lookAt = nullptr;
    // The seen pointers go too; otherwise a new transform at the same address would pass for the
    // old target and be judged by its expired token.
    if (followSeen_ == t) followSeen_ = nullptr;
    if (lookAtSeen_ == t) lookAtSeen_ = nullptr;
}

void VirtualCamera::CheckTargets() {
    // A target destroyed while no brain was listening leaves an expired life token behind.
    if (follow != followSeen_) {
        followSeen_ = follow;
        followLife_ = follow ? follow->gameObject().LifeToken() : std::weak_ptr<const void>();
    } else if (follow && followLife_.expired()) {
        follow = followSeen_ = nullptr;
    }
    if (lookAt != lookAtSeen_) {
        lookAtSeen_ = lookAt;
        lookAtLife_ = lookAt ? lookAt->gameObject().LifeToken() : std::weak_ptr<const void>();
    } else if (lookAt && lookAtLife_.expired()) {
        lookAt = lookAtSeen_ = nullptr;
    }
}

glm::vec3 VirtualCamera::Unobstructed(const glm::vec3& position) const {
    if (!obstructionLayers || !follow) return position;
    const glm::vec3 from = follow->Position() + glm::vec3(0, obstructionLift, 0);
    const glm::vec3 way = position - from;
    const float length = glm::length(way);
    if (length < 1e-4f) return position;
    RaycastHit hit;
    // The ray reaches a margin past the camera, so a wall just behind it counts too: at length 6
    // and margin 0.3, a hit at 6.1 puts the camera at 5.8. A hit closer than the margin puts it at
    // the ray's start.
    if (!Physics::Raycast(from, way / length, hit, length + obstructionMargin, obstructionLayers, QueryTriggerInteraction::Ignore))
        return position;
    return from + way / length * std::max(0.0f, hit.distance - obstructionMargin);
}

void VirtualCamera::UpdateState(float dt) {
    // Without the `hasState` test, a camera disabled and enabled again within one frame would keep
    // its old placement until the next.
    if (updatedFrame_ == Clock().FrameCount() && hasState) return; // once per frame, whichever brain asks
    updatedFrame_ = Clock().FrameCount();
    CheckTargets();
    const bool snap = !hasState;

    if (follow) {
        glm::quat frame(1, 0, 0, 0);
        if (followBinding == FollowBinding::TargetHeading) frame = Heading(*follow);
        else if (followBinding == FollowBinding::TargetRotation) frame = follow->Rotation();
        glm::vec3 desired = follow->Position() + frame * followOffset;
        if (snap) {
            statePosition = desired;
        } else {
            // Damp each axis of the gap in the binding frame: sideways, up and along the target.
            glm::vec3 gap = glm::inverse(frame) * (desired - statePosition);
            for (int i = 0; i < 3; ++i) gap[i] *= DampShare(damping[i], dt);
            statePosition += frame * gap;
        }
        // The pulled-in place becomes the stored one, so when the way clears the camera damps back
        // out from there instead of jumping.
        statePosition = Unobstructed(statePosition);
        transform().SetPosition(statePosition);
    } else {
        statePosition = transform().Position();
    }

    if (lookAt) {
        glm::vec3 aim = lookAt->Position() + Heading(*lookAt) * lookAtOffset;
        glm::vec3 dir = aim - statePosition;
        float len = glm::length(dir);
        glm::vec3 up(0, 1, 0);
        // An aim point at the camera, or straight above or below it, gives no usable look
        // rotation; the previous one is kept, or the transform's on a first update.
        if (len > 1e-4f && glm::length(glm::cross(dir / len, up)) > 1e-4f) {
            glm::quat desired = glm::quatLookAtLH(dir / len, up);
            stateRotation = snap ? desired : glm::slerp(stateRotation, desired, DampShare(aimDamping, dt));
        } else if (snap) {
            stateRotation = transform().Rotation();
        }
        transform().SetRotation(stateRotation);
    } else {
        stateRotation = transform().Rotation();
    }

    // Summing the phase lets the frequency gain change without a jump in the shake: 0.02 s at
    // frequency 6 and gain 0.5 adds 0.06.
    noiseTime_ += static_cast<double>(dt) * noise.frequency * noise.frequencyGain;
    hasState = true;
}

CameraState VirtualCamera::FinalState() const {
    CameraState s;
    s.position = statePosition;
    s.rotation = stateRotation;
    s.lens = lens;
    if (noise.amplitudeGain != 0) {
        const float g = noise.amplitudeGain;
        glm::vec3 p(Noise(noiseTime_, 0, noiseSeed_), Noise(noiseTime_, 1, noiseSeed_), Noise(noiseTime_, 2, noiseSeed_));
        glm::vec3 r(Noise(noiseTime_, 3, noiseSeed_), Noise(noiseTime_, 4, noiseSeed_), Noise(noiseTime_, 5, noiseSeed_));
        s.position += stateRotation * (p * noise.positionAmplitude * g);
        glm::vec3 rad = glm::radians(r * noise.rotationAmplitude * g);
        s.rotation = stateRotation * glm::quat(rad);
    }
    return s;
}

// Shifts the stored placement by the whole jump, so the next update finds the same gap to the
// target as before. Without a state there is nothing to shift, as the next update snaps anyway.
void VirtualCamera::OnTargetObjectWarped(Transform* target, const glm::vec3& delta) {
    // Only the follow target carries the camera; an aim target that jumps is simply looked at again.
    if (!target || target != follow || !hasState) return;
    statePosition += delta;
    transform().SetPosition(statePosition);
    CameraBrain::NotifyCameraWarped(this, delta);
}

} // namespace Tolvan::Platform
