#pragma once
// The warning above a rival rider: on Flash() its renderer fades in, stays for 1.5 seconds, fades
// out (the flicker begins), flickers ten times and goes dark; the whole flash takes 2.8 seconds.
// Hooks mark the start of the flicker and the end of the flash.
#include <cstdint>
#include <memory>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/render/material.h"
#include "platform/tween/tween.h"

namespace Tolvan::Obstacle::RacingBoy {

class Flashing : public Platform::Component {
public:
    static constexpr float DURATION = 1.5f;             // seconds the warning is shown steadily
    static constexpr float FLICKERING_DURATION = 0.1f;  // seconds of one fade
    static constexpr int32_t FLICKERING_LOOP = 10;      // fades in the flicker

    Platform::Hook<> onFlashEnd;
    Platform::Hook<> onFlickeringStart;

    void Fields(Platform::FieldList& f) override { f("onFlashEnd", onFlashEnd)("onFlickeringStart", onFlickeringStart); }

    void Start() override;
    void OnDisable() override;

    // Restarts the flash from its beginning.
    void Flash();

    // The warning's opacity now (0 while dark).
    float Alpha() const;
    bool IsFlashing() const { return _sequence.IsPlaying(); }

private:
    void BuildSequence();
    Platform::Tween Fade(float to, float duration);

    std::shared_ptr<Platform::Material> _material;
    Platform::Tween _firstHalfTween;
    Platform::Sequence _sequence;
};

} // namespace Tolvan::Obstacle::RacingBoy
