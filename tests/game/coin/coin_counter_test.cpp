// Coin and gem counters: the value of a pickup, prizes counting up on the HUD, adding the run's
// totals to the record at the end of a run, and what still comes after that.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/coin/coin_counter.h"
#include "game/gem/gem_counter.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Coin::CoinCounter;
using Tolvan::Gem::GemCounter;
using Tolvan::Server::SaveLoad::PlayerDataSO;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

struct Counters : ::testing::Test {
    World world;
    std::shared_ptr<PlayerDataSO> record = std::make_shared<PlayerDataSO>();
    CoinCounter* coins = nullptr;
    GemCounter* gems = nullptr;
    std::vector<std::pair<double, double>> coinReports, gemReports;

    void SetUp() override {
        Tweens::Install(world);
        auto* host = GameObject::Create("Counters", world);
        coins = host->AddComponent<CoinCounter>();
        gems = host->AddComponent<GemCounter>();
        coins->playerDataSO = gems->playerDataSO = record;
        coins->onCoinIncrease.AddListener([this](double inc, double total) { coinReports.emplace_back(inc, total); });
        gems->onGemIncrease.AddListener([this](double inc, double total) { gemReports.emplace_back(inc, total); });
        world.Frame(kFrame);
    }
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};

// Reports of a counting prize: every one with increase 0, totals never falling, from `from` to `to`.
void ExpectCountingUp(const std::vector<std::pair<double, double>>& reports, double from, double to) {
    ASSERT_GE(reports.size(), 10u);
    double last = from;
    for (auto [inc, total] : reports) {
        EXPECT_EQ(inc, 0);
        EXPECT_GE(total, last - 1e-4);
        EXPECT_LE(total, to + 1e-4);
        last = total;
    }
    EXPECT_NEAR(reports.front().second, from, (to - from) * 0.05);
    EXPECT_NEAR(reports.back().second, to, 1e-4);
}
} // namespace

TEST_F(Counters, EachCoinPickupCountsTwo) {
    EXPECT_EQ(coins->CoinCount(), 0);
    coins->AddSingleCoin();
    coins->AddSingleCoin();
    coins->AddSingleCoin();
    EXPECT_EQ(coins->CoinCount(), 6);
    EXPECT_EQ(coinReports, (std::vector<std::pair<double, double>>{{2, 2}, {2, 4}, {2, 6}}));
}

TEST_F(Counters, CoinPrizeRaisesTheTotalAtOnceAndCountsUpOnTheHudOverTwoSeconds) {
    for (int i = 0; i < 5; ++i) coins->AddSingleCoin();
    coinReports.clear();
    coins->AddCoins(50);
    EXPECT_EQ(coins->CoinCount(), 60); // not multiplied by the coin value
    Run(1);
    ASSERT_FALSE(coinReports.empty());
    EXPECT_GT(coinReports.back().second, 10);
    EXPECT_LT(coinReports.back().second, 60);
    Run(1.1f);
    ExpectCountingUp(coinReports, 10, 60);
    const size_t reported = coinReports.size();
    Run(1);
    EXPECT_EQ(coinReports.size(), reported); // the count has ended
}

TEST_F(Counters, CountingStopsWhilePaused) {
    coins->AddCoins(30);
    Run(0.5f);
    ASSERT_FALSE(coinReports.empty());
    const double shown = coinReports.back().second;
    world.Get<Time>().SetTimeScale(0);
    Run(3);
    EXPECT_LT(coinReports.back().second, 30);
    EXPECT_NEAR(coinReports.back().second, shown, 1e-4);
    world.Get<Time>().SetTimeScale(1);
    Run(1.6f);
    EXPECT_NEAR(coinReports.back().second, 30, 1e-4);
}

TEST_F(Counters, SecondPrizeWhileCountingStartsFromTheRaisedTotal) {
    coins->AddCoins(20);
    Run(1);
    coins->AddCoins(10);
    EXPECT_EQ(coins->CoinCount(), 30);
    Run(2.1f);
    // The second count ran from 20 to 30; whichever reported last, the display ends at 30.
    EXPECT_NEAR(coinReports.back().second, 30, 1e-4);
    bool secondStartedAt20 = false;
    for (auto [inc, total] : coinReports)
        if (total > 20 && total < 21) secondStartedAt20 = true;
    EXPECT_TRUE(secondStartedAt20);
}

TEST_F(Counters, GemPrizeCountsUpLikeCoins) {
    gems->AddGems(5);
    EXPECT_EQ(gems->GemCount(), 5);
    Run(2.1f);
    ExpectCountingUp(gemReports, 0, 5);
    gemReports.clear();
    gems->AddGems(3);
    EXPECT_EQ(gems->GemCount(), 8);
    Run(2.1f);
    ExpectCountingUp(gemReports, 5, 8);
}

TEST_F(Counters, RunTotalsAreAddedToTheRecordAtTheEndOfARun) {
    record->playerData.coinCount = 100;
    record->playerData.gemCount = 4;
    for (int i = 0; i < 7; ++i) coins->AddSingleCoin();
    coins->AddCoins(25);
    gems->AddGems(3);
    EXPECT_EQ(record->playerData.coinCount, 100) << "the run's coins wait for its end";
    coins->AddCurrentCoinCountToCache();
    gems->AddCurrentGemCountToCache();
    EXPECT_EQ(record->playerData.coinCount, 139);
    EXPECT_EQ(record->playerData.gemCount, 7);
    EXPECT_EQ(coins->CoinCount(), 39); // the run's total is not reset
    coins->AddCurrentCoinCountToCache(); // a second call adds it again
    EXPECT_EQ(record->playerData.coinCount, 178);
}

TEST_F(Counters, ARunWithNothingCollectedLeavesTheRecordAsItWas) {
    record->playerData.coinCount = 100;
    record->playerData.gemCount = 4;
    coins->AddCurrentCoinCountToCache();
    gems->AddCurrentGemCountToCache();
    EXPECT_EQ(record->playerData.coinCount, 100);
    EXPECT_EQ(record->playerData.gemCount, 4);
}

// What comes after the run's totals went into the record: a coin the sliding wreck still touches,
// or a mystery-box prize whose reveal ends after the crash. The player saw it counted; it reaches
// the record as it comes, and the counter says so (the run flow has it saved).
struct LateCase {
    const char* what;
    void (*add)(CoinCounter&, GemCounter&);
    double coins, gems;
};
class AfterTheRunsEnd : public Counters, public ::testing::WithParamInterface<LateCase> {};

TEST_P(AfterTheRunsEnd, WhatStillComesReachesTheRecord) {
    const LateCase c = GetParam();
    int told = 0;
    coins->onAddedAfterRunEnd.AddListener([&] { ++told; });
    gems->onAddedAfterRunEnd.AddListener([&] { ++told; });
    record->playerData.coinCount = 100;
    record->playerData.gemCount = 4;
    for (int i = 0; i < 3; ++i) coins->AddSingleCoin();
    c.add(*coins, *gems);
    EXPECT_EQ(told, 0) << "during the run nothing goes to the record before its end";
    EXPECT_EQ(record->playerData.coinCount, 100);

    coins->AddCurrentCoinCountToCache();
    gems->AddCurrentGemCountToCache();
    const double coinsAtEnd = 106 + c.coins, gemsAtEnd = 4 + c.gems;
    EXPECT_EQ(record->playerData.coinCount, coinsAtEnd);
    EXPECT_EQ(record->playerData.gemCount, gemsAtEnd);

    c.add(*coins, *gems);
    EXPECT_EQ(record->playerData.coinCount, coinsAtEnd + c.coins);
    EXPECT_EQ(record->playerData.gemCount, gemsAtEnd + c.gems);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(coins->CoinCount(), 6 + 2 * c.coins) << "the run's own total counts it too";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AfterTheRunsEnd,
    ::testing::Values(LateCase{"a coin", [](CoinCounter& c, GemCounter&) { c.AddSingleCoin(); }, 2, 0},
                      LateCase{"a coin prize", [](CoinCounter& c, GemCounter&) { c.AddCoins(250); }, 250, 0},
                      LateCase{"a gem prize", [](CoinCounter&, GemCounter& g) { g.AddGems(5); }, 0, 5}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });
