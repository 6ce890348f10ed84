#pragma once
// Plays a particle burst when the rider drives into this object's trigger volume.
#include "platform/component.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Vfx {

class ImpactEffect : public Platform::Component {
public:
    Platform::ParticleSystem* impactEffect = nullptr;

    void Fields(Platform::FieldList& f) override { f("impactEffect", impactEffect); }
    void OnTriggerEnter(Platform::Collider& other) override;
};

} // namespace Tolvan::Vfx
