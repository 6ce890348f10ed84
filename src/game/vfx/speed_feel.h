#pragma once
// The picture answers the cruising speed: from `lowSpeed` to `highSpeed` the follow camera's view
// widens by up to `fieldOfViewGain` degrees and the speed lines stream at up to their full rate.
// While a boost's own look runs (from the boost's start to the return of its view after its end,
// told through BoostStarted and BoostEnded) it stays out of the way; then it eases the view to
// where the speed puts it.
#include "game/movement/kart_controller.h"
#include "platform/camera/virtual_camera.h"
#include "platform/component.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Vfx {

class SpeedFeel : public Platform::Component {
public:
    static constexpr float BASE_FIELD_OF_VIEW = 60.0f;
    static constexpr float VIEW_RATE = 8.0f;       // degrees per second toward the speed's view
    static constexpr float AFTER_BOOST_TIME = 1.0f; // the boost's view returns over this long
    static constexpr float LINES_FROM = 0.05f;     // share of the range from which the lines stream

    Movement::KartController* kart = nullptr;
    Platform::VirtualCamera* virtualCamera = nullptr;
    Platform::ParticleSystem* speedLines = nullptr;
    float lowSpeed = 25.0f;
    float highSpeed = 60.0f;
    float fieldOfViewGain = 12.0f;

    void Fields(Platform::FieldList& f) override {
        f("kart", kart)("virtualCamera", virtualCamera)("speedLines", speedLines)("lowSpeed", lowSpeed)(
            "highSpeed", highSpeed)("fieldOfViewGain", fieldOfViewGain);
    }
    void Start() override;
    void LateUpdate() override;
    void BoostStarted();
    void BoostEnded();

    // 0 at lowSpeed and below, 1 at highSpeed and above.
    float Share(float speed) const;

private:
    float _fullRate = 0;
    bool _boostLook = false;
    float _sinceBoost = AFTER_BOOST_TIME;
};

} // namespace Tolvan::Vfx
