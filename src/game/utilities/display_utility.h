#pragma once
// A head-start button of the run: uses a held head start, or sells one on credit when none is held;
// the record sees the uses and the debt only when the run ends (CacheData).
#include <cstdint>
#include <memory>

#include "game/character_customization/store_item_so.h"
#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/ui/text.h"

namespace Tolvan::Utilities {

class DisplayUtility : public Platform::Component {
public:
    std::shared_ptr<CharacterCustomization::StoreItemSO> item; // priced in coins
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData;
    Platform::UI::Text* amountText = nullptr;
    Platform::UI::Text* priceText = nullptr;
    glm::vec4 enoughCoinColor{1, 1, 1, 1};
    glm::vec4 notEnoughCoinColor{1, 0.25f, 0.25f, 1};
    Platform::GameObject* priceObject = nullptr;
    Menus::CustomButton* button = nullptr;
    Platform::Hook<> activateItem; // the head-start effect

    void Fields(Platform::FieldList& f) override;

    void AddAmount(int amount);
    // Writes the run's outcome into the record: the number still held, and the coins owed paid.
    void CacheData();
    // Buys one on credit and uses it.
    void Buy();
    // The button's press: uses a held one, or buys one.
    void Use();

    int32_t CurrentAmount() const { return _currentAmount; }
    int32_t CoinInDebt() const { return _coinInDebt; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Refresh();
    // Coins the player can still spend on credit: the balance less what every head-start button
    // on the same record owes already.
    double CoinsAvailable() const;
    int32_t _currentAmount = 0;
    int32_t _coinInDebt = 0;
    bool _cached = false;
};

} // namespace Tolvan::Utilities
