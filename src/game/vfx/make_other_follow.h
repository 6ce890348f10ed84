#pragma once
// Keeps a particle effect just above and ahead of its object (a trail that must not be a child,
// so it keeps world-space particles), and plays it while this component is enabled.
#include "platform/component.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Vfx {

class MakeOtherFollow : public Platform::Component {
public:
    Platform::ParticleSystem* target = nullptr;

    void Fields(Platform::FieldList& f) override { f("target", target); }
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    const float _yOffset = 0.6f;
    const float _zOffset = 0.3f;
};

} // namespace Tolvan::Vfx
