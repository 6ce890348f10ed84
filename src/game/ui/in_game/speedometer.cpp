/*
 * Shows the kart's measured speed in whole km/h, writing the text only when the string differs.
 */
#include "game/ui/in_game/speedometer.h"

#include <cmath>

#include "game/movement/kart_controller.h"

namespace Tolvan::Menus::InGame {

std::string Speedometer::SpeedText(float unitsPerSecond) {
    // NaN and infinity read as 0, as do negative speeds; 10 units per second gives 36.
    const float kmh = std::isfinite(unitsPerSecond) ? std::max(0.0f, unitsPerSecond) * KMH_PER_UNIT_PER_SECOND : 0.0f;
    return std::to_string(static_cast<long>(std::lround(kmh)));
}

void Speedometer::Update() {
    if (!speedText || !kart) return;
    std::string shown = SpeedText(kart->MeasuredSpeed());
    if (shown != speedText->text) speedText->text = std::move(shown);
}

} // namespace Tolvan::Menus::InGame
