#pragma once
// The HUD's speedometer: the bike's measured speed (what the body really rides at, not the speed it
// is asked for) in kilometres per hour, as a whole number.
#include <string>

#include "game/movement/kart_controller.h"
#include "platform/component.h"
#include "platform/ui/text.h"

namespace Tolvan::Menus::InGame {

class Speedometer : public Platform::Component {
public:
    static constexpr float KMH_PER_UNIT_PER_SECOND = 3.6f; // one world unit is one metre

    Movement::KartController* kart = nullptr;
    Platform::UI::Text* speedText = nullptr;
    void Fields(Platform::FieldList& f) override { f("kart", kart)("speedText", speedText); }
    void Update() override;

    // The text shown for a speed in units per second: "0" and up, rounded to the nearest km/h.
    static std::string SpeedText(float unitsPerSecond);
};

} // namespace Tolvan::Menus::InGame
