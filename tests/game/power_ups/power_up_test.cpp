// The power-up framework: definitions held to equal lengths, time-based and usage-based counting,
// renewals, and buying levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/power_ups/power_up_registration.h"
#include "game/power_ups/power_up_so.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/upgrade_power_up.h"
#include "game/power_ups/usage_based_power_up.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::PowerUps;
using namespace Tolvan::Platform;
using Tolvan::Server::SaveLoad::PlayerDataSO;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// Builds a definition straight from the two lists without validating it, so tests can hold lists
// of unequal length and see what the code makes of them.
std::shared_ptr<PowerUpSO> Definition(PowerUpType type, std::vector<int32_t> cost, std::vector<int32_t> detail) {
    auto so = std::make_shared<PowerUpSO>();
    so->powerUpType = type;
    so->powerUpIcon = std::make_shared<Sprite>();
    so->powerUpCost = std::move(cost);
    so->upgradeDetail = std::move(detail);
    return so;
}

// A power-up component on a scene object with its hooks recorded in order.
struct PowerUpRun : ::testing::Test {
    World world;
    std::shared_ptr<PlayerDataSO> record = std::make_shared<PlayerDataSO>();
    // One shared log for the three hooks, so a test can compare the order between them and not
    // just how often each fired.
    std::vector<std::string> events;
    // The remaining amount handed over with each renewal, in the same order as the "renew" entries
    // in events.
    std::vector<float> renewedWith;


    // Adds a component of the given kind to a new object, shares the record with it and hooks the
    // recorders on before anything can fire. The icon passed on renewal is checked against the
    // definition in every test that renews.
    template <class T>
    T* Make(std::shared_ptr<PowerUpSO> so) {
        auto* p = GameObject::Create("PowerUps", world)->AddComponent<T>();
        p->playerDataSO = record;
        p->powerUpSo = std::move(so);
        p->onStartPowerUp.AddListener([this] { events.push_back("start"); });
        p->onStopPowerUp.AddListener([this] { events.push_back("stop"); });
        p->onRenewPowerUp.AddListener([this, p](std::string name, std::shared_ptr<Sprite> icon, float remaining) {
            events.push_back("renew " + name);
            EXPECT_EQ(icon, p->powerUpSo->powerUpIcon);
            renewedWith.push_back(remaining);
        });
        // Gives the new component one frame to start up before the test touches it.
        world.Frame(kFrame);
        return p;
    }
    // What a pickup does when the rider touches it.
    static void PickUp(PowerUp* p) {
        // Renewing refills without a start event, while Activate raises both the renewal and the
        // start. Picking by state is what keeps a second pickup from starting the power-up twice.
        if (p->IsActive()) p->RenewPowerUp();
        else p->Activate();
    }
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST(PowerUpSO, UpgradeDetailIsHeldToThePriceListsLength) {
    struct Case {
        std::vector<int32_t> cost, detail, expected;
    };
    // The price list sets the length: missing strengths are filled with 0, surplus ones are cut
    // off, and without prices nothing remains. So {10} against three prices becomes {10, 0, 0}.
    const Case cases[] = {
        {{200, 500, 1000}, {10}, {10, 0, 0}},
        {{200}, {1, 2, 3, 4}, {1}},
        {{200, 500}, {7, 8}, {7, 8}},
        {{}, {5}, {}},
    };
    for (const Case& c : cases) {
        auto so = Definition(PowerUpType::Shield, c.cost, c.detail);
        // The return value tells whether the list had to change. It is compared with the case's
        // own lists because the definition's list has already been adjusted.
        EXPECT_EQ(so->OnValidate(), c.detail.size() != c.cost.size());
        EXPECT_EQ(so->upgradeDetail, c.expected);
    }
    // Has to exist before OnLoaded runs, since the message is written during that call.
    LogCapture log;
    auto loaded = Definition(PowerUpType::Missile, {1, 2}, {3});
    loaded->OnLoaded();
    EXPECT_EQ(loaded->upgradeDetail, (std::vector<int32_t>{3, 0}));
    EXPECT_TRUE(log.Contains("upgradeDetail had 1 entries for 2 prices"));
}

TEST(PowerUpSO, NameIsTheKindsMemberName) {
    // The bare name without spaces; events and HUD bars use this same form as their key.
    EXPECT_EQ(Definition(PowerUpType::CoinMagnet, {}, {})->PowerUpName(), "CoinMagnet");
    EXPECT_EQ(Definition(PowerUpType::Shield, {}, {})->PowerUpName(), "Shield");
    EXPECT_EQ(Definition(PowerUpType::Missile, {}, {})->PowerUpName(), "Missile");
}

TEST_F(PowerUpRun, MagnetRunsForItsLevelsSecondsThenStops) {
    // Level 1 selects the second strength in {5, 10}, so the magnet runs for 10 s and not 5.
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 1;
    auto* magnet = Make<TimeBasedPowerUp>(Definition(PowerUpType::CoinMagnet, {100, 200}, {5, 10}));
    PickUp(magnet);
    EXPECT_TRUE(magnet->IsActive());
    // The renewal comes first, so listeners know the amount before they hear of the start.
    EXPECT_EQ(events, (std::vector<std::string>{"renew CoinMagnet", "start"}));
    EXPECT_EQ(renewedWith, std::vector<float>{10});
    Run(5);
    // The tolerance of 0.05 s is three frames, enough for the countdown to begin or end a frame
    // off.
    EXPECT_NEAR(magnet->remainingUsage, 5, 0.05f);
    Run(4.9f);
    EXPECT_TRUE(magnet->IsActive());
    Run(0.2f);
    EXPECT_FALSE(magnet->IsActive());
    EXPECT_EQ(events.back(), "stop");
    // Another second after the end shows that the finished countdown does not raise stop again.
    Run(1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "stop"), 1);
}

TEST_F(PowerUpRun, SecondPickupRefillsWithoutStartingAgain) {
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 0;
    auto* magnet = Make<TimeBasedPowerUp>(Definition(PowerUpType::CoinMagnet, {100}, {10}));
    PickUp(magnet);
    Run(7);
    EXPECT_NEAR(magnet->remainingUsage, 3, 0.05f);
    PickUp(magnet);
    EXPECT_FLOAT_EQ(magnet->remainingUsage, 10); // refilled, not 13
    // Counted from the refill: still on at 9.9 s and off by 10.1 s. The leftover 3 s must not be
    // added, which would carry the run on to 13 s.
    Run(9.9f);
    EXPECT_TRUE(magnet->IsActive());
    Run(0.2f);
    EXPECT_FALSE(magnet->IsActive());
    EXPECT_EQ(events, (std::vector<std::string>{"renew CoinMagnet", "start", "renew CoinMagnet", "stop"}));
}

TEST_F(PowerUpRun, ZeroSecondsStopsInTheSameFrameItStarts) {
    record->playerData.powerUps[PowerUpType::Missile] = 0;
    auto* missile = Make<TimeBasedPowerUp>(Definition(PowerUpType::Missile, {100}, {0}));
    // Taken before the pickup to show that the whole run, start and stop included, happens inside
    // the Activate call without a frame passing.
    const auto frame = world.Get<Time>().FrameCount();
    PickUp(missile);
    EXPECT_EQ(world.Get<Time>().FrameCount(), frame);
    EXPECT_FALSE(missile->IsActive());
    // Even an empty run raises start before stop, so listeners that pair the two stay balanced.
    EXPECT_EQ(events, (std::vector<std::string>{"renew Missile", "start", "stop"}));
}

TEST_F(PowerUpRun, PausedGameHoldsTheCountdown) {
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 0;
    auto* magnet = Make<TimeBasedPowerUp>(Definition(PowerUpType::CoinMagnet, {100}, {2}));
    PickUp(magnet);
    Run(1);
    world.Get<Time>().SetTimeScale(0);
    // Frames keep running at time scale 0, but the countdown follows scaled time, so the second
    // that was left is still there afterwards.
    Run(5);
    EXPECT_TRUE(magnet->IsActive());
    EXPECT_NEAR(magnet->remainingUsage, 1, 0.05f);
    world.Get<Time>().SetTimeScale(1);
    Run(1.1f);
    EXPECT_FALSE(magnet->IsActive());
}

TEST_F(PowerUpRun, ActivatingTwiceKeepsOneCountdown) {
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 0;
    auto* magnet = Make<TimeBasedPowerUp>(Definition(PowerUpType::CoinMagnet, {100}, {4}));
    magnet->Activate();
    Run(1);
    // Activating again refills to 4 s. If the first countdown kept running beside the new one, the
    // next 2 s would take off 4 and leave nothing instead of 2.
    magnet->Activate();
    Run(2);
    EXPECT_NEAR(magnet->remainingUsage, 2, 0.05f); // one second per second, not two
    Run(2.1f);
    EXPECT_FALSE(magnet->IsActive());
    EXPECT_EQ(std::count(events.begin(), events.end(), "stop"), 1);
}

TEST_F(PowerUpRun, ALevelBoughtDuringARunCountsFromTheNextRenewal) {
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 0;
    auto* magnet = Make<TimeBasedPowerUp>(Definition(PowerUpType::CoinMagnet, {100, 200}, {5, 8}));
    PickUp(magnet);
    // The level is read when the power-up is renewed, so the 5 s already granted stay as they are
    // and the next pickup gives the 8 s of level 1.
    record->playerData.powerUps[PowerUpType::CoinMagnet] = 1;
    EXPECT_FLOAT_EQ(magnet->remainingUsage, 5);
    PickUp(magnet);
    EXPECT_FLOAT_EQ(magnet->remainingUsage, 8);
}

TEST_F(PowerUpRun, StrengthForUnusualRecords) {
    struct Case {
        const char* what;
        bool owned;
        int32_t level;
        std::vector<int32_t> detail;
        float expected;
        const char* warning; // fragment, or null for none
    };
    // Levels outside the list are pulled to its nearest end without a message: 7 gives entry 2,
    // which is 5, and -2 gives entry 0, which is 3. Being unowned or having no strengths gives 0
    // and a warning.
    const Case cases[] = {
        {"level beyond the definition", true, 7, {3, 4, 5}, 5, nullptr},
        {"negative level", true, -2, {3, 4, 5}, 3, nullptr},
        {"not owned", false, 0, {3, 4, 5}, 0, "Shield is not owned"},
        {"no strengths", true, 0, {}, 0, "has no upgradeDetail"},
    };
    auto* shield = Make<UsageBasedPowerUp>(Definition(PowerUpType::Shield, {}, {}));
    for (const Case& c : cases) {
        // A new capture for each case, so a warning from one cannot satisfy or spoil the next.
        LogCapture log;
        record->playerData.powerUps.clear();
        if (c.owned) record->playerData.powerUps[PowerUpType::Shield] = c.level;
        // Set directly and never validated, so these strengths survive although the definition has
        // no prices.
        shield->powerUpSo->upgradeDetail = c.detail;
        // Renewing an inactive power-up still works out its strength, which is all this test
        // needs.
        shield->RenewPowerUp();
        EXPECT_FLOAT_EQ(shield->remainingUsage, c.expected) << c.what;
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning)) << c.what;
        } else {
            EXPECT_TRUE(log.Lines().empty()) << c.what;
        }
    }
}

TEST_F(PowerUpRun, ShieldStopsOnItsLastUse) {
    record->playerData.powerUps[PowerUpType::Shield] = 0;
    auto* shield = Make<UsageBasedPowerUp>(Definition(PowerUpType::Shield, {300}, {3}));
    PickUp(shield);
    EXPECT_FLOAT_EQ(shield->remainingUsage, 3);
    Run(30); // uses do not run out with time
    // Each Check spends one use: 3 becomes 1 after two calls, and the third reaches 0 and stops
    // the shield within that call.
    shield->Check();
    shield->Check();
    EXPECT_TRUE(shield->IsActive());
    EXPECT_FLOAT_EQ(shield->remainingUsage, 1);
    shield->Check();
    EXPECT_FALSE(shield->IsActive());
    shield->Check(); // inactive: only counts further down
    EXPECT_FLOAT_EQ(shield->remainingUsage, -1);
    // The Check made after the end took the count to -1 but must not raise a second stop.
    EXPECT_EQ(events, (std::vector<std::string>{"renew Shield", "start", "stop"}));
}

TEST_F(PowerUpRun, ShieldPickupWhileUpRefillsItsUses) {
    record->playerData.powerUps[PowerUpType::Shield] = 0;
    auto* shield = Make<UsageBasedPowerUp>(Definition(PowerUpType::Shield, {300}, {2}));
    PickUp(shield);
    shield->Check();
    // One use is left here. The pickup brings it back to 2, not 3, so exactly two more checks end
    // it.
    PickUp(shield);
    EXPECT_FLOAT_EQ(shield->remainingUsage, 2);
    shield->Check();
    EXPECT_TRUE(shield->IsActive());
    shield->Check();
    EXPECT_FALSE(shield->IsActive());
}

TEST_F(PowerUpRun, StartAndStopAloneLeaveTheStateAlone) {
    record->playerData.powerUps[PowerUpType::Shield] = 0;
    auto* shield = Make<UsageBasedPowerUp>(Definition(PowerUpType::Shield, {300}, {2}));
    // StartPowerUp and StopPowerUp only raise their events. The active state changes through
    // Activate and through running out, so calling either alone must leave IsActive as it was.
    shield->StartPowerUp();
    EXPECT_FALSE(shield->IsActive());
    shield->Activate();
    shield->StopPowerUp();
    EXPECT_TRUE(shield->IsActive());
    EXPECT_EQ(events, (std::vector<std::string>{"start", "renew Shield", "start", "stop"}));
}

TEST_F(PowerUpRun, UpgradeBuysTheNextLevelWithCoins) {
    struct Case {
        const char* what;
        std::optional<int32_t> level; // stored level; none = not owned
        double coins;
        std::optional<int32_t> levelAfter;
        double coinsAfter;
        int successes, notEnough;
    };
    // With prices 200, 500 and 1000, level n pays entry n + 1: from level 0, 750 coins pay 500 and
    // leave 250. At the highest level neither event fires and no coins go. A negative level counts
    // as unowned, so it pays 200 and becomes level 0.
    const Case cases[] = {
        {"first purchase", std::nullopt, 200, 0, 0, 1, 0},
        {"next level", 0, 750, 1, 250, 1, 0},
        {"last level", 1, 1000, 2, 0, 1, 0},
        {"at the highest level", 2, 5000, 2, 5000, 0, 0},
        {"short of coins", 0, 499, 0, 499, 0, 1},
        {"short of coins for the first", std::nullopt, 199.5, std::nullopt, 199.5, 0, 1},
        {"damaged negative level", -9, 200, 0, 0, 1, 0},
    };
    auto* host = GameObject::Create("Shop", world);
    auto* upgrade = host->AddComponent<UpgradePowerUp>();
    upgrade->powerUpSO = Definition(PowerUpType::Missile, {200, 500, 1000}, {5, 7, 9});
    upgrade->playerDataSO = record;
    int successes = 0, notEnough = 0;
    upgrade->onUpgradeSuccess.AddListener([&] { ++successes; });
    upgrade->onNotEnoughCoins.AddListener([&] { ++notEnough; });
    for (const Case& c : cases) {
        // The listeners stay attached across cases, so both counters start from zero each time.
        successes = notEnough = 0;
        auto& data = record->playerData;
        data.powerUps.clear();
        data.powerUps[PowerUpType::Shield] = 1; // another kind stays as it is
        if (c.level) data.powerUps[PowerUpType::Missile] = *c.level;
        data.coinCount = c.coins;
        upgrade->Upgrade();
        auto it = data.powerUps.find(PowerUpType::Missile);
        EXPECT_EQ(it != data.powerUps.end(), c.levelAfter.has_value()) << c.what;
        // EXPECT does not end the test on failure, so the iterator is checked again before it is
        // read.
        if (c.levelAfter && it != data.powerUps.end()) {
            EXPECT_EQ(it->second, *c.levelAfter) << c.what;
        }
        // Coins can be compared exactly, since whole numbers and halves such as 199.5 have exact
        // double values.
        EXPECT_EQ(data.coinCount, c.coinsAfter) << c.what;
        EXPECT_EQ(data.powerUps.at(PowerUpType::Shield), 1) << c.what;
        EXPECT_EQ(successes, c.successes) << c.what;
        EXPECT_EQ(notEnough, c.notEnough) << c.what;
    }
}
