#pragma once
// A power-up kind's definition: its icon and, per level, the price in coins of reaching it and the
// strength it gives (seconds for the magnet and missiles, uses for the shield).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "game/progress/power_up_type.h"
#include "platform/asset.h"
#include "platform/sprite.h"

namespace Tolvan::PowerUps {

class PowerUpSO : public Platform::Asset {
public:
    PowerUpType powerUpType = PowerUpType::CoinMagnet;
    std::shared_ptr<Platform::Sprite> powerUpIcon;
    std::vector<int32_t> powerUpCost;   // [L] = coins to reach level L; level 0 is the first purchase
    std::vector<int32_t> upgradeDetail; // [L] = strength at level L; as long as powerUpCost

    void Fields(Platform::FieldList& f) override {
        f("powerUpType", powerUpType)("powerUpIcon", powerUpIcon)("powerUpCost", powerUpCost)("upgradeDetail", upgradeDetail);
    }
    // Content is held to the equal-length rule as it is read.
    void OnLoaded() override;

    // Makes upgradeDetail as long as powerUpCost: values at existing indices stay, new ones are 0.
    // Run whenever the definition is edited; true when it had to change anything.
    bool OnValidate();

    // The kind's member name: "CoinMagnet", "Shield" or "Missile".
    std::string_view PowerUpName() const { return PowerUpTypeName(powerUpType); }
};

} // namespace Tolvan::PowerUps
