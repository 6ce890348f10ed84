#pragma once
// Raises the bike's cruising speed over the run: a ramp of KartController.maxSpeed from `minSpeed`
// to `maxSpeed` over `speedIncreaseDuration` seconds of game time, with the tween system's default
// easing. Scene wiring pauses and resumes it.
#include "platform/component.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

class KartController;

class IncreaseSpeed : public Platform::Component {
public:
    float minSpeed = 15.0f;
    float maxSpeed = 30.0f;
    float speedIncreaseDuration = 1.0f;

    void Fields(Platform::FieldList& f) override {
        f("minSpeed", minSpeed)("maxSpeed", maxSpeed)("speedIncreaseDuration", speedIncreaseDuration);
    }
    void Start() override;

    void Pause();
    void Resume();

private:
    KartController* _kartController = nullptr;
    Platform::Tween _tweener;
};

} // namespace Tolvan::Movement
