// The best score waiting on the device for the leaderboard: kept across restarts, the better one
// kept, dropped once the board holds it or once its week has closed, moved aside when damaged; and
// the score updater sending it.
#include <gtest/gtest.h>

#include <fstream>

#include "game/core/score_counter.h"
#include "game/server/leaderboard/pending_score.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "game/server/online_test_support.h"
#include "platform/durable_writer.h"

namespace Tolvan::OnlineTesting {
namespace {

using Server::PendingScore;

// Three PendingScore objects read the same file in turn, which stands in for restarts. Only the
// first one is given scores, so whatever the later ones hold came from disk.
TEST(PendingScoreTest, TheBetterScoreIsKeptAcrossRestartsUntilTheBoardHoldsIt) {
    TempFolder device;
    const fs::path file = device.Path() / "pending-score.json";
    {
        PendingScore pending(file);
        EXPECT_FALSE(pending.Score().has_value());
        pending.Keep(5950.6);
        pending.Keep(1200); // a lower one does not replace it
        EXPECT_EQ(pending.Score(), 5950.6);
        pending.Keep(10459.7);
    }
    // Keep's write goes through the shared writer, so the file has to be on disk before the steps
    // check that it exists. A failed flush ends the test here.
    ASSERT_TRUE(Platform::DurableWriter::Shared().Flush(file));
    struct Step {
        const char* name;
        double entry; // what the service answered
        std::optional<double> waiting;
    };
    // The steps run in order on one object. 5950.6 is below the waiting 10459.7, so the wait goes
    // on; an entry of exactly 10459.7 ends it, so equal counts as held.
    const Step steps[] = {
        {"an entry below it leaves it waiting", 5950.6, 10459.7},
        {"an entry that holds it ends the wait", 10459.7, std::nullopt},
    };
    PendingScore restarted(file);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        restarted.Answered(step.entry);
        EXPECT_EQ(restarted.Score(), step.waiting);
        EXPECT_EQ(fs::exists(file), step.waiting.has_value());
        EXPECT_EQ(PendingScore(file).Score(), step.waiting) << "as the next start reads it";
    }
}

TEST(PendingScoreTest, TheReplayOfTheWaitingScoreIsKeptBesideItAndGoesWithIt) {
    TempFolder device;
    const fs::path file = device.Path() / "pending-score.json";
    // One byte over the limit, the smallest replay that must be refused.
    const std::string tooBig(PendingScore::kMaxReplayBytes + 1, 'x');
    struct Step {
        const char* name;
        double score;
        std::string replay;
        std::optional<std::string> waiting; // the replay waiting after the step
    };
    // Each row builds on the score left by the rows before it, so their order matters: 50 comes
    // after 100 and changes nothing, while 200 replaces both the score and its replay.
    const Step steps[] = {
        {"the first score keeps its replay", 100, "replay of 100", "replay of 100"},
        {"a lower score leaves the better one's replay", 50, "replay of 50", "replay of 100"},
        {"a better score brings its own", 200, "replay of 200", "replay of 200"},
        {"a better score without one keeps none of another run's", 300, "", std::nullopt},
        {"a replay over the bound is not kept", 400, tooBig, std::nullopt},
        {"and the next one is", 500, "replay of 500", "replay of 500"},
    };
    {
        PendingScore pending(file);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            pending.Keep(step.score, step.replay);
            EXPECT_EQ(pending.Replay(), step.waiting);
        }
    }
    PendingScore restarted(file);
    EXPECT_EQ(restarted.Replay(), "replay of 500") << "as the next start reads it";
    // 500 equals the waiting score, so the wait ends and the replay file has to go too.
    restarted.Answered(500);
    EXPECT_FALSE(restarted.Replay().has_value());
    EXPECT_FALSE(fs::exists(restarted.ReplayFile())) << "it goes with its score";
}

TEST(PendingScoreTest, AScoreFromAClosedWeekOrADamagedFileIsNotSent) {
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
        bool movedAside;
    };
    // A closed week and damage both leave no score, but only damage leaves a file behind. The
    // closed-week text is well formed, so its date alone decides.
    const Case cases[] = {
        {"made in a week whose board has reset", R"({"leaderboardId":"high_score","score":812.5,"weekStart":"2020-01-06"})",
         "The best score 812.5 made in the week of 2020-01-06 was not sent", false},
        {"not JSON", "{\"score\":", "is damaged; it was moved to", true},
        {"a score that is not a number", R"({"score":"lots","weekStart":"2027-01-04"})", "is damaged; it was moved to", true},
        {"a negative score", R"({"score":-5,"weekStart":"2027-01-04"})", "is damaged; it was moved to", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a ".damaged" file from an earlier case cannot satisfy the
        // check below.
        TempFolder device;
        const fs::path file = device.Path() / "pending-score.json";
        // The temporary stream closes at the end of this statement, so the text is complete before
        // PendingScore reads it.
        std::ofstream(file) << c.text;
        // Created before PendingScore, whose constructor reads the file and logs the outcome.
        LogCapture log;
        PendingScore pending(file);
        EXPECT_FALSE(pending.Score().has_value());
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(fs::exists(file.string() + ".damaged"), c.movedAside);
    }
}

TEST(PendingScoreTest, ThisWeeksStartIsAMondayOnOrBeforeToday) {
    const std::string week = PendingScore::CurrentWeekStart();
    ASSERT_EQ(week.size(), 10u);
    std::tm tm{};
    ASSERT_NE(::strptime(week.c_str(), "%Y-%m-%d", &tm), nullptr);
    // timegm reads the date as midnight UTC, so the machine's time zone does not shift the
    // comparison.
    const time_t monday = ::timegm(&tm);
    std::tm back{};
    ::gmtime_r(&monday, &back);
    // tm_wday counts from Sunday as 0, so 1 is Monday.
    EXPECT_EQ(back.tm_wday, 1);
    const time_t now = ::time(nullptr);
    EXPECT_LE(monday, now);
    // Strict, because exactly seven days later the next week has begun. At noon UTC on a
    // Wednesday, now is monday + 216000 seconds, well under the 604800 of a week.
    EXPECT_GT(monday + 7 * 86400, now);
}

#if TOLVAN_TEST_HAS_CLOUD
// A score kept on the device by an earlier start: the updater sends it when it beats the entry,
// and drops it unsent when the entry already holds as much.
TEST(PendingScoreTest, TheUpdaterSendsAWaitingScoreThatBeatsTheEntry) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    // The checks in the loop dereference this entry, so the test stops here if the load left none.
    ASSERT_TRUE(run.holder->PlayerScore.has_value());
    auto pending = run.Services().PendingScore();
    ASSERT_NE(pending, nullptr);
    struct Step {
        const char* name;
        double kept;
        bool sent;
        double entryAfter;
    };
    // The second row relies on the first: 300 is dropped because the entry has stood at 640.5
    // since the score before it was sent.
    const Step steps[] = {
        {"a waiting score above the entry", 640.5, true, 640.5},
        {"a waiting score the entry already holds", 300, false, 640.5},
    };
    // Counts sends over the whole run, because the log is not cleared between steps. The second
    // step therefore still expects 1.
    int sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        pending->Keep(step.kept);
        Platform::GameObject* hud = Platform::GameObject::Create("Score", *run.world);
        auto* updater = hud->AddComponent<Server::PlayerLeaderboardScoreUpdater>();
        updater->playerDataSO = run.holder;
        OnlineServices::Attach(*updater);
        updater->SendPendingScore();
        if (step.sent) {
            ASSERT_TRUE(run.WaitForLog("Updated player score: ", ++sent));
        } else {
            // There is no log line to wait for when nothing is sent, so a few frames give an
            // unwanted send time to show up.
            PumpFrames(*run.world, 20);
        }
        EXPECT_EQ(CountStartingWith(run.log, "Updated player score: "), sent);
        EXPECT_EQ(run.holder->PlayerScore->score, step.entryAfter);
        EXPECT_FALSE(pending->Score().has_value());
        // Sent or dropped, the score must be gone from memory and from disk, or the next start
        // would find it waiting again.
        EXPECT_FALSE(fs::exists(device.Path() / OnlineServices::kPendingScoreFile));
        Platform::Destroy(hud);
    }
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
