/*
 * Drains the slider by frame time, using the slider itself as the only store of the remaining
 * fraction.
 */
#include "game/power_ups/power_up_ui_updater.h"

#include "platform/time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace Tolvan::PowerUps {

using namespace Platform;

void PowerUpUIUpdater::Start() {
    UpdateDuration();
}

// Leaves the slider's value alone: a refill also needs UpdateDuration.
void PowerUpUIUpdater::UpdateUI(std::string powerUpName, std::shared_ptr<Sprite> powerUpIcon, float duration) {
    _powerUpName = std::move(powerUpName);
    _duration = duration;
    if (icon) icon->sprite = std::move(powerUpIcon);
}

void PowerUpUIUpdater::UpdateDuration() {
    if (slider) slider->SetValue(1);
}

const glm::vec4* PowerUpUIUpdater::ColorFor(float value) const {
    const size_t n = colors.size();
    // With three colours the thresholds are 2/3, 1/3 and 0, so 0.5 picks the second; a negative
    // value passes them all and takes the last.
    for (size_t i = 0; i < n; ++i)
        if (value >= static_cast<float>(n - 1 - i) / static_cast<float>(n)) return &colors[i];
    return n ? &colors.back() : nullptr;
}

void PowerUpUIUpdater::Update() {
    if (!slider) return;
    // A duration of zero or less empties the bar at once instead of dividing by it.
    const float value = _duration > 0 ? slider->Value() - Clock().DeltaTime() / _duration : 0.0f;
    slider->SetValue(value);
    if (value <= 0) OnPowerUpEnd.Invoke(_powerUpName);
    if (fillImage)
        if (const glm::vec4* c = ColorFor(slider->Value())) fillImage->color = *c;
}

} // namespace Tolvan::PowerUps
