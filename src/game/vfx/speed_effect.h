#pragma once
// A boost's look: the camera's view widens, speed lines stream past and the nitro flame burns.
#include "platform/component.h"
#include "platform/camera/virtual_camera.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Vfx {

class SpeedEffect : public Platform::Component {
public:
    static constexpr float NORMAL_FIELD_OF_VIEW = 60.0f;
    static constexpr float BOOST_FIELD_OF_VIEW = 80.0f;
    static constexpr float FIELD_OF_VIEW_TIME = 1.0f;

    Platform::VirtualCamera* virtualCamera = nullptr;
    Platform::ParticleSystem* speedEffect = nullptr; // speed lines
    Platform::ParticleSystem* nitroEffect = nullptr; // the selected nitro item's flame

    void Fields(Platform::FieldList& f) override {
        f("virtualCamera", virtualCamera)("speedEffect", speedEffect)("nitroEffect", nitroEffect);
    }

    void PlaySpeedEffect();
    void StopSpeedEffect();
    // The nitro flame of the selected nitro item, once it has loaded.
    void SetUpNitroEffect(Platform::ParticleSystem* effect) { nitroEffect = effect; }
};

} // namespace Tolvan::Vfx
