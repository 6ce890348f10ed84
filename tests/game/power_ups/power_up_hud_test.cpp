// The power-up displays: draining bars and their colours, refills, the shield's use icons, and the
// shop's upgrade panel readings.
#include <gtest/gtest.h>

#include <memory>

#include "game/power_ups/power_up_ui_manager.h"
#include "game/power_ups/power_up_upgrade_ui_updater.h"
#include "game/power_ups/power_up_usage_ui_updater.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/ui/ui_factory.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::PowerUps;
using Tolvan::Server::SaveLoad::PlayerDataSO;

namespace {
constexpr float kFrame = 1.0f / 60.0f;
// Listed in the order the bar takes them: green down to 2/3 of the time left, yellow down to 1/3,
// then red.
const glm::vec4 kGreen{0, 1, 0, 1}, kYellow{1, 1, 0, 1}, kRed{1, 0, 0, 1};

// Holds a world with one canvas; each test builds the display it needs under that canvas and steps
// frames by hand, so the time left on a bar can be worked out exactly.
struct PowerUpHud : ::testing::Test {
    World world;
    UI::Canvas* canvas = nullptr;
    void SetUp() override {
        canvas = UI::CreateCanvas("HUD", world);
    }
    void Run(float seconds) {
        // Rounds to whole frames, so 3.3 s is 198 of them whichever way the float product falls.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
    // A bar template as the HUD content builds it: a slider with its fill, and an icon.
    PowerUpUIManager* Manager() {
        GameObject* column = GameObject::Create("PowerUpBars", canvas->transform());
        // The column is activated only after the manager has its template, so the manager never
        // goes live without one.
        column->SetActive(false);
        GameObject* bar = GameObject::Create("Bar", column->transform());
        // The template bar itself stays inactive for good; the tests look only at bars fetched
        // from the manager by name.
        bar->SetActive(false);
        UI::Slider* slider = UI::CreateSlider("Slider", bar->transform());
        UI::Image* icon = UI::CreateImage("Icon", bar->transform());
        auto* updater = bar->AddComponent<PowerUpUIUpdater>();
        updater->slider = slider;
        // Taken from the slider's own fill rectangle, so the image that changes colour is the one
        // that shrinks as the bar drains.
        updater->fillImage = slider->fillRect->gameObject().GetComponent<UI::Image>();
        updater->icon = icon;
        updater->colors = {kGreen, kYellow, kRed};
        auto* manager = column->AddComponent<PowerUpUIManager>();
        manager->powerUpUITemplate = updater;
        column->SetActive(true);
        return manager;
    }
};
} // namespace

TEST_F(PowerUpHud, BarDrainsThroughItsColoursAndGoesAtZero) {
    PowerUpUIManager* manager = Manager();
    auto icon = std::make_shared<Sprite>();
    manager->AddPowerUpUI("CoinMagnet", icon, 10);
    PowerUpUIUpdater* bar = manager->Bar("CoinMagnet");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->icon->sprite, icon);
    // One frame lets the updater set its first colour. It also counts towards the drain, which is
    // why the times noted below are slightly under the round figures.
    world.Frame(kFrame);
    EXPECT_EQ(bar->fillImage->color, kGreen);
    Run(3.3f); // 6.68 s left: still at least 2/3
    EXPECT_EQ(bar->fillImage->color, kGreen);
    // 6.58 s left of 10, now under the 6.67 s limit. The two runs sit close on either side of it,
    // so a threshold that is slightly off is caught.
    Run(0.1f); // below 2/3
    EXPECT_EQ(bar->fillImage->color, kYellow);
    Run(3.2f); // 3.38 s left
    EXPECT_EQ(bar->fillImage->color, kYellow);
    Run(0.1f); // the last 3.33 s
    EXPECT_EQ(bar->fillImage->color, kRed);
    // The bar is destroyed when it runs out, so its end is checked through the token and not
    // through the pointer.
    const auto life = bar->LifeToken();
    // About 0.08 s remains after this, so the bar must still exist; the next 0.2 s takes it past
    // zero.
    Run(3.2f);
    EXPECT_TRUE(Alive(life));
    Run(0.2f);
    EXPECT_FALSE(Alive(life));
    EXPECT_EQ(manager->BarCount(), 0u);
}

TEST_F(PowerUpHud, SecondPickupRefillsTheSameBar) {
    PowerUpUIManager* manager = Manager();
    manager->AddPowerUpUI("CoinMagnet", nullptr, 10);
    PowerUpUIUpdater* bar = manager->Bar("CoinMagnet");
    Run(4);
    // The slider shows the fraction left, not seconds: 6 of 10 gives 0.6.
    EXPECT_NEAR(bar->slider->Value(), 0.6f, 0.01f);
    manager->AddPowerUpUI("CoinMagnet", nullptr, 10);
    // The name is the key. A second call with the same name must reuse the bar, because a new one
    // would leave two bars draining for one power-up.
    EXPECT_EQ(manager->Bar("CoinMagnet"), bar);
    EXPECT_FLOAT_EQ(bar->slider->Value(), 1);
    manager->AddPowerUpUI("Missile", nullptr, 5);
    EXPECT_EQ(manager->BarCount(), 2u);
    // Missile had 5 s and is over, while CoinMagnet was refilled to 10 at the same moment and has
    // about 4.9 left. Bars end independently, and Bar returns null for a name that has finished.
    Run(5.1f);
    EXPECT_EQ(manager->Bar("Missile"), nullptr);
    EXPECT_NE(manager->Bar("CoinMagnet"), nullptr);
}

TEST_F(PowerUpHud, ShieldShowsOneIconPerUse) {
    GameObject* row = GameObject::Create("ShieldUses", canvas->transform());
    row->SetActive(false);
    UI::Image* use = UI::CreateImage("Use", row->transform());
    use->gameObject().SetActive(false);
    auto* uses = row->AddComponent<PowerUpUsageUIUpdater>();
    uses->usageImageTemplate = use;
    // The shield may start before the HUD's first frame.
    uses->UpdateUI("Shield", nullptr, 3);
    row->SetActive(true);
    // The count was given while the row was still inactive, so it has to be kept until the row
    // comes up and then be shown by this frame.
    world.Frame(kFrame);
    EXPECT_EQ(uses->ShownCount(), 3);
    uses->RemoveOne();
    EXPECT_EQ(uses->ShownCount(), 2);
    EXPECT_FALSE(uses->Icon(0)->gameObject().ActiveSelf()); // the first one went
    EXPECT_TRUE(uses->Icon(1)->gameObject().ActiveSelf());
    uses->RemoveOne();
    uses->RemoveOne();
    // Two icons were left before these three calls, so the last finds none and the count must stay
    // at 0 instead of going negative.
    uses->RemoveOne(); // nothing left to take
    EXPECT_EQ(uses->ShownCount(), 0);
    uses->UpdateUI("Shield", nullptr, 7);
    // Seven uses are asked for but the row shows at most five icons. This also proves that an
    // emptied row can be filled again.
    EXPECT_EQ(uses->ShownCount(), 5);
}

TEST_F(PowerUpHud, UpgradePanelReadsTheRecord) {
    auto record = std::make_shared<PlayerDataSO>();
    auto magnet = std::make_shared<PowerUpSO>();
    magnet->powerUpType = PowerUpType::CoinMagnet;
    // Prices and strengths are both indexed by level: entry 0 is what the first purchase costs and
    // gives, entry 1 the next level, and so on.
    magnet->powerUpCost = {500, 1000, 2000};
    magnet->upgradeDetail = {10, 15, 20};
    auto shield = std::make_shared<PowerUpSO>();
    shield->powerUpType = PowerUpType::Shield;
    shield->powerUpCost = {300, 900};
    shield->upgradeDetail = {2, 3};

    GameObject* panelObject = GameObject::Create("Panel", canvas->transform());
    panelObject->SetActive(false);
    auto* panel = panelObject->AddComponent<PowerUpUpgradeUIUpdater>();
    panel->powerUpIcon = UI::CreateImage("Icon", panelObject->transform());
    panel->powerUpName = UI::CreateText("Name", panelObject->transform(), "");
    panel->currentDuration = UI::CreateText("Current", panelObject->transform(), "");
    panel->nextDuration = UI::CreateText("Next", panelObject->transform(), "");
    panel->price = UI::CreateText("Price", panelObject->transform(), "");
    panel->playerDataSO = record;
    panel->powerUpSO = magnet;
    panelObject->SetActive(true);
    // The panel has to fill itself from the fields set above. The first case relies on this and
    // makes no UpdateUI call of its own.
    world.Frame(kFrame); // filled before the first frame

    struct Case {
        std::shared_ptr<PowerUpSO> so;
        int level; // -1: not owned
        const char *name, *current, *next, *price;
    };
    // For the magnet at level 1, the current value is entry 1 (15s), the next is entry 2 (20s) and
    // the price is entry 2 (2,000). Unowned reads as 0 now with entry 0 next, and the last level
    // shows MAX twice. Shield strengths are uses, so they carry no "s".
    const Case cases[] = {
        {magnet, -1, "Coin Magnet", "0s", "10s", "500"},
        {magnet, 1, "Coin Magnet", "15s", "20s", "2,000"},
        {magnet, 2, "Coin Magnet", "20s", "MAX", "MAX"},
        {shield, 0, "Shield", "2", "3", "900"},
        {shield, -1, "Shield", "0", "2", "300"},
    };
    for (const Case& c : cases) {
        record->playerData.powerUps.clear();
        // No entry at all means not owned, which differs from level 0, the first level bought.
        if (c.level >= 0) record->playerData.powerUps[c.so->powerUpType] = c.level;
        panel->powerUpSO = c.so;
        // Case 0 is skipped so that its readings come from the panel's own start-up and not from
        // this call.
        if (&c != &cases[0]) panel->UpdateUI();
        EXPECT_EQ(panel->powerUpName->text, c.name);
        EXPECT_EQ(panel->currentDuration->text, c.current) << c.name << " " << c.level;
        EXPECT_EQ(panel->nextDuration->text, c.next) << c.name << " " << c.level;
        EXPECT_EQ(panel->price->text, c.price) << c.name << " " << c.level;
    }
}
