/*
 * Steps a world's cameras and turns their proposals into one view. A brain updates the virtual
 * cameras, picks one, and copies its final state or blends toward it into a stored output, which
 * it then puts on its own transform. Because that output is kept between steps, a switch can start
 * from the view as it stands. Virtual cameras report back when they are disabled or jump, so that
 * the brains' raw pointers and stored placements keep up.
 */
#include "platform/camera/camera_brain.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {

// Smoothstep: the slope is zero at both ends, so a blend starts and stops softly. The clamp is
// needed because the last step of a blend can pass 1.
float EaseInOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

void CameraSystem::AfterUpdate() {
    // A copy, since a brain enabled or disabled during a step changes `brains` and would
    // invalidate the loop.
    auto stepping = brains;
    const float dt = JoinedWorld() ? JoinedWorld()->Get<Time>().DeltaTime() : 0.0f;
    for (CameraBrain* b : stepping) b->ManualUpdate(dt);
}

void CameraSystem::OnObjectDestroyed(GameObject& obj) {
    const Transform* t = &obj.transform();
    for (VirtualCamera* cam : cameras) cam->ForgetTarget(t);
}

void CameraBrain::Install(World& world) {
    CameraSystem& s = world.Get<CameraSystem>();
    if (s.installed) return;
    s.installed = true;
    world.AddSystem(&s);
}

CameraBrain* CameraBrain::Active(const World& world) {
    const CameraSystem* s = world.TryGetSubsystem<CameraSystem>();
    return !s || s->brains.empty() ? nullptr : s->brains.back();
}

void CameraBrain::OnEnable() {
    CameraSystem& s = GetSubsystem<CameraSystem>();
    if (!listed_) {
        s.brains.push_back(this);
        listed_ = true;
    }
    if (!s.installed)
        Log::Warning("CameraBrain is enabled but the camera system is not installed in this world (CameraBrain::Install)");
    // `hasOutput_` stays false here, so the first camera picked cuts in instead of blending from
    // the object's own place.
    if (!hasOutput_) {
        output_.position = transform().Position();
        output_.rotation = transform().Rotation();
    }
}

void CameraBrain::OnDisable() {
    if (!listed_) return;
    auto& l = GetSubsystem<CameraSystem>().brains;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    listed_ = false;
}

void CameraBrain::NotifyCameraDisabled(VirtualCamera* cam) {
    for (CameraBrain* b : cam->GetSubsystem<CameraSystem>().brains) {
        // Freezes the outgoing camera's last placement, so a running blend goes on from a fixed
        // start.
        if (b->from_ == cam) {
            b->fromSnapshot_ = cam->FinalState();
            b->from_ = nullptr;
        }
        if (b->live_ == cam) b->live_ = nullptr; // the next step blends from the last output to the new pick
    }
}

void CameraBrain::NotifyCameraWarped(VirtualCamera* cam, const glm::vec3& delta) {
    for (CameraBrain* b : cam->GetSubsystem<CameraSystem>().brains) {
        if (b->live_ != cam && b->from_ != cam) continue;
        if (b->blending_ && !b->from_) b->fromSnapshot_.position += delta;
        if (b->hasOutput_) b->output_.position += delta;
    }
}

VirtualCamera* CameraBrain::Pick() const {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* c : VirtualCamera::Active(GetWorld())) {
        // Ties go by activation order, not by list position, which shifts when a camera is
        // disabled.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->ActivationOrder() > best->ActivationOrder()))
            best = c;
    }
    return best;
}

void CameraBrain::ManualUpdate(float dt) {
    auto cams = VirtualCamera::Active(GetWorld());
    for (VirtualCamera* c : cams) c->UpdateState(dt);

    VirtualCamera* best = Pick();
    if (best != live_) {
        if (best && hasOutput_ && defaultBlend > 0) {
            // Blend from the outgoing camera while it still runs, else from where the view is now.
            from_ = (!blending_ && live_) ? live_ : nullptr;
            fromSnapshot_ = output_;
            blending_ = true;
            blendElapsed_ = 0;
        } else {
            blending_ = false;
            from_ = nullptr;
        }
        live_ = best;
    }
    if (!live_) return; // no camera: the view stays where it was

    CameraState target = live_->FinalState();
    if (blending_) {
        blendElapsed_ += dt;
        // With a 0.5 s blend, 0.125 s in gives t = 0.25, eased to about 0.156. The test covers a
        // `defaultBlend` set to 0 during a blend, which then ends at once.
        float t = defaultBlend > 0 ? blendElapsed_ / defaultBlend : 1.0f;
        CameraState from = from_ ? from_->FinalState() : fromSnapshot_;
        output_ = CameraState::Lerp(from, target, EaseInOut(t));
        if (t >= 1.0f) {
            blending_ = false;
            from_ = nullptr;
        }
    } else {
        output_ = target;
    }
    hasOutput_ = true;
    // The roll goes on the transform only; `output_.rotation` stays without it, since the lens
    // carries it.
    transform().SetPositionAndRotation(output_.position, output_.ViewRotation());
}

} // namespace Tolvan::Platform
