// The run's score: forward distance, re-anchoring after the world is shifted back, the rule for
// short backward slides, and the best score in the record.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/core/play_time_tracker.h"
#include "game/core/score_counter.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

struct ScoreCounting : ::testing::Test {
    World world;
    GameObject* rider = nullptr;
    ScoreCounter* counter = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    std::vector<std::pair<double, double>> reports;

    void SetUp() override {
        rider = GameObject::Create("Rider", world);
        GameObject* host = GameObject::Create("ScoreCounter", world);
        counter = host->AddComponent<ScoreCounter>();
        counter->player = &rider->transform();
        counter->playerDataSO = record;
        counter->onScoreIncrease.AddListener([this](double inc, double total) { reports.emplace_back(inc, total); });
    }
    // Puts the rider at z and runs one frame.
    void RideTo(float z) {
        rider->transform().SetPosition({0, 0, z});
        world.Frame(kFrame);
    }
};
} // namespace

TEST_F(ScoreCounting, CountsFromWhereTheRiderStandsAtTheFirstFrame) {
    rider->transform().SetPosition({0, 0, 10});
    world.Frame(kFrame);
    EXPECT_EQ(counter->GetScore(), 0);
    EXPECT_TRUE(reports.empty());
    RideTo(12.5f);
    EXPECT_DOUBLE_EQ(counter->GetScore(), 2.5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].first, 2.5);
    EXPECT_DOUBLE_EQ(reports[0].second, 2.5);
    RideTo(20);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_DOUBLE_EQ(reports[1].first, 7.5);
    EXPECT_DOUBLE_EQ(reports[1].second, 10);
    RideTo(20); // standing still reports nothing
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ScoreCounting, WorldShiftBackReanchorsWithoutScoring) {
    RideTo(0);
    RideTo(999);
    RideTo(1000);
    EXPECT_DOUBLE_EQ(counter->GetScore(), 1000);
    RideTo(0); // the floating origin moved everything back by 1000
    EXPECT_DOUBLE_EQ(counter->GetScore(), 1000);
    EXPECT_EQ(reports.size(), 2u);
    RideTo(1.5f);
    EXPECT_DOUBLE_EQ(counter->GetScore(), 1001.5);
    EXPECT_DOUBLE_EQ(reports.back().first, 1.5);
}

TEST_F(ScoreCounting, ShortBackwardSlideMustBeRiddenAgain) {
    struct Case {
        float back;      // how far the rider slides back from z = 100
        float forward;   // then rides forward from there
        double expected; // score added after the slide
    };
    const Case cases[] = {
        {3, 4, 1},     // only the ground beyond the old position counts
        {3, 2, 0},     // still behind the old position
        {5, 6, 1},     // exactly 5 back is still a slide
        {5.5f, 2, 2},  // more than 5 back re-anchors: all of the 2 counts
    };
    RideTo(100);
    for (const Case& c : cases) {
        const double before = counter->GetScore();
        RideTo(100 - c.back);
        EXPECT_DOUBLE_EQ(counter->GetScore(), before) << "slide of " << c.back;
        RideTo(100 - c.back + c.forward);
        EXPECT_NEAR(counter->GetScore() - before, c.expected, 1e-4) << "slide of " << c.back;
        RideTo(200); // then a shift back re-anchors at 100 for the next case
        RideTo(100);
    }
}

TEST_F(ScoreCounting, CacheHighScoreRaisesOnlyAHigherBest) {
    RideTo(0);
    RideTo(50);
    record->playerData.highScore = 80;
    counter->CacheHighScore();
    EXPECT_EQ(record->playerData.highScore, 80);
    RideTo(80);
    counter->CacheHighScore(); // equal to the best: untouched
    EXPECT_EQ(record->playerData.highScore, 80);
    RideTo(120.25f);
    counter->CacheHighScore();
    EXPECT_DOUBLE_EQ(record->playerData.highScore, 120.25);
}

TEST_F(ScoreCounting, MissingPlayerIsReportedAndCountsNothing) {
    LogCapture log;
    GameObject* host = GameObject::Create("Bare", world);
    auto* bare = host->AddComponent<ScoreCounter>();
    world.Frame(kFrame);
    world.Frame(kFrame);
    EXPECT_EQ(bare->GetScore(), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "ScoreCounter: no player set; the score stays 0"), 1);
}

TEST(PlayTimeTracker, MeasuresGameTimeBetweenStartAndEnd) {
    {
        World world;
        auto* tracker = GameObject::Create("Tracker", world)->AddComponent<PlayTimeTracker>();
        for (int i = 0; i < 30; ++i) world.Frame(kFrame);
        tracker->GetStartTime();
        for (int i = 0; i < 60; ++i) world.Frame(kFrame);
        world.Get<Time>().SetTimeScale(0); // paused time does not count
        for (int i = 0; i < 60; ++i) world.Frame(kFrame);
        world.Get<Time>().SetTimeScale(1);
        for (int i = 0; i < 60; ++i) world.Frame(kFrame);
        tracker->GetEndTime();
        EXPECT_NEAR(tracker->GetPlayTime(), 2.0f, 1e-3f);
    }
}
