/*
 * Builds the garage: a room, a turntable with the preview rider, a camera, and the screen for
 * buying and upgrading. InstallGarage makes the 3D part first, because the screen needs the
 * preview model and the stand. One shared player record runs through all the panels, which read
 * balances and ownership from it. Purchases and upgrades raise events that refresh the balances
 * through CustomizationUIManager and are also passed to SaveRecordOn. A file-wide flag carries the
 * wish to open at the shop into the next screen that is built.
 */
#include "scenes/install/garage.h"

#include <array>
#include <string>
#include <utility>

#include "game/character_customization/custom_plate_number.h"
#include "game/character_customization/customization_selection.h"
#include "game/character_customization/customization_ui_manager.h"
#include "game/character_customization/frame_for_screen.h"
#include "game/character_customization/turn_stand_on_enable.h"
#include "game/character_customization/upgrade_bike/bike_upgrade_ui_updater.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "game/core/rotate_model.h"
#include "game/level/scene_loader.h"
#include "game/power_ups/power_up_upgrade_ui_updater.h"
#include "game/power_ups/upgrade_power_up.h"
#include "game/progress/player_data_so.h"
#include "game/core/level_purchase.h"
#include "game/ui/custom_button.h"
#include "game/ui/price_button_look.h"
#include "game/ui/tab/tab_group.h"
#include "game/utilities/utilities.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/install/content_object.h"
#include "scenes/install/player_model.h"
#include "scenes/install/run_flow.h"
#include "scenes/install/addresses.h"

namespace Tolvan::Scenes {

using namespace Platform;
using namespace CharacterCustomization;
using Menus::CustomButton;
using PlayerDataPtr = std::shared_ptr<Server::SaveLoad::PlayerDataSO>;

namespace {

// The camera's place and lens, and where it aims for each shape of screen, are content.
constexpr const char* kGarageCameraPrefab = "cameras/garage_camera";
constexpr const char* kGarageAimPrefab = "cameras/garage_aim";
constexpr float STAND_HEIGHT = 0.08f; // the turntable's top above the floor
constexpr float PREVIEW_YAW = -30.0f;             // the rider is seen three-quarters from the front
// The index given to the tab group, where 0 is the usual opening tab. It has to match the shop's
// place among the tabs of the garage layout.
constexpr int SHOP_TAB = 4;

// The preview has its own yaw of -30 under the stand, so at this heading the rider stands at -115
// - 30 = -145 degrees. A change to PREVIEW_YAW therefore moves the plate out of this view too.
constexpr float PLATE_YAW = -115.0f; // the stand turned so that the plate at the bike's tail faces the camera

// A one-time request, kept outside the scene because it is made before the garage screen exists.
// InstallGarageScreen reads it and clears it.
bool g_openAtShop = false;

void OnClick(const UI::LayoutRef& ui, const std::string& path, std::function<void()> fn) {
    // When the layout has no button at this path, the handler is dropped and the rest of the
    // screen still works.
    if (auto* b = ui.Get<CustomButton>(path)) b->onClick.AddListener(std::move(fn));
}

// A buying button looks unavailable while the player cannot pay.
void ShowPrice(CustomButton* button, std::function<bool()> canPay) {
    // Callers pass the result of a lookup directly, so a missing button ends here. `canPay` is a
    // callback, not a fixed answer, because balances, the browsed item and its level change while
    // the garage is open.
    if (!button) return;
    auto* look = button->gameObject().AddComponent<Menus::PriceButtonLook>();
    look->button = button;
    look->canPay = std::move(canPay);
}

// Whether the record's balance pays for `item` (in its currency).
bool Affords(const PlayerDataPtr& record, const StoreItemSO& item) {
    const auto& d = record->playerData;
    // A balance equal to the price is enough: with a price of 500, 500 coins pay and 499 do not.
    // The record must not be null.
    return (item.IsGem() ? d.gemCount : d.coinCount) >= item.Price();
}

// One category tab on its panel: the cards in the panel's list, the shared action button, the
// popups and balances told about purchases.
template <class Tab>
Tab* AddTab(const UI::LayoutRef& ui, const std::string& panel, const std::string& label, const PlayerDataPtr& record,
            SetUpSelectedPlayerModel* preview, CustomizationUIManager* manager) {
    GameObject* go = ui.Find(panel);
    // A layout without this panel gives a null tab, which callers have to allow for.
    if (!go) return nullptr;
    auto* tab = go->AddComponent<Tab>();
    tab->assetLabel = label;
    tab->playerData = record;
    tab->setUpSelectedPlayerModel = preview;
    // The panel's name is the root of its list: "Bikes" gives "Bikes/List/Viewport/Content", and
    // the card inside it is found at ".../Content/Card". A panel for a new category needs the same
    // structure.
    const std::string content = panel + "/List/Viewport/Content";
    tab->customizationItemUIUpdater = ui.Get<CustomizationItemUIUpdater>(content + "/Card");
    tab->cardParent = ui.Find(content);
    // These three paths have no panel in front, so the bike, driver and nitro tabs all hold the
    // same button, text and currency image.
    tab->actionButton = ui.Get<CustomButton>("Action");
    tab->textOnActionButton = ui.Get<UI::Text>("Action/Text");
    tab->coinImageOnActionButton = ui.Get<UI::Image>("Action/Currency");
    tab->onNotEnoughCoins.AddListener(manager, &CustomizationUIManager::ShowNotEnoughCoin);
    tab->onPurchaseSuccess.AddListener(manager, &CustomizationUIManager::ShowPurchaseSuccessful);
    // The balances shown are not bound to the record, so a purchase has to ask for them to be
    // written again.
    tab->onPurchaseSuccess.AddListener(manager, &CustomizationUIManager::UpdateCurrencyText);
    SaveRecordOn(tab->onPurchaseSuccess);
    return tab;
}

// The shop: head starts for coins and one upgrade panel per power-up kind.
void InstallShop(const UI::LayoutRef& ui, const PlayerDataPtr& record, CustomizationUIManager* manager) {
    GameObject* shop = ui.Find("Shop");
    if (!shop) return;
    const std::string content = "Shop/Utilities/Viewport/Content";
    if (GameObject* list = ui.Find(content)) {
        auto* utilities = list->AddComponent<Utilities::Utilities>();
        utilities->playerData = record;
        utilities->itemUIUpdater = ui.Get<Utilities::UtilitiesItemUIUpdater>(content + "/Item");
        utilities->onNotEnoughCoins.AddListener(manager, &CustomizationUIManager::ShowNotEnoughCoin);
        utilities->onPurchaseSuccess.AddListener(manager, &CustomizationUIManager::ShowPurchaseSuccessful);
        utilities->onPurchaseSuccess.AddListener(manager, &CustomizationUIManager::UpdateCurrencyText);
        // How many of each the player holds, under its name.
        auto showHeld = [utilities, record] {
            const auto& cards = utilities->Cards();
            const auto& items = utilities->Items();
            // Card i belongs to item i. The loop stops at the shorter list, so a card without an
            // item, or an item without a card, is passed over.
            for (size_t i = 0; i < cards.size() && i < items.size(); ++i) {
                // Looked up from the card's own transform, because each card has its own "Held"
                // label; a card without one is skipped.
                Transform* held = cards[i]->transform().Find("Held");
                auto* label = held ? held->gameObject().GetComponent<UI::Text>() : nullptr;
                if (!label) continue;
                // Uses find and not the index operator, so showing a count never adds an entry to
                // the record. An item missing from the map reads "Held: 0"; one stored with 3
                // reads "Held: 3".
                auto it = record->playerData.consumableItems.find(items[i]->ID());
                label->text = "Held: " + std::to_string(it == record->playerData.consumableItems.end() ? 0 : it->second);
            }
        };
        // The same text update runs on two events: when the cards are made, for the first counts,
        // and after a purchase, which changes them.
        utilities->onPurchaseSuccess.AddListener(showHeld);
        SaveRecordOn(utilities->onPurchaseSuccess);
        utilities->onCardsMade.AddListener(showHeld);
        // The price look needs the cards' buttons, so it is added when the cards are reported
        // made. The inner callback captures the item itself, not the index or the list.
        utilities->onCardsMade.AddListener([utilities, record] {
            const auto& cards = utilities->Cards();
            const auto& items = utilities->Items();
            for (size_t i = 0; i < cards.size() && i < items.size(); ++i)
                ShowPrice(cards[i]->button, [record, item = items[i]] { return Affords(record, *item); });
        });
    }
    struct Kind {
        const char* panel;
        const char* address;
    };
    // Pairs the panel's name in the layout with the asset's name in content: "CoinMagnet" leads to
    // the panel "Shop/CoinMagnet" and the asset "data/power_ups/coin_magnet".
    for (auto [kind, address] : {Kind{"CoinMagnet", "coin_magnet"}, Kind{"Shield", "shield"}, Kind{"Missile", "missile"}}) {
        const std::string path = std::string("Shop/") + kind;
        GameObject* panel = ui.Find(path);
        // A missing panel leaves out this power-up alone; the loop goes on with the others.
        if (!panel) continue;
        auto so = Assets::Shared<PowerUps::PowerUpSO>(std::string("data/power_ups/") + address);
        auto* view = panel->AddComponent<PowerUps::PowerUpUpgradeUIUpdater>();
        view->powerUpSO = so;
        view->playerDataSO = record;
        view->powerUpIcon = ui.Get<UI::Image>(path + "/Icon");
        view->powerUpName = ui.Get<UI::Text>(path + "/Name");
        view->currentDuration = ui.Get<UI::Text>(path + "/Current");
        view->nextDuration = ui.Get<UI::Text>(path + "/Next");
        view->price = ui.Get<UI::Text>(path + "/Buy/Price");
        auto* upgrade = panel->AddComponent<PowerUps::UpgradePowerUp>();
        // The view and the upgrade share one asset and one record, so the level shown and the
        // level bought come from the same data.
        upgrade->powerUpSO = so;
        upgrade->playerDataSO = record;
        // After an upgrade the panel is written again for the new level. Unlike a purchase in the
        // tabs, an upgrade opens no success popup; the changed panel and balance show the result.
        upgrade->onUpgradeSuccess.AddListener(view, &PowerUps::PowerUpUpgradeUIUpdater::UpdateUI);
        upgrade->onUpgradeSuccess.AddListener(manager, &CustomizationUIManager::UpdateCurrencyText);
        upgrade->onNotEnoughCoins.AddListener(manager, &CustomizationUIManager::ShowNotEnoughCoin);
        SaveRecordOn(upgrade->onUpgradeSuccess);
        OnClick(ui, path + "/Buy", [upgrade] { upgrade->Upgrade(); });
        ShowPrice(ui.Get<CustomButton>(path + "/Buy"), [so, record] {
            // With no asset there is no cost to compare, so the button keeps its available look.
            // Upgrades are paid in coins, hence coinCount without a currency check.
            return !so || CanPayNextLevel(record->playerData.powerUps, so->powerUpType, so->powerUpCost,
                                          record->playerData.coinCount);
        });
    }
}

} // namespace

const UI::LayoutPaths& GarageLayoutPaths() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The paths this code asks of the layout are all listed here; renaming a control
    // means changing the layout, this list and the place that uses it.
    static const UI::LayoutPaths table{
        "ui/garage",
        {"Coins", "Gems", "NotEnough", "NotEnough/Box", "NotEnough/Box/Close", "PurchaseSuccessful",
         "PurchaseSuccessful/Box", "PurchaseSuccessful/Box/Close", "UpgradePanel", "UpgradePanel/Box",
         "UpgradePanel/Box/Close", "UpgradePanel/Box/BikeIcon", "UpgradePanel/Box/BikeName",
         "UpgradePanel/Box/CurrentDuration", "UpgradePanel/Box/NextDuration", "UpgradePanel/Box/Buy",
         "UpgradePanel/Box/Buy/Price", "UpgradeBlackBG", "BlackBG", "Upgrade", "Action", "Action/Text",
         "Action/Currency", "Bikes", "Bikes/List/Viewport/Content", "Bikes/List/Viewport/Content/Card",
         "Drivers", "Drivers/List/Viewport/Content", "Drivers/List/Viewport/Content/Card", "Nitro",
         "Nitro/List/Viewport/Content", "Nitro/List/Viewport/Content/Card", "Plate", "Plate/Line1",
         "Plate/Line2", "Plate/Revert", "Plate/Save", "Plate/Save/SaveText", "Shop",
         "Shop/Utilities/Viewport/Content", "Shop/Utilities/Viewport/Content/Item", "Shop/CoinMagnet",
         "Shop/CoinMagnet/Icon", "Shop/CoinMagnet/Name", "Shop/CoinMagnet/Current", "Shop/CoinMagnet/Next",
         "Shop/CoinMagnet/Buy", "Shop/CoinMagnet/Buy/Price", "Shop/Shield", "Shop/Shield/Icon",
         "Shop/Shield/Name", "Shop/Shield/Current", "Shop/Shield/Next", "Shop/Shield/Buy",
         "Shop/Shield/Buy/Price", "Shop/Missile", "Shop/Missile/Icon", "Shop/Missile/Name",
         "Shop/Missile/Current", "Shop/Missile/Next", "Shop/Missile/Buy", "Shop/Missile/Buy/Price", "Tabs",
         "Back"}};
    return table;
}

namespace {

// The garage screen over the room: balances, tabs, the action and upgrade buttons, the upgrade
// panel, the popups and the way back to the menu.
// The bike upgrade panel: its view, its buy button, and the manager told of an upgrade.
std::pair<UpgradeBike*, BikeUpgradeUIUpdater*> AddBikeUpgrade(const UI::LayoutRef& ui, GameObject& holder,
                                                              const PlayerDataPtr& record,
                                                              CustomizationUIManager* manager) {
    // Both components go on the holder, which the caller keeps inactive until the whole screen is
    // wired.
    auto* upgrade = holder.AddComponent<UpgradeBike>();
    upgrade->playerDataSO = record;
    auto* upgradeView = holder.AddComponent<BikeUpgradeUIUpdater>();
    upgradeView->playerDataSO = record;
    upgradeView->bikeIcon = ui.Get<UI::Image>("UpgradePanel/Box/BikeIcon");
    upgradeView->bikeName = ui.Get<UI::Text>("UpgradePanel/Box/BikeName");
    upgradeView->currentDuration = ui.Get<UI::Text>("UpgradePanel/Box/CurrentDuration");
    upgradeView->nextDuration = ui.Get<UI::Text>("UpgradePanel/Box/NextDuration");
    upgradeView->price = ui.Get<UI::Text>("UpgradePanel/Box/Buy/Price");
    upgrade->onUpgradeSuccess.AddListener(upgradeView, &BikeUpgradeUIUpdater::UpdateUI);
    upgrade->onUpgradeSuccess.AddListener(manager, &CustomizationUIManager::UpdateCurrencyText);
    upgrade->onNotEnoughCoins.AddListener(manager, &CustomizationUIManager::ShowNotEnoughCoin);
    SaveRecordOn(upgrade->onUpgradeSuccess);
    OnClick(ui, "UpgradePanel/Box/Buy", [upgrade] { upgrade->Upgrade(); });
    // The bike is asked for at each check and not captured, because the bikes tab holds this same
    // UpgradeBike and the bike can change while the player browses. With no bike set the button
    // looks available.
    ShowPrice(ui.Get<CustomButton>("UpgradePanel/Box/Buy"), [upgrade, record] {
        const auto& bike = upgrade->Bike();
        return !bike || CanPayNextLevel(record->playerData.bikes, bike->ID(), bike->cost, record->playerData.coinCount);
    });
    // This button opens the panel and spends nothing; the upgrade itself is bought with the Buy
    // button inside.
    OnClick(ui, "Upgrade", [manager] { manager->ShowUpgradeUI(); });
    // Both are handed back because the bikes tab needs them as well.
    return {upgrade, upgradeView};
}

// The bike, driver and nitro tabs; the shared action button buys the item browsed on the tab that shows.
void AddCategoryTabs(const UI::LayoutRef& ui, const PlayerDataPtr& record, SetUpSelectedPlayerModel* preview,
                     CustomizationUIManager* manager, UpgradeBike* upgrade, BikeUpgradeUIUpdater* upgradeView) {
    auto* bikes = AddTab<BikeCustomizationSelection>(ui, "Bikes", "Bikes", record, preview, manager);
    // The upgrade button and its view belong to bikes alone, so the other two tabs are not given
    // them.
    if (bikes) {
        bikes->upgradeButton = ui.Get<CustomButton>("Upgrade");
        bikes->bikeUpgradeUIUpdater = upgradeView;
        bikes->upgradeBike = upgrade;
    }
    auto* drivers = AddTab<DriverCustomizationSelection>(ui, "Drivers", "Drivers", record, preview, manager);
    auto* nitro = AddTab<NitroCustomizationSelection>(ui, "Nitro", "Nitro", record, preview, manager);
    // The three tabs share one button, so it gets a single price look that finds the tab in
    // question when asked. The array is copied into the callback and may hold nulls for panels the
    // layout lacks.
    ShowPrice(ui.Get<CustomButton>("Action"), [tabs = std::array<CustomizationSelection*, 3>{bikes, drivers, nitro}, record] {
        for (CustomizationSelection* tab : tabs) {
            // The first tab active in the hierarchy decides, and the hidden ones are passed over.
            if (!tab || !tab->gameObject().ActiveInHierarchy()) continue;
            const auto& item = tab->CurrentViewedAssetSO();
            // Ownership is tested before the balance: an owned bike priced at 900 still looks
            // available to a player with 100 coins, since it need not be bought again.
            return !item || IsOwned(record->playerData, item->ID()) || Affords(record, *item);
        }
        // Reached when none of the three tabs shows, as on the plate or shop panel.
        return true;
    });
}

// The plate panel: the two lines typed in, reverted or saved for gems.
void AddPlatePanel(const UI::LayoutRef& ui, const PlayerDataPtr& record, SetUpSelectedPlayerModel* preview,
                   CustomizationUIManager* manager) {
    GameObject* platePanel = ui.Find("Plate");
    if (!platePanel) return;
    auto* plate = platePanel->AddComponent<CustomPlateNumber>();
    plate->playerDataSO = record;
    // The two plate lines belong to the preview rider's model, so the preview has to be installed
    // before this panel. Without a preview they are null.
    plate->plateNumberLine1 = preview ? preview->plateNumberLine1 : nullptr;
    plate->plateNumberLine2 = preview ? preview->plateNumberLine2 : nullptr;
    plate->inputFieldLine1 = ui.Get<UI::InputField>("Plate/Line1");
    plate->inputFieldLine2 = ui.Get<UI::InputField>("Plate/Line2");
    plate->revertButton = ui.Get<CustomButton>("Plate/Revert");
    plate->saveButton = ui.Get<CustomButton>("Plate/Save");
    plate->saveButtonText = ui.Get<UI::Text>("Plate/Save/SaveText");
    plate->actionButton = ui.Get<CustomButton>("Action");
    // The label takes its number from the component's own price, so the two cannot disagree. The
    // cast drops any fraction: a price of 10 gives "SAVE 10".
    if (plate->saveButtonText)
        plate->saveButtonText->text = "SAVE " + std::to_string(static_cast<int>(plate->priceToSavePlateNumber));
    plate->onNotEnoughCoins.AddListener(manager, &CustomizationUIManager::ShowNotEnoughCoin);
    // Saving a plate refreshes the balances but opens no success popup, unlike a purchase in the
    // tabs.
    plate->onPlateNumberSaved.AddListener(manager, &CustomizationUIManager::UpdateCurrencyText);
    SaveRecordOn(plate->onPlateNumberSaved);
    OnClick(ui, "Plate/Revert", [plate] { plate->Revert(); });
    OnClick(ui, "Plate/Save", [plate] { plate->SavePlateNumber(); });
    // The plate is paid in gems, so the check reads gemCount, and a balance equal to the price is
    // enough.
    ShowPrice(plate->saveButton,
              [plate, record] { return record->playerData.gemCount >= plate->priceToSavePlateNumber; });
}

// Each panel turns the stand to its heading when it shows.
void AddStandTurns(const UI::LayoutRef& ui, Transform& stand) {
    // The zero headings matter: they bring the stand back after the plate panel has turned it to
    // -115. The shop is not listed, so opening it leaves the stand as it was. The first entry
    // spells out the pair type, from which the braced ones after it take theirs.
    for (auto [panel, yaw] : {std::pair{"Bikes", 0.0f}, {"Drivers", 0.0f}, {"Nitro", 0.0f}, {"Plate", PLATE_YAW}}) {
        if (GameObject* go = ui.Find(panel)) {
            auto* turn = go->AddComponent<TurnStandOnEnable>();
            turn->stand = &stand;
            turn->yaw = yaw;
        }
    }
}

void InstallGarageScreen(Scene& scene, const PlayerDataPtr& record, SetUpSelectedPlayerModel* preview,
                         Transform& stand) {
    GameObject* screen = UI::LoadLayout(GarageLayoutPaths().layout, scene);
    // Without its layout the garage has no screen, but the room, rider and camera built earlier
    // remain.
    if (!screen) return;
    UI::LayoutRef ui(*screen, GarageLayoutPaths());

    GameObject* holder = GameObject::Create("GarageUI", screen->transform());
    // Inactive while the components on it receive their fields and listeners, and switched on as
    // the last step, so they do not start half wired.
    holder->SetActive(false);
    auto* manager = holder->AddComponent<CustomizationUIManager>();
    manager->playerData = record;
    manager->coinText = ui.Get<UI::Text>("Coins");
    manager->gemText = ui.Get<UI::Text>("Gems");
    manager->notEnoughCoinFadeGroup = ui.Get<UI::CanvasGroup>("NotEnough");
    manager->notEnoughCoinScreenRect = ui.Get<UI::RectTransform>("NotEnough/Box");
    manager->purchaseSuccessfulFadeGroup = ui.Get<UI::CanvasGroup>("PurchaseSuccessful");
    manager->purchaseSuccessfulScreenRect = ui.Get<UI::RectTransform>("PurchaseSuccessful/Box");
    manager->upgradeUIFadeGroup = ui.Get<UI::CanvasGroup>("UpgradePanel");
    manager->upgradeUIRect = ui.Get<UI::RectTransform>("UpgradePanel/Box");
    manager->upgradeUIBlackBG = ui.Get<UI::Image>("UpgradeBlackBG");
    manager->blackBG = ui.Get<UI::Image>("BlackBG");
    OnClick(ui, "NotEnough/Box/Close", [manager] { manager->HideNotEnoughCoin(); });
    OnClick(ui, "PurchaseSuccessful/Box/Close", [manager] { manager->HidePurchaseSuccessful(); });
    OnClick(ui, "UpgradePanel/Box/Close", [manager] { manager->HideUpgradeUI(); });

    // Comes before the category tabs, which take both results. The manager must already exist,
    // because the helpers below bind their events to it.
    auto [upgrade, upgradeView] = AddBikeUpgrade(ui, *holder, record, manager);
    AddCategoryTabs(ui, record, preview, manager, upgrade, upgradeView);
    AddPlatePanel(ui, record, preview, manager);
    InstallShop(ui, record, manager);
    AddStandTurns(ui, stand);
    // The starting tab is chosen while the holder is still off: index 4 if the shop was asked for,
    // otherwise 0.
    if (auto* group = ui.Get<Menus::Tab::TabGroup>("Tabs")) group->SetDefaultTab(g_openAtShop ? SHOP_TAB : 0);
    // Cleared once used, so the next visit opens at the first tab unless the shop is requested
    // again.
    g_openAtShop = false;

    OnClick(ui, "Back", [holder] {
        // The loader is searched for at the click and in the whole world, so it need not be in
        // this scene or exist when the screen is built. If none is found, the click does nothing.
        if (auto* loader = holder->GetWorld().FindObjectOfType<SceneLoader>()) loader->GoHome();
    });
    holder->SetActive(true);
}

} // namespace

// Call it before the garage is built. A garage already open does not change; the request waits for
// the next one.
void OpenGarageAtShop() { g_openAtShop = true; }

void InstallGarage(Scene& scene) {
    // This one shared record goes to the preview and to every panel, so a purchase made in one is
    // seen by the others.
    auto playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress);

    GameObject* room = GameObject::Create("Room", &scene);
    room->AddComponent<MeshRenderer>()->model = "models/garage_room";
    GameObject* stand = GameObject::Create("Stand", &scene);
    stand->transform().SetPosition({0, STAND_HEIGHT, 0});
    stand->AddComponent<MeshRenderer>()->model = "models/garage_stand";

    // The preview rider stands still on the turntable; the trail burns to show it off.
    GameObject* preview = GameObject::Create("Preview", stand->transform());
    // Off while the model is installed under it, then switched on with its parts in place.
    preview->SetActive(false);
    preview->transform().SetLocalEulerAngles({0, PREVIEW_YAW, 0});
    // The returned component goes on to the tabs and the plate panel, which work on this same
    // rider.
    SetUpSelectedPlayerModel* model = InstallPlayerModel(preview->transform(), playerData, {.nitroPlaysAtOnce = true});
    preview->SetActive(true);
    // A drag near the rider turns the stand.
    GameObject* turner = GameObject::Create("Turntable", &scene);
    turner->SetActive(false);
    // Turns the stand, not the rider; the preview is its child and turns with it, while the room
    // stays still.
    turner->AddComponent<RotateModel>()->model = stand;

    GameObject::Create("CameraBrain", &scene)->AddComponent<CameraBrain>();
    // If the prefab is missing this is an empty object, and ComponentOf then adds the framing with
    // its default values, so the lines below have a component to work with in either case.
    GameObject* aim = BuildContentObject(scene, kGarageAimPrefab, "CameraAim", "garage camera aim");
    auto* framing = ComponentOf<FrameForScreen>(*aim);
    // The view starts from the side aim here and the side fit below. The framing then receives
    // both the aim and the camera, the two things it needs to reframe the picture.
    aim->transform().SetPosition(framing->sideAim);
    auto* camera =
        ComponentOf<VirtualCamera>(*BuildContentObject(scene, kGarageCameraPrefab, "GarageCamera", "garage camera"));
    // The camera follows and looks at the same point, so moving the aim shifts the whole view. The
    // aim is not a child of the stand, so turning the rider does not move the camera.
    camera->follow = camera->lookAt = &aim->transform();
    camera->followBinding = FollowBinding::World;
    camera->lens.horizontalFit = framing->sideFit;
    framing->aim = &aim->transform();
    framing->camera = camera;
    // The turntable is switched on only now, when the camera and its aim are in place.
    turner->SetActive(true);

    // Last, because the screen takes the finished preview model and the stand that its panels
    // turn.
    InstallGarageScreen(scene, playerData, model, stand->transform());
}

} // namespace Tolvan::Scenes
