// Paying for store items, buying bike and power-up levels, and the utility shop's counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/character_customization/bike_so.h"
#include "game/character_customization/store_item_purchase_handler.h"
#include "game/character_customization/upgrade_bike/upgrade_bike.h"
#include "game/utilities/utilities.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::CharacterCustomization;
using namespace Tolvan::Platform;
using Tolvan::Server::SaveLoad::PlayerDataSO;

namespace {

// Sets just the id, the price and the currency flag; the other fields keep whatever StoreItemSO
// starts with.
std::shared_ptr<StoreItemSO> Item(const std::string& id, int32_t price, bool gem) {
    auto item = std::make_shared<StoreItemSO>();
    item->id = id;
    item->price = price;
    item->isGem = gem;
    return item;
}

// All components of a test share this one record, so what one call pays is what the next one
// finds. GoogleTest builds a new fixture for each test, which starts both hook counters at 0.
struct Purchase : ::testing::Test {
    World world;
    std::shared_ptr<PlayerDataSO> record = std::make_shared<PlayerDataSO>();
    int notEnough = 0;
    int succeeded = 0;

    // Fits components that name their record playerData and have an onNotEnoughCoins hook.
    // UpgradeBike calls its record playerDataSO, so its tests wire it by hand. A success hook is
    // left to the test that counts successes.
    template <class T>
    T* Make() {
        auto* c = GameObject::Create("Shop", world)->AddComponent<T>();
        c->playerData = record;
        c->onNotEnoughCoins.AddListener([this] { ++notEnough; });
        return c;
    }
};

TEST_F(Purchase, PaysWithTheItemsOwnCurrencyWhenTheBalanceSuffices) {
    struct Case {
        const char* name;
        int32_t price;
        bool gem;
        double coins, gems;
        bool paid;
        double coinsAfter, gemsAfter;
        const char* message;
    };
    // The rows sit on the edge of the price: 499 against 500 is refused and takes nothing, 500
    // against 500 pays and leaves 0. Where the other currency is plentiful, its unchanged balance
    // shows that it never stands in for the missing one.
    const Case cases[] = {
        {"coins one short", 500, false, 499, 1000, false, 499, 1000, "Not enough coins"},
        {"coins exactly", 500, false, 500, 1000, true, 0, 1000, nullptr},
        {"gems short, coins plenty", 300, true, 100000, 299, false, 100000, 299, "Not enough gems"},
        {"gems exactly, coins untouched", 300, true, 50, 300, true, 50, 0, nullptr},
        {"free item with nothing", 0, false, 0, 0, true, 0, 0, nullptr},
        {"free gem item with nothing", 0, true, 0, 0, true, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->playerData.coinCount = c.coins;
        record->playerData.gemCount = c.gems;
        // The rows share one fixture, so the refusal counted in the first row would otherwise fail
        // the second, which expects 0.
        notEnough = 0;
        auto* handler = Make<StoreItemPurchaseHandler>();
        // Captured anew for each row and before the call, so the checks below see this row's
        // messages alone.
        LogCapture log;
        EXPECT_EQ(handler->CheckAndDeductCurrency(*Item("x", c.price, c.gem)), c.paid);
        EXPECT_EQ(record->playerData.coinCount, c.coinsAfter);
        EXPECT_EQ(record->playerData.gemCount, c.gemsAfter);
        // A gem item that cannot be paid still raises the not-enough-coins hook.
        EXPECT_EQ(notEnough, c.paid ? 0 : 1);
        // A null message marks a paid row; the shared beginning "Not enough" then rules out the
        // coin and the gem message together.
        if (c.message)
            EXPECT_EQ(log.Count(LogLevel::Info, c.message), 1);
        else
            EXPECT_FALSE(log.Contains("Not enough"));
    }
}

TEST_F(Purchase, TwoUtilityPurchasesFromNothingHoldTwo) {
    // Enough for two items at 500 with 200 left over, which is too little for a third.
    record->playerData.coinCount = 1200;
    auto* shop = Make<Utilities::Utilities>();
    shop->onPurchaseSuccess.AddListener([this] { ++succeeded; });
    auto headStart = Item("head_start", 500, false);
    shop->HandlePurchase(*headStart);
    shop->HandlePurchase(*headStart);
    // The record starts without an entry for this id, so the first purchase has to create it and
    // the second raise it. Reading with at() throws if the entry is missing instead of quietly
    // adding a 0.
    EXPECT_EQ(record->playerData.consumableItems.at("head_start"), 2);
    EXPECT_EQ(record->playerData.coinCount, 200);
    EXPECT_EQ(succeeded, 2);
    // A third cannot be paid: the count stays and only the not-enough hook fires.
    shop->HandlePurchase(*headStart);
    EXPECT_EQ(record->playerData.consumableItems.at("head_start"), 2);
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(notEnough, 1);
}

// Both tables are indexed by level: cost[i] is the price of reaching level i, extra[i] the seconds
// that level adds to boost. OnLoaded is not run here, so tables of unequal length stay as given.
std::shared_ptr<BikeSO> Bike(std::vector<int32_t> cost, std::vector<int32_t> extra, float boost = 3) {
    auto bike = std::make_shared<BikeSO>();
    bike->id = "street_viper";
    bike->boostTime = boost;
    bike->cost = std::move(cost);
    bike->additionalBoostTime = std::move(extra);
    return bike;
}

// A bike without an entry has not been upgraded yet. From 3500 coins the first upgrade takes
// cost[0] = 1000 and leaves 2500, the second takes cost[1] = 2000 and leaves 500. With two prices,
// level 1 is the highest.
TEST_F(Purchase, BikeUpgradesFollowTheLevelScheme) {
    record->playerData.coinCount = 3500;
    auto* upgrade = GameObject::Create("Upgrade", world)->AddComponent<UpgradeBike>();
    upgrade->playerDataSO = record;
    upgrade->onNotEnoughCoins.AddListener([this] { ++notEnough; });
    upgrade->onUpgradeSuccess.AddListener([this] { ++succeeded; });
    upgrade->SetBikeSO(Bike({1000, 2000}, {1, 2}));

    upgrade->Upgrade(); // the first upgrade stores level 0
    EXPECT_EQ(record->playerData.bikes.at("street_viper"), 0);
    EXPECT_EQ(record->playerData.coinCount, 2500);
    upgrade->Upgrade();
    EXPECT_EQ(record->playerData.bikes.at("street_viper"), 1);
    EXPECT_EQ(record->playerData.coinCount, 500);
    EXPECT_EQ(succeeded, 2);
    // At the highest level nothing happens and no hook fires, whatever the balance.
    record->playerData.coinCount = 100000;
    upgrade->Upgrade();
    EXPECT_EQ(record->playerData.bikes.at("street_viper"), 1);
    EXPECT_EQ(record->playerData.coinCount, 100000);
    EXPECT_EQ(succeeded, 2);
    // Tells the top level apart from a refusal, which would have raised this hook.
    EXPECT_EQ(notEnough, 0);
}

TEST_F(Purchase, ABikeUpgradeWithoutTheCoinsChangesNothing) {
    // One coin below the first price of 1000.
    record->playerData.coinCount = 999;
    auto* upgrade = GameObject::Create("Upgrade", world)->AddComponent<UpgradeBike>();
    upgrade->playerDataSO = record;
    upgrade->onNotEnoughCoins.AddListener([this] { ++notEnough; });
    upgrade->SetBikeSO(Bike({1000, 2000}, {1, 2}));
    upgrade->Upgrade();
    // The entry itself must be absent: a stored 0 would already mean that the first level is
    // owned.
    EXPECT_FALSE(record->playerData.bikes.contains("street_viper"));
    EXPECT_EQ(record->playerData.coinCount, 999);
    EXPECT_EQ(notEnough, 1);
}

// Level -1 stands for a bike without upgrades and gives the base time alone. The extras do not add
// up over the levels: level 2 gives 3 + 4 = 7, not 3 + 1 + 2 + 4 = 10.
TEST(BikeSOTest, BoostTimeAddsTheLevelsExtraSeconds) {
    auto bike = Bike({100, 200, 300}, {1, 2, 4});
    EXPECT_EQ(bike->BoostTimeAtLevel(-1), 3.0f);
    EXPECT_EQ(bike->BoostTimeAtLevel(0), 4.0f);
    EXPECT_EQ(bike->BoostTimeAtLevel(1), 5.0f);
    EXPECT_EQ(bike->BoostTimeAtLevel(2), 7.0f);
    // A table with fewer extra times than prices is filled with 0 as it loads.
    auto shortTable = Bike({100, 200, 300}, {1});
    // The bike is built in code, so the test makes this call itself. It turns {1} into {1, 0, 0},
    // and level 2 then gives 3 + 0 = 3.
    shortTable->OnLoaded();
    ASSERT_EQ(shortTable->additionalBoostTime.size(), 3u);
    EXPECT_EQ(shortTable->BoostTimeAtLevel(2), 3.0f);
}

} // namespace
