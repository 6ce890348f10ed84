/*
 * Builds its rigs at start unless Build has already run, then evaluates the active ones in layer
 * order.
 */
#include "platform/animation/rig_builder.h"

#include "platform/game_object.h"

namespace Tolvan::Platform {

void RigBuilder::Build() {
    for (Rig* rig : layers)
        if (rig) rig->Build();
    built_ = true;
}

void RigBuilder::Start() {
    if (!built_) Build();
}

void RigBuilder::Evaluate() {
    for (Rig* rig : layers)
        if (rig && rig->IsActiveAndEnabled()) rig->Evaluate();
}

} // namespace Tolvan::Platform
