/*
 * Advances the clip's time each frame and writes every bound bone as its rest pose plus the
 * track's offset. The rest pose is captured when binding, and ApplyPose binds again by itself when
 * the clip or the bones have changed.
 */
#include "platform/animation/animator.h"

#include "platform/game_object.h"
#include "platform/time.h"

namespace Tolvan::Platform {
namespace {

Transform* FindBone(GameObject& root, const std::string& name) {
    Transform* found = nullptr;
    root.ForEachInHierarchy([&](GameObject& go) {
        // The first match in the walk wins. Objects marked for destruction are passed over, so a
        // replaced model's old bones aren't picked over new ones of the same name.
        if (!found && !go.MarkedForDestroy() && go.Name() == name) found = &go.transform();
    });
    return found;
}

} // namespace

void Animator::Rebind() {
    bindings_.clear();
    boundClip_ = clip;
    bound_ = true;
    if (!clip) return;
    for (const AnimationTrack& track : clip->tracks) {
        Transform* bone = FindBone(gameObject(), track.bone);
        // Tracks without a bone get no binding, so they don't make BoundCount fall short and force
        // a rebind each frame.
        if (!bone) continue;
        bindings_.push_back({&track, bone, bone->gameObject().LifeToken(), bone->LocalPosition(), bone->LocalRotation()});
    }
}

size_t Animator::BoundCount() const {
    size_t n = 0;
    for (const auto& b : bindings_)
        if (!b.life.expired()) ++n;
    return n;
}

void Animator::ApplyPose() {
    // A bone that went away (a replaced model) means new bones to find.
    if (!bound_ || boundClip_ != clip || BoundCount() < bindings_.size()) Rebind();
    if (!clip) return;
    for (const Binding& b : bindings_) {
        if (b.life.expired()) continue;
        const AnimationClip::Sample s = clip->Evaluate(*b.track, time_);
        b.bone->SetLocalRotation(b.restRotation * s.rotation);
        b.bone->SetLocalPosition(b.restPosition + s.position);
    }
}

void Animator::Update() {
    time_ += Clock().DeltaTime() * speed;
    ApplyPose();
}

} // namespace Tolvan::Platform
