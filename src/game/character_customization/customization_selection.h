#pragma once
// A garage tab for one customization category (bikes, drivers, nitro trails): loads the category's
// items, shows them as cards sorted by price, shows the browsed item on the rider preview, and offers
// one action button that buys the browsed item, selects it, or shows that it is already selected.
// The selection of each category lives in the preference store; owned items in the player record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/character_customization/bike_so.h"
#include "game/character_customization/customization_item_so.h"
#include "game/character_customization/customization_item_ui_updater.h"
#include "game/character_customization/store_item_purchase_handler.h"
#include "game/ui/custom_button.h"
#include "platform/assets/assets.h"
#include "platform/hook.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class SetUpSelectedPlayerModel;
class BikeUpgradeUIUpdater;
class UpgradeBike;

class CustomizationSelection : public StoreItemPurchaseHandler {
public:
    static constexpr glm::vec4 NORMAL_COLOR{0.5f, 0.5f, 0.5f, 1.0f};             // card not browsed
    static constexpr glm::vec4 PRESSED_COLOR{0.93725f, 0.74509f, 0.06666f, 1.0f}; // card browsed

    std::string assetLabel;
    CustomizationItemUIUpdater* customizationItemUIUpdater = nullptr; // card template
    Platform::GameObject* cardParent = nullptr; // where the cards go (a scroll view's content); this object when unset
    Menus::CustomButton* actionButton = nullptr;
    Platform::UI::Text* textOnActionButton = nullptr;
    Platform::UI::Image* coinImageOnActionButton = nullptr;
    Platform::Hook<> onPurchaseSuccess;

    void Fields(Platform::FieldList& f) override;

    // The rider preview showing the browsed item.
    SetUpSelectedPlayerModel* setUpSelectedPlayerModel = nullptr;

    // The preference key of the category's selection, and the item selected when there is none.
    virtual std::string Key() const = 0;
    virtual std::string DefaultValue() const = 0;
    // Shows `item` on the rider preview.
    virtual void ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) = 0;

    // "SELECTED" (disabled) for the selected item, "SELECT" for an owned one, else its price with
    // the currency picture; the button's click then selects or buys it.
    void UpdateActionButton(const std::shared_ptr<CustomizationItemSO>& item);
    // Every card back to the not-browsed colour.
    void ResetTabs();
    // The stored selection of this category.
    std::string SelectedId() const;

    // Browse / select / buy, as the cards and the action button do.
    void Browse(size_t cardIndex);
    void Select(const std::shared_ptr<CustomizationItemSO>& item);
    void Buy(const std::shared_ptr<CustomizationItemSO>& item);

    const std::vector<std::shared_ptr<CustomizationItemSO>>& Items() const { return _items; }
    const std::vector<CustomizationItemUIUpdater*>& AssetUI() const { return _assetUI; }
    const std::shared_ptr<CustomizationItemSO>& CurrentViewedAssetSO() const { return _currentViewedAssetSO; }
    CustomizationItemUIUpdater* CurrentViewedCard() const { return _currentViewedAssetItemUI; }

    void Start() override;
    void OnEnable() override;
    void OnDestroy() override { AssetHandle.Release(); }

protected:
    Platform::AsyncHandle AssetHandle;
    Platform::Hook<> OnDefaultAssetSelected; // the selected item's card has been made
    Platform::Hook<> OnAllAssetUICreated;    // all cards are made
    std::shared_ptr<CustomizationItemSO> _currentViewedAssetSO;
    std::vector<std::shared_ptr<CustomizationItemSO>> _items;

private:
    void MakeCards();
    void SetActionClick(std::function<void()> action);
    std::vector<CustomizationItemUIUpdater*> _assetUI;
    CustomizationItemUIUpdater* _currentViewedAssetItemUI = nullptr;
    uint64_t _actionListener = 0;
};

class BikeCustomizationSelection : public CustomizationSelection {
public:
    Menus::CustomButton* upgradeButton = nullptr;
    BikeUpgradeUIUpdater* bikeUpgradeUIUpdater = nullptr;
    UpgradeBike* upgradeBike = nullptr;

    void Fields(Platform::FieldList& f) override;
    std::string Key() const override { return "BikeId"; }
    std::string DefaultValue() const override { return "lead_normal"; }
    void ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) override;

    // Shown exactly while an owned bike is browsed; its click fills the upgrade panel.
    void UpdateUpgradeButton();
    // Hands the browsed bike to the upgrade panel and the upgrade.
    void SetBikeSO();
    // Every card's level out of the maximum.
    void UpdateNitroTimeUI();

    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<BikeSO> BrowsedBike() const;
    uint64_t _upgradeListener = 0;
};

class DriverCustomizationSelection : public CustomizationSelection {
public:
    std::string Key() const override { return "DriverId"; }
    std::string DefaultValue() const override { return "ninja_lead"; }
    void ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) override;
};

class NitroCustomizationSelection : public CustomizationSelection {
public:
    std::string Key() const override { return "NitroId"; }
    std::string DefaultValue() const override { return "nitro_blue"; }
    void ShowAsset(const std::shared_ptr<CustomizationItemSO>& item) override;
};

} // namespace Tolvan::CharacterCustomization
