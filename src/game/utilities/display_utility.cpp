/*
 * Tracks the head starts held and the coins owed by each button, and writes both to the record
 * when CacheData is called. A press reaches Use, which spends a held one or passes on to Buy.
 * Buttons on the same record share one balance through the world's list, so a debt made on one
 * lowers what the others can afford.
 */
#include "game/utilities/display_utility.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

namespace Tolvan::Utilities {

using namespace Platform;

namespace {
// A world's buttons that spend coins, so that each knows what the others still owe.
struct LiveButtons {
    std::vector<DisplayUtility*> buttons;
};
} // namespace

void DisplayUtility::Fields(FieldList& f) {
    f("item", item)("playerData", playerData)("amountText", amountText)("priceText", priceText)(
        "enoughCoinColor", enoughCoinColor)("notEnoughCoinColor", notEnoughCoinColor)("priceObject", priceObject)(
        "button", button)("activateItem", activateItem);
}

void DisplayUtility::Awake() { GetSubsystem<LiveButtons>().buttons.push_back(this); }

// CoinsAvailable dereferences each pointer in the list, so a destroyed button must not stay there.
void DisplayUtility::OnDestroy() {
    auto& live = GetSubsystem<LiveButtons>().buttons;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// With 100 coins and two buttons priced at 60, buying on the first leaves 100 - 60 = 40, so the
// second refuses.
double DisplayUtility::CoinsAvailable() const {
    if (!playerData) return 0;
    double owed = 0;
    // A settled button's debt has already left coinCount; adding it here would charge it twice.
    for (const DisplayUtility* b : GetSubsystem<LiveButtons>().buttons)
        if (b->playerData == playerData && !b->_cached) owed += b->_coinInDebt;
    return playerData->playerData.coinCount - owed;
}

void DisplayUtility::OnEnable() {
    _currentAmount = 0;
    if (playerData && item) {
        const auto& held = playerData->playerData.consumableItems;
        auto it = held.find(item->ID());
        if (it != held.end()) _currentAmount = it->second;
    }
    Refresh();
}

void DisplayUtility::Start() {
    if (button) button->onClick.AddListener(this, &DisplayUtility::Use);
}

void DisplayUtility::AddAmount(int amount) {
    _currentAmount += amount;
    Refresh();
}

// Held items need no coins, so that branch returns before the price check and leaves the button's
// enabled state alone.
void DisplayUtility::Refresh() {
    if (_currentAmount > 0) {
        if (priceObject) priceObject->SetActive(false);
        if (amountText) {
            amountText->gameObject().SetActive(true);
            amountText->text = std::to_string(_currentAmount);
        }
        return;
    }
    if (priceObject) priceObject->SetActive(true);
    if (amountText) amountText->gameObject().SetActive(false);
    const int32_t price = item ? item->Price() : 0;
    const bool affordable = CoinsAvailable() >= price;
    if (priceText) {
        priceText->text = std::to_string(price);
        priceText->color = affordable ? enoughCoinColor : notEnoughCoinColor;
    }
    if (button) {
        if (affordable)
            button->EnableButton();
        else
            button->DisableButton();
    }
}

void DisplayUtility::Use() {
    if (_currentAmount <= 0) {
        Buy();
        return;
    }
    _currentAmount -= 1;
    activateItem.Invoke();
}

void DisplayUtility::Buy() {
    const int32_t price = item ? item->Price() : 0;
    if (CoinsAvailable() < price) {
        Log::Info("Not enough coins");
        return;
    }
    // The debt is booked before the effect runs, so a listener reading the balance already sees
    // it.
    _coinInDebt += price;
    activateItem.Invoke();
}

void DisplayUtility::CacheData() {
    // Settling twice would subtract the same debt again, hence the flag.
    if (!playerData || !item || _cached) return;
    playerData->playerData.consumableItems[item->ID()] = _currentAmount;
    playerData->playerData.coinCount -= _coinInDebt;
    _cached = true;
}

} // namespace Tolvan::Utilities
