// The garage's category tabs: the cards sorted by price, browsing, buying and selecting, the
// action button's captions, the bike tab's upgrade button and card levels, and the upgrade panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/character_customization/customization_item_ui_updater.h"
#include "game/character_customization/customization_selection.h"
#include "game/character_customization/upgrade_bike/bike_nitro_time_ui_updater.h"
#include "game/character_customization/upgrade_bike/bike_upgrade_ui_updater.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "garage_fixture.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/ui_factory.h"

using namespace Tolvan;
using namespace Tolvan::CharacterCustomization;
using namespace Tolvan::Platform;

namespace {

// Runs the bike, driver and nitro tabs on the shipped items and follows a player record through
// browsing, buying, selecting and upgrading. SetUp builds the widgets the tabs share: the action
// button with its caption and currency picture, the upgrade button and an inactive card template.
// MakeTab wires a tab to them and activates it, after which its cards exist. An item and its card
// have the same index, so tests look an item up by ID and use that index for both. The last test
// builds the upgrade panel alone, without this fixture.
struct GarageTabs : GarageTest::GarageFixture {
    UI::Canvas* canvas = nullptr;
    Menus::CustomButton* action = nullptr;
    UI::Text* caption = nullptr;
    UI::Image* currency = nullptr;
    Menus::CustomButton* upgradeButton = nullptr;
    CustomizationItemUIUpdater* cardTemplate = nullptr;
    int purchases = 0, notEnough = 0;

    void SetUp() override {
        GarageFixture::SetUp();
        canvas = UI::CreateCanvas("Garage", world);
        action = MakeButton("Action", canvas->transform(), "");
        // The caption is found by name, so this relies on MakeButton giving its label the child
        // name "Text".
        caption = action->gameObject().transform().Find("Text")->gameObject().GetComponent<UI::Text>();
        currency = UI::CreateImage("Currency", action->transform());
        upgradeButton = MakeButton("Upgrade", canvas->transform(), "UPGRADE");
        // The card: a background image with the picture, the name, the chosen marker, (bike cards)
        // the level display, and over them a clear button that only lightens under the pointer.
        GameObject& card = UI::CreateImage("Card", canvas->transform())->gameObject();
        cardTemplate = card.AddComponent<CustomizationItemUIUpdater>();
        Menus::CustomButton* cardButton = MakeButton("Press", card.transform(), "");
        cardButton->normalColor = glm::vec4(0);
        cardButton->hoverColor = glm::vec4(1, 1, 1, 0.15f);
        cardTemplate->customButton = cardButton;
        cardTemplate->icon = UI::CreateImage("Icon", card.transform());
        cardTemplate->title = UI::CreateText("Title", card.transform(), "");
        cardTemplate->chosenOverlay = &UI::CreateImage("Chosen", card.transform())->gameObject();
        // One template serves the three kinds of tab, so driver and nitro cards carry this display
        // as well, though only the bike test reads it.
        auto* levels = UI::CreateRect("Levels", card.transform())->gameObject().AddComponent<BikeNitroTimeUIUpdater>();
        levels->currentLevel = UI::CreateText("Current", levels->transform(), "");
        levels->maxLevel = UI::CreateText("Max", levels->transform(), "");
        // The template stays inactive so that it does not appear as an extra card beside the ones
        // made from it.
        card.SetActive(false);
    }

    // A tab of the given kind on the shipped items, with its cards made.
    template <class Tab>
    Tab* MakeTab(const std::string& label) {
        GameObject* go = GameObject::Create(label + "Tab", canvas->transform());
        // Keeping the object inactive delays start-up until the label, record, template and
        // buttons below are set.
        go->SetActive(false);
        auto* tab = go->AddComponent<Tab>();
        // The label chooses which items the tab works on, so it has to suit the Tab type: "Bikes"
        // goes with BikeCustomizationSelection, for example.
        tab->assetLabel = label;
        tab->playerData = record;
        tab->customizationItemUIUpdater = cardTemplate;
        tab->actionButton = action;
        tab->textOnActionButton = caption;
        tab->coinImageOnActionButton = currency;
        tab->onPurchaseSuccess.AddListener([this] { ++purchases; });
        tab->onNotEnoughCoins.AddListener([this] { ++notEnough; });
        // The branch must be if constexpr: the upgrade members belong to the bike tab, and an
        // ordinary if would still have to compile for the other tab types.
        if constexpr (std::is_same_v<Tab, BikeCustomizationSelection>) {
            tab->upgradeButton = upgradeButton;
            // The panel is placed on the canvas beside the tab, so it stays active when the tab is
            // switched off. Its two components share the record, so what an upgrade writes is what
            // the panel reads.
            GameObject* panel = GameObject::Create("UpgradePanel", canvas->transform());
            tab->upgradeBike = panel->AddComponent<UpgradeBike>();
            tab->upgradeBike->playerDataSO = record;
            tab->bikeUpgradeUIUpdater = panel->AddComponent<BikeUpgradeUIUpdater>();
            tab->bikeUpgradeUIUpdater->playerDataSO = record;
            tab->bikeUpgradeUIUpdater->currentDuration = UI::CreateText("Current", panel->transform(), "");
            tab->bikeUpgradeUIUpdater->nextDuration = UI::CreateText("Next", panel->transform(), "");
            tab->bikeUpgradeUIUpdater->price = UI::CreateText("Price", panel->transform(), "");
            tab->bikeUpgradeUIUpdater->bikeName = UI::CreateText("Name", panel->transform(), "");
        }
        go->SetActive(true);
        // These frames let the items load and the cards be made; callers index both as soon as
        // this returns.
        Frames(3);
        return tab;
    }

    static std::vector<std::string> Ids(const CustomizationSelection& tab) {
        std::vector<std::string> ids;
        for (const auto& item : tab.Items()) ids.push_back(item->ID());
        return ids;
    }
    // An unknown ID records a failure and returns 0, so the test carries on with the first item.
    // Later failures in the same test may then merely follow from this one.
    static size_t IndexOf(const CustomizationSelection& tab, const std::string& id) {
        for (size_t i = 0; i < tab.Items().size(); ++i)
            if (tab.Items()[i]->ID() == id) return i;
        ADD_FAILURE() << id << " is not among the tab's items";
        return 0;
    }
    bool CurrencyShown() const { return currency->gameObject().ActiveSelf(); }
    void Press() { action->onClick.Invoke(); }
};

TEST_F(GarageTabs, ANewPlayerOwnsTheThreeDefaultsAndSeesThemSelected) {
    struct Case {
        const char* label;
        const char* defaultId;
    };
    for (const Case& c : {Case{"Bikes", "lead_normal"}, Case{"Drivers", "ninja_lead"}, Case{"Nitro", "nitro_blue"}}) {
        SCOPED_TRACE(c.label);
        // MakeTab needs its type at compile time, so the label is matched to a type here and the
        // result is kept through the base class.
        CustomizationSelection* tab = nullptr;
        if (std::string(c.label) == "Bikes") tab = MakeTab<BikeCustomizationSelection>(c.label);
        if (std::string(c.label) == "Drivers") tab = MakeTab<DriverCustomizationSelection>(c.label);
        if (std::string(c.label) == "Nitro") tab = MakeTab<NitroCustomizationSelection>(c.label);
        // The test body never grants this item. Indexing an absent key would add it as false, so
        // the check fails unless the default has really been granted.
        EXPECT_TRUE(record->playerData.nonConsumableItems[c.defaultId]);
        ASSERT_NE(tab->CurrentViewedAssetSO(), nullptr);
        EXPECT_EQ(tab->CurrentViewedAssetSO()->ID(), c.defaultId);
        EXPECT_EQ(caption->text, "SELECTED");
        // The double negative reads as "disabled": the browsed item is already the selected one,
        // so there is nothing to buy or select.
        EXPECT_FALSE(!action->IsDisabled());
        EXPECT_FALSE(CurrencyShown());
        // Only the selected card carries the marker and is lit.
        const size_t selected = IndexOf(*tab, c.defaultId);
        for (size_t i = 0; i < tab->AssetUI().size(); ++i) {
            EXPECT_EQ(tab->AssetUI()[i]->chosenOverlay->ActiveSelf(), i == selected) << i;
            EXPECT_EQ(tab->AssetUI()[i]->IsCurrentlyViewed(), i == selected) << i;
        }
        // Twenty frames last 0.33 s, enough for the fade to end before the colour is read.
        Frames(20); // the background fades (0.2 s)
        const glm::vec4 lit = tab->AssetUI()[selected]->Background()->color;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(lit[k], CustomizationSelection::PRESSED_COLOR[k], 1e-4f) << k;
        // The tabs of all three cases share one action button, caption and picture, so each tab is
        // switched off before the next one takes them over.
        tab->gameObject().SetActive(false);
    }
}

TEST_F(GarageTabs, CardsFollowThePriceWhateverTheCurrency) {
    auto* tab = MakeTab<BikeCustomizationSelection>("Bikes");
    // The order compares bare price numbers without converting currencies. By that rule an item
    // for 90 gems comes before one for 1,200 coins.
    EXPECT_EQ(Ids(*tab), (std::vector<std::string>{"lead_normal", "neon_phantom", "golden_comet", "street_viper",
                                                    "dune_scrambler", "thunder_cruiser"}));
    // This is an assertion because the loop below uses item indexes on the card list and would
    // read past the end if there were fewer cards.
    ASSERT_EQ(tab->AssetUI().size(), tab->Items().size());
    for (size_t i = 0; i < tab->Items().size(); ++i)
        EXPECT_EQ(tab->AssetUI()[i]->title->text, tab->Items()[i]->ItemName());
}

TEST_F(GarageTabs, TheActionButtonBuysSelectsOrShowsTheSelection) {
    auto* tab = MakeTab<DriverCustomizationSelection>("Drivers");
    // Unowned, 1,500 coins: the price with the coin picture.
    tab->Browse(IndexOf(*tab, "blue_racer"));
    EXPECT_EQ(caption->text, "1,500");
    EXPECT_TRUE(CurrencyShown());
    EXPECT_EQ(currency->sprite, tab->CurrentViewedAssetSO()->CurrencyIcon());
    EXPECT_TRUE(!action->IsDisabled());
    // One coin short: nothing changes but the not-enough hook.
    record->playerData.coinCount = 1499;
    Press();
    EXPECT_EQ(notEnough, 1);
    EXPECT_EQ(purchases, 0);
    EXPECT_EQ(record->playerData.coinCount, 1499);
    // Uses contains because indexing the map would itself add the key.
    EXPECT_FALSE(record->playerData.nonConsumableItems.contains("blue_racer"));
    EXPECT_EQ(caption->text, "1,500");
    // Enough: bought, "SELECT", and still not selected.
    record->playerData.coinCount = 1600;
    Press();
    EXPECT_EQ(purchases, 1);
    EXPECT_EQ(record->playerData.coinCount, 100);
    EXPECT_TRUE(record->playerData.nonConsumableItems["blue_racer"]);
    EXPECT_EQ(caption->text, "SELECT");
    EXPECT_FALSE(CurrencyShown());
    // The fallback comes back because nothing has been stored: buying does not select, and the
    // default driver is shown as selected without its ID being written.
    EXPECT_EQ(Prefs::GetString("DriverId", "none"), "none");
    const size_t racer = IndexOf(*tab, "blue_racer"), ninja = IndexOf(*tab, "ninja_lead");
    EXPECT_TRUE(tab->AssetUI()[ninja]->chosenOverlay->ActiveSelf());
    // A second press selects: stored on disk at once, the marker moves.
    Press();
    EXPECT_EQ(purchases, 1);
    // Selecting is free, so the 100 coins left from 1,600 - 1,500 are untouched.
    EXPECT_EQ(record->playerData.coinCount, 100);
    EXPECT_EQ(caption->text, "SELECTED");
    EXPECT_FALSE(!action->IsDisabled());
    // Opening the file again replaces the values in memory, so the next line reads what actually
    // reached the disk.
    Prefs::Open(prefsDir / "prefs.json");
    EXPECT_EQ(Prefs::GetString("DriverId"), "blue_racer");
    EXPECT_TRUE(tab->AssetUI()[racer]->chosenOverlay->ActiveSelf());
    // The marker follows the stored selection, not the browsed card: it stayed on the default
    // driver through browsing and buying and moves only now.
    EXPECT_FALSE(tab->AssetUI()[ninja]->chosenOverlay->ActiveSelf());
    // Back to the old default: owned, so "SELECT" without a picture.
    tab->Browse(ninja);
    EXPECT_EQ(caption->text, "SELECT");
    EXPECT_FALSE(CurrencyShown());
}

TEST_F(GarageTabs, AGemPriceShowsTheGemPictureAndClickingTheBrowsedCardAgainDoesNothing) {
    auto* tab = MakeTab<NitroCustomizationSelection>("Nitro");
    const size_t plasma = IndexOf(*tab, "nitro_plasma");
    tab->Browse(plasma);
    EXPECT_EQ(caption->text, "90");
    EXPECT_TRUE(CurrencyShown());
    EXPECT_TRUE(tab->Items()[plasma]->IsGem());
    EXPECT_EQ(currency->sprite, tab->Items()[plasma]->CurrencyIcon());
    // Clicking it again: the caption a purchase would change stays, nothing is bought.
    record->playerData.gemCount = 1000;
    // The 1,000 gems would easily cover the price of 90, so an unchanged balance shows that a
    // click on a card never buys.
    tab->AssetUI()[plasma]->customButton->onClick.Invoke();
    EXPECT_EQ(tab->CurrentViewedCard(), tab->AssetUI()[plasma]);
    EXPECT_EQ(record->playerData.gemCount, 1000);
    // Clicking another card browses it.
    const size_t flame = IndexOf(*tab, "nitro_flame");
    tab->AssetUI()[flame]->customButton->onClick.Invoke();
    EXPECT_EQ(tab->CurrentViewedAssetSO()->ID(), "nitro_flame");
    EXPECT_TRUE(tab->AssetUI()[flame]->IsCurrentlyViewed());
    EXPECT_FALSE(tab->AssetUI()[plasma]->IsCurrentlyViewed());
    EXPECT_EQ(caption->text, "1,200");
}

TEST_F(GarageTabs, TheBikeTabShowsLevelsAndOffersUpgradesForOwnedBikes) {
    // Stored levels count from 0, so 1 stands for the second level. It is set before the tab is
    // made so that the card shows it from the start.
    record->playerData.bikes["lead_normal"] = 1;
    auto* tab = MakeTab<BikeCustomizationSelection>("Bikes");
    auto levelsOn = [&](const std::string& id) {
        auto* l = tab->AssetUI()[IndexOf(*tab, id)]->gameObject().GetComponentInChildren<BikeNitroTimeUIUpdater>(true);
        return l->currentLevel->text + "/" + l->maxLevel->text;
    };
    // The card shows the stored level plus one, here 1 + 1 = 2 of 3. A bike without an entry has
    // no upgrades yet and shows 0.
    EXPECT_EQ(levelsOn("lead_normal"), "2/3");
    EXPECT_EQ(levelsOn("street_viper"), "0/4");
    // The selected default is owned: upgrade offered, and the panel is for it.
    EXPECT_TRUE(upgradeButton->gameObject().ActiveSelf());
    // The click hands the browsed bike to the panel, which is why the labels are read only after
    // it.
    upgradeButton->onClick.Invoke();
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->currentDuration->text, "5s"); // 3 + 2
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->nextDuration->text, "6s");
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->price->text, "2,000");
    // An unowned bike: no upgrade button.
    tab->Browse(IndexOf(*tab, "street_viper"));
    EXPECT_FALSE(upgradeButton->gameObject().ActiveSelf());
    // Bought: the button appears; an upgrade updates its card.
    record->playerData.coinCount = 2500 + 800;
    Press();
    EXPECT_TRUE(upgradeButton->gameObject().ActiveSelf());
    // The upgrade button was last clicked for lead_normal and has not been clicked since. Browsing
    // or buying must therefore have pointed the upgrade at street_viper already, or the wrong bike
    // would gain the level.
    tab->upgradeBike->Upgrade();
    EXPECT_EQ(record->playerData.coinCount, 0);
    EXPECT_EQ(levelsOn("street_viper"), "1/4");
    upgradeButton->onClick.Invoke();
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->bikeName->text, "Viper");
    // With a base of 3.5 s, the first level adds 1 to make 4.5 and the next adds 2 in its place to
    // make 5.5.
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->currentDuration->text, "4.5s");
    EXPECT_EQ(tab->bikeUpgradeUIUpdater->nextDuration->text, "5.5s");
    // Leaving the tab hides the button; coming back shows it again for the browsed bike.
    tab->gameObject().SetActive(false);
    // The button sits on the canvas outside the tab, so it does not vanish with its parent; the
    // tab has to hide it when switched off.
    EXPECT_FALSE(upgradeButton->gameObject().ActiveSelf());
    tab->gameObject().SetActive(true);
    EXPECT_TRUE(upgradeButton->gameObject().ActiveSelf());
    EXPECT_EQ(tab->CurrentViewedAssetSO()->ID(), "street_viper");
    // The bike was bought but never selected, and leaving the tab and coming back must not change
    // that.
    EXPECT_EQ(caption->text, "SELECT");
}

// A two-level bike: base, +1 s, then MAX twice.
TEST(BikeUpgradePanel, ReadsTheNextLevelUntilMax) {
    // The panel is tested in a world of its own with a handmade bike, so the expected figures do
    // not depend on the shipped items.
    World world;
    auto record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    auto bike = std::make_shared<BikeSO>();
    bike->id = "b";
    bike->itemName = "testBike";
    bike->boostTime = 4.5f;
    bike->cost = {1000, 2000};
    // Each entry is the whole extra over the base at that level, not a step on top of the one
    // before: the second gives 4.5 + 3 = 7.5 s, not 8.5.
    bike->additionalBoostTime = {1, 3};
    GameObject* panel = GameObject::Create("Panel", world);
    auto* ui = panel->AddComponent<BikeUpgradeUIUpdater>();
    auto* upgrade = panel->AddComponent<UpgradeBike>();
    ui->playerDataSO = upgrade->playerDataSO = record;
    ui->SetBikeSO(bike);
    upgrade->SetBikeSO(bike);
    auto label = [&](const char* n) { return GameObject::Create(n, panel->transform())->AddComponent<UI::Text>(); };
    UI::Text& current = *(ui->currentDuration = label("Current"));
    UI::Text& next = *(ui->nextDuration = label("Next"));
    UI::Text& price = *(ui->price = label("Price"));
    UI::Text& name = *(ui->bikeName = label("Name"));
    int upgrades = 0;
    upgrade->onUpgradeSuccess.AddListener([&] { ++upgrades; });
    // Exactly the sum of both costs, 1,000 + 2,000, so two upgrades empty the balance.
    record->playerData.coinCount = 3000;

    struct Step {
        const char* current;
        const char* next;
        const char* price;
    };
    const Step steps[] = {{"4.5s", "5.5s", "1,000"}, {"5.5s", "7.5s", "2,000"}, {"7.5s", "MAX", "MAX"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.current);
        // The labels are refreshed before each press, so a row describes the state that the press
        // at the end of the loop then changes.
        ui->UpdateUI();
        // The panel splits the item name at the inner capital and raises the first letter, so
        // "testBike" is shown as "Test Bike".
        EXPECT_EQ(name.text, "Test Bike");
        EXPECT_EQ(current.text, s.current);
        EXPECT_EQ(next.text, s.next);
        EXPECT_EQ(price.text, s.price);
        upgrade->Upgrade();
    }
    EXPECT_EQ(upgrades, 2); // the third press at MAX does nothing
    EXPECT_EQ(record->playerData.coinCount, 0);
    // The first upgrade stores level 0 and the second level 1, so the top level of a two-level
    // bike is 1.
    EXPECT_EQ(record->playerData.bikes["b"], 1);
}

} // namespace
