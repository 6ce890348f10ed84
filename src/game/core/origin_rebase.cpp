#include "game/core/origin_rebase.h"

#include "platform/game_object.h"

namespace Tolvan {

using namespace Platform;

namespace {
// Components that keep world positions of their own (world-space particles, trails) move along.
void NotifyShift(GameObject& root, const glm::vec3& delta) {
    root.ForEachInHierarchy([&](GameObject& go) {
        for (size_t i = 0; i < go.Components().size(); ++i) go.Components()[i]->OnOriginShift(delta);
    });
}
} // namespace

void OriginRebase::Start() { StartRoutine(Watch()); }

bool OriginRebase::PastThreshold() const { return player && player->Position().z >= threshold; }

Routine OriginRebase::Watch() {
    for (;;) {
        co_await WaitUntil{[this] { return PastThreshold(); }};
        Rebase();
    }
}

void OriginRebase::Rebase() {
    if (!player) return;
    const glm::vec3 p = player->Position();
    const float d = p.z;
    const glm::vec3 delta(0, 0, -d);
    // Moves the body and its transform together (a separate write to the transform would
    // also cut short the body's interpolation).
    player->SetPosition({p.x, p.y, 0});
    if (virtualCamera) virtualCamera->OnTargetObjectWarped(&player->transform(), delta);
    NotifyShift(player->gameObject(), delta);
    for (GameObject* spawner : spawners) {
        if (!spawner) continue;
        for (Transform* child : spawner->transform().Children()) {
            glm::vec3 lp = child->LocalPosition();
            lp.z -= d;
            child->SetLocalPosition(lp);
            NotifyShift(child->gameObject(), delta);
        }
    }
}

void RegisterOriginRebaseType() { Component::Register<OriginRebase>("OriginRebase"); }

} // namespace Tolvan
