/*
 * Gathers the constraints of its hierarchy in Build and solves them in the order found.
 * constraints_ and lives_ run in parallel, so they must grow and clear together.
 */
#include "platform/animation/rig.h"

#include <algorithm>

#include "platform/game_object.h"

namespace Tolvan::Platform {

void Rig::SetWeight(float w) { weight_ = std::clamp(w, 0.0f, 1.0f); }

void Rig::Build() {
    constraints_.clear();
    lives_.clear();
    std::vector<RigConstraint*> found;
    gameObject().GetComponentsInChildren(found, true);
    for (RigConstraint* c : found) {
        // A constraint left out here stays out until the next Build, even if it is enabled sooner.
        if (!c->gameObject().ActiveInHierarchy() || !c->Enabled()) {
            c->Unbind();
            continue;
        }
        if (!c->Bind()) continue;
        constraints_.push_back(c);
        lives_.push_back(c->gameObject().LifeToken());
    }
}

void Rig::Evaluate() {
    const float rigWeight = std::clamp(weight_, 0.0f, 1.0f);
    if (rigWeight <= 0.0f) return;
    for (size_t i = 0; i < constraints_.size(); ++i) {
        // Checked before the pointer is used, since a destroyed constraint leaves it dangling.
        if (lives_[i].expired()) continue;
        RigConstraint* c = constraints_[i];
        if (!c->IsActiveAndEnabled()) continue;
        const float w = rigWeight * std::clamp(c->weight, 0.0f, 1.0f);
        if (w > 0.0f) c->Solve(w);
    }
}

} // namespace Tolvan::Platform
