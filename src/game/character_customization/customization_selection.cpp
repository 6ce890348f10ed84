/*
 * Runs a garage tab from asset loading to purchase. Start loads the items by label, sorts them and
 * makes one card per item; a card click goes through Browse, which updates the preview via the
 * subclass's ShowAsset and then rewires the action button. That button leads to Select, which
 * writes the preference, or Buy, which charges and records ownership, and both refresh it
 * afterwards. Cards and items share indices, so the two lists must stay in the same order. The
 * bike tab also keeps the upgrade button and panel in step through hooks.
 */
#include "game/character_customization/customization_selection.h"

#include <algorithm>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/character_customization/upgrade_bike/bike_nitro_time_ui_updater.h"
#include "game/character_customization/upgrade_bike/bike_upgrade_ui_updater.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "game/core/extension_methods.h"
#include "game/core/level_purchase.h"
#include "platform/game_object.h"
#include "platform/prefs.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void CustomizationSelection::Fields(FieldList& f) {
    StoreItemPurchaseHandler::Fields(f);
    f("assetLabel", assetLabel)("customizationItemUIUpdater", customizationItemUIUpdater)("cardParent", cardParent)(
        "setUpSelectedPlayerModel", setUpSelectedPlayerModel)("onPurchaseSuccess", onPurchaseSuccess)(
        "actionButton", actionButton)("textOnActionButton", textOnActionButton)(
        "coinImageOnActionButton", coinImageOnActionButton);
}

std::string CustomizationSelection::SelectedId() const { return Prefs::GetString(Key(), DefaultValue()); }

void CustomizationSelection::Start() {
    // The default item costs nothing to own. Without this entry it would show a price as soon as
    // another item was selected.
    if (playerData) playerData->playerData.nonConsumableItems[DefaultValue()] = true;
    AssetHandle = Assets::LoadAssetsAsync(assetLabel);
    // Loading can finish after this component is destroyed, so the callback checks the token
    // before it touches any member.
    auto life = LifeToken();
    AssetHandle.OnCompleted([this, life](AsyncHandle h) {
        if (!Alive(life)) return;
        AssetHandle = h;
        _items = h.Assets<CustomizationItemSO>();
        // Stable, so items of equal price keep their loaded order: prices 500, 0, 500 become 0,
        // 500, 500 with the first 500 still ahead of the second.
        std::stable_sort(_items.begin(), _items.end(),
                         [](const auto& a, const auto& b) { return a->Price() < b->Price(); });
        MakeCards();
    });
}

void CustomizationSelection::MakeCards() {
    const std::string selected = SelectedId();
    Transform* parent = cardParent ? &cardParent->transform() : &transform();
    if (customizationItemUIUpdater) {
        for (size_t i = 0; i < _items.size(); ++i) {
            const auto& item = _items[i];
            auto* card = Instantiate(*customizationItemUIUpdater, parent);
            card->gameObject().SetName(item->ID()); // a card is found by its item's id
            card->gameObject().SetActive(true);
            card->SetUp(item->Icon(), item->ItemName());
            // The index stays valid because cards are appended in item order, one for each item.
            card->SetUpOnClicked([this, life = LifeToken(), i] {
                if (Alive(life)) Browse(i);
            });
            _assetUI.push_back(card);
            if (item->ID() == selected) {
                // Both browsed members are set before the hook fires, since the bike tab's
                // listeners read the browsed item from them.
                _currentViewedAssetItemUI = card;
                _currentViewedAssetSO = item;
                card->EnableChosenOverlay();
                UpdateActionButton(item);
                OnDefaultAssetSelected.Invoke();
            }
        }
    }
    OnAllAssetUICreated.Invoke();
    if (_currentViewedAssetItemUI) {
        // The reset dims the browsed card too, so its highlight has to come after it.
        ResetTabs();
        _currentViewedAssetItemUI->SetActive(PRESSED_COLOR);
    }
}

void CustomizationSelection::ResetTabs() {
    for (auto* card : _assetUI) card->SetInactive(NORMAL_COLOR);
}

void CustomizationSelection::Browse(size_t cardIndex) {
    if (cardIndex >= _assetUI.size() || cardIndex >= _items.size()) return;
    CustomizationItemUIUpdater* card = _assetUI[cardIndex];
    // A second click on the browsed card does nothing, which spares a model replacement and a new
    // fade.
    if (card == _currentViewedAssetItemUI) return;
    _currentViewedAssetItemUI = card;
    _currentViewedAssetSO = _items[cardIndex];
    ResetTabs();
    card->SetActive(PRESSED_COLOR);
    auto item = _currentViewedAssetSO; // ShowAsset may hand the browsed item on
    ShowAsset(item);
    UpdateActionButton(item);
}

void CustomizationSelection::SetActionClick(std::function<void()> action) {
    if (!actionButton) return;
    // Drops the previous action first. Otherwise one click would also run the action of an item
    // browsed earlier, such as buying it.
    if (_actionListener) actionButton->onClick.RemoveListener(_actionListener);
    _actionListener = actionButton->onClick.AddListener(std::move(action));
}

void CustomizationSelection::UpdateActionButton(const std::shared_ptr<CustomizationItemSO>& item) {
    if (!item) return;
    // Enabled up front because the item shown before may have been the selected one, which leaves
    // the button disabled.
    if (actionButton) actionButton->EnableButton();
    auto caption = [this](const std::string& s) {
        if (textOnActionButton) textOnActionButton->text = s;
    };
    // A null pointer hides the currency picture; otherwise the picture is shown with the given
    // sprite.
    auto currency = [this](const std::shared_ptr<Sprite>* icon) {
        if (!coinImageOnActionButton) return;
        coinImageOnActionButton->gameObject().SetActive(icon != nullptr);
        if (icon) coinImageOnActionButton->sprite = *icon;
    };
    if (item->ID() == SelectedId()) {
        caption("SELECTED");
        if (actionButton) actionButton->DisableButton();
        currency(nullptr);
        return;
    }
    // The click action holds the item weakly, so a registered listener does not keep it alive; if
    // the item is gone, the click does nothing.
    std::weak_ptr<CustomizationItemSO> weak = item;
    if (playerData && IsOwned(playerData->playerData, item->ID())) {
        caption("SELECT");
        currency(nullptr);
        SetActionClick([this, life = LifeToken(), weak] {
            if (auto i = weak.lock(); i && Alive(life)) Select(i);
        });
    } else {
        caption(ExtensionMethods::SeparateNumberWithComma(item->Price()));
        currency(&item->CurrencyIcon());
        SetActionClick([this, life = LifeToken(), weak] {
            if (auto i = weak.lock(); i && Alive(life)) Buy(i);
        });
    }
}

// The preference is written first because UpdateActionButton compares against the stored id to
// show "SELECTED". The marker goes to the browsed card, so the item passed in has to be the
// browsed one.
void CustomizationSelection::Select(const std::shared_ptr<CustomizationItemSO>& item) {
    Prefs::SetString(Key(), item->ID());
    Prefs::SaveInBackground();
    UpdateActionButton(item);
    for (auto* card : _assetUI) card->DisableChosenOverlay();
    if (_currentViewedAssetItemUI) _currentViewedAssetItemUI->EnableChosenOverlay();
}

void CustomizationSelection::Buy(const std::shared_ptr<CustomizationItemSO>& item) {
    // The check also takes the payment, so ownership is granted only once it returns true.
    if (!playerData || !CheckAndDeductCurrency(*item)) return;
    playerData->playerData.nonConsumableItems[item->ID()] = true;
    onPurchaseSuccess.Invoke();
    // The item is now owned but not selected, so the button turns from the price to "SELECT" and a
    // second click is needed to use it.
    UpdateActionButton(item);
}

void CustomizationSelection::OnEnable() {
    if (actionButton) actionButton->gameObject().SetActive(true);
    // Before the cards exist nothing is browsed, and MakeCards sets up the button later. On a
    // return to the tab this brings its caption and click action back.
    if (_currentViewedAssetSO) UpdateActionButton(_currentViewedAssetSO);
}

// ---- Bikes ----

void BikeCustomizationSelection::Fields(FieldList& f) {
    CustomizationSelection::Fields(f);
    f("upgradeButton", upgradeButton)("bikeUpgradeUIUpdater", bikeUpgradeUIUpdater)("upgradeBike", upgradeBike);
}

// Null when nothing is browsed or the browsed item is not a bike; callers must allow for both.
std::shared_ptr<BikeSO> BikeCustomizationSelection::BrowsedBike() const {
    return std::dynamic_pointer_cast<BikeSO>(_currentViewedAssetSO);
}

void BikeCustomizationSelection::ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) {
    auto bike = std::dynamic_pointer_cast<BikeSO>(item);
    if (setUpSelectedPlayerModel && bike) setUpSelectedPlayerModel->ReplaceBikeModel(*bike);
    // This and SetBikeSO read the browsed item rather than the parameter, which works because
    // Browse stores it before calling ShowAsset.
    UpdateUpgradeButton();
    SetBikeSO();
}

void BikeCustomizationSelection::UpdateUpgradeButton() {
    if (!upgradeButton) return;
    auto bike = BrowsedBike();
    const bool owned = bike && playerData && IsOwned(playerData->playerData, bike->ID());
    upgradeButton->gameObject().SetActive(owned);
    // This method runs on browsing, purchase and enabling, so the old listener is removed each
    // time to keep one panel update per click.
    if (_upgradeListener) upgradeButton->onClick.RemoveListener(_upgradeListener);
    _upgradeListener = upgradeButton->onClick.AddListener([this, life = LifeToken()] {
        if (Alive(life) && bikeUpgradeUIUpdater) bikeUpgradeUIUpdater->UpdateUI();
    });
}

void BikeCustomizationSelection::SetBikeSO() {
    auto bike = BrowsedBike();
    if (bikeUpgradeUIUpdater) bikeUpgradeUIUpdater->SetBikeSO(bike);
    if (upgradeBike) upgradeBike->SetBikeSO(bike);
}

void BikeCustomizationSelection::UpdateNitroTimeUI() {
    const auto& cards = AssetUI();
    for (size_t i = 0; i < cards.size() && i < _items.size(); ++i) {
        auto bike = std::dynamic_pointer_cast<BikeSO>(_items[i]);
        auto* levels = cards[i]->gameObject().GetComponentInChildren<BikeNitroTimeUIUpdater>(true);
        if (!bike || !levels) continue;
        // Levels count from zero and -1 means none, hence the added one. A stored level of 2 on a
        // bike with five cost entries is passed on as 3 out of 5, and a missing record as 0 out of
        // 5.
        const int64_t level = playerData ? StoredLevel(playerData->playerData.bikes, bike->ID()) : -1;
        levels->UpdateUI(static_cast<int>(level + 1), static_cast<int>(bike->cost.size()));
    }
}

void BikeCustomizationSelection::OnEnable() {
    CustomizationSelection::OnEnable();
    // Called directly as well as through the hooks, because on a later enable the cards already
    // exist and their creation hooks do not fire again.
    UpdateUpgradeButton();
    OnDefaultAssetSelected.AddListener(this, &BikeCustomizationSelection::UpdateUpgradeButton);
    OnDefaultAssetSelected.AddListener(this, &BikeCustomizationSelection::SetBikeSO);
    OnAllAssetUICreated.AddListener(this, &BikeCustomizationSelection::UpdateNitroTimeUI);
    // An upgrade changes a stored level, so the cards' level displays are refreshed after it.
    if (upgradeBike) upgradeBike->onUpgradeSuccess.AddListener(this, &BikeCustomizationSelection::UpdateNitroTimeUI);
    onPurchaseSuccess.AddListener(this, &BikeCustomizationSelection::UpdateUpgradeButton);
}

// Mirrors OnEnable: each listener added there is removed here, so switching tabs back and forth
// does not register it twice. The upgrade button is hidden so that it does not linger once this
// tab is off.
void BikeCustomizationSelection::OnDisable() {
    if (upgradeButton) upgradeButton->gameObject().SetActive(false);
    OnDefaultAssetSelected.RemoveListener(this, &BikeCustomizationSelection::UpdateUpgradeButton);
    OnDefaultAssetSelected.RemoveListener(this, &BikeCustomizationSelection::SetBikeSO);
    OnAllAssetUICreated.RemoveListener(this, &BikeCustomizationSelection::UpdateNitroTimeUI);
    if (upgradeBike) upgradeBike->onUpgradeSuccess.RemoveListener(this, &BikeCustomizationSelection::UpdateNitroTimeUI);
    onPurchaseSuccess.RemoveListener(this, &BikeCustomizationSelection::UpdateUpgradeButton);
}

// ---- Drivers and nitro trails ----

void DriverCustomizationSelection::ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) {
    // Takes the item as it is, whereas the bike tab needs a cast to BikeSO first.
    if (setUpSelectedPlayerModel && item) setUpSelectedPlayerModel->ReplaceDriverModel(*item);
}

void NitroCustomizationSelection::ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) {
    if (setUpSelectedPlayerModel && item) setUpSelectedPlayerModel->ReplaceNitroModel(*item);
}

} // namespace Tolvan::CharacterCustomization
