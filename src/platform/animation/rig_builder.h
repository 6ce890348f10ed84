#pragma once
// Runs rigs after animation, every late frame, in the order of its layers. Build it again whenever
// the bones change (a new model under the rig's constraints); until then the constraints keep their
// old bones, and those that have gone away are skipped.
#include <vector>

#include "platform/animation/rig.h"
#include "platform/component.h"

namespace Tolvan::Platform {

class RigBuilder : public Component {
public:
    std::vector<Rig*> layers;

    void Fields(FieldList& f) override { f("layers", layers); }

    // Rebinds every layer's constraints to the bones they now name.
    void Build();
    // One evaluation of every layer (the late frame does this).
    void Evaluate();

    void Start() override;
    void LateUpdate() override { Evaluate(); }

private:
    bool built_ = false;
};

} // namespace Tolvan::Platform
