#pragma once
// Behind the bike upgrade panel's buy button: buys the browsed bike's next upgrade level with coins,
// each level lengthening its nitro boost.
#include <memory>

#include "game/character_customization/bike_so.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::CharacterCustomization {

class UpgradeBike : public Platform::Component {
public:
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::Hook<> onUpgradeSuccess;
    Platform::Hook<> onNotEnoughCoins;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("onUpgradeSuccess", onUpgradeSuccess)("onNotEnoughCoins", onNotEnoughCoins);
    }

    // The bike to upgrade (the bike tab hands over the browsed one).
    void SetBikeSO(std::shared_ptr<BikeSO> bike) { _bikeSO = std::move(bike); }
    const std::shared_ptr<BikeSO>& Bike() const { return _bikeSO; }
    // Pays for the next level and stores it (the first upgrade stores level 0). At the highest level
    // nothing happens; without the coins only onNotEnoughCoins fires.
    void Upgrade();

private:
    std::shared_ptr<BikeSO> _bikeSO;
};

} // namespace Tolvan::CharacterCustomization
