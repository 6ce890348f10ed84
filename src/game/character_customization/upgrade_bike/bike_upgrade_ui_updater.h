#pragma once
// The bike upgrade panel: the browsed bike's picture and name, its boost now and at the next level,
// and the price of that level ("MAX" twice at the highest level).
#include <memory>
#include <string>

#include "game/character_customization/bike_so.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class BikeUpgradeUIUpdater : public Platform::Component {
public:
    Platform::UI::Image* bikeIcon = nullptr;
    Platform::UI::Text* bikeName = nullptr;
    Platform::UI::Text* currentDuration = nullptr;
    Platform::UI::Text* nextDuration = nullptr;
    Platform::UI::Text* price = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;

    void Fields(Platform::FieldList& f) override {
        f("bikeIcon", bikeIcon)("bikeName", bikeName)("currentDuration", currentDuration)("nextDuration", nextDuration)(
            "price", price)("playerDataSO", playerDataSO);
    }

    void SetBikeSO(std::shared_ptr<BikeSO> bike) { _bikeSO = std::move(bike); }
    void UpdateUI();

    // Seconds in their shortest general form with an "s": 5 -> "5s", 5.5 -> "5.5s".
    static std::string Seconds(float seconds);

private:
    std::shared_ptr<BikeSO> _bikeSO;
};

} // namespace Tolvan::CharacterCustomization
