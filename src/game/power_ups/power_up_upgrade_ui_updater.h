#pragma once
// A shop panel for one power-up kind: its icon and name, its current and next strength, and the
// price of the next level ("MAX" at the highest).
#include <memory>

#include "game/power_ups/power_up_so.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::PowerUps {

class PowerUpUpgradeUIUpdater : public Platform::Component {
public:
    Platform::UI::Image* powerUpIcon = nullptr;
    Platform::UI::Text* powerUpName = nullptr;
    Platform::UI::Text* currentDuration = nullptr;
    Platform::UI::Text* nextDuration = nullptr;
    Platform::UI::Text* price = nullptr;
    std::shared_ptr<PowerUpSO> powerUpSO;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;

    void Fields(Platform::FieldList& f) override {
        f("powerUpIcon", powerUpIcon)("powerUpName", powerUpName)("currentDuration", currentDuration)(
            "nextDuration", nextDuration)("price", price)("powerUpSO", powerUpSO)("playerDataSO", playerDataSO);
    }
    void Start() override { UpdateUI(); }
    // Fills the panel from the record.
    void UpdateUI();
};

} // namespace Tolvan::PowerUps
