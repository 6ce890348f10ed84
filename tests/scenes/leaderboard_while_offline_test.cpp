// A best score made while the service cannot be reached: the game keeps it on the device and the
// leaderboard has it once the service answers again, after a restart of the game.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "game/server/leaderboard/pending_score.h"
#include "game/server/online_test_support.h"
#include "game/server/save_load/local_record.h"
#include "platform/services/leaderboard_client.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"

namespace Tolvan::OnlineTesting {
namespace {

using App::RunGame;
using Scenes::RunOptions;

#if TOLVAN_TEST_HAS_CLOUD
// The player's entry on the board, asked as the game's session on this device.
std::optional<Platform::Services::LeaderboardEntry> BoardEntry(const fs::path& data, const std::string& url) {
    OnlineOptions options;
    options.cloudUrl = url;
    OnlineRun run(data, options);
    EXPECT_TRUE(run.WaitLoaded());
    std::optional<Platform::Services::ServiceResult<Platform::Services::LeaderboardEntry>> answer;
    run.Services().Leaderboards()->GetPlayerScore("high_score", false, [&](const auto& r) { answer = r; });
    EXPECT_TRUE(run.Pump([&] { return answer.has_value(); }));
    if (!answer || !answer->Ok()) return std::nullopt;
    return answer->value;
}

// The service goes away after the load and comes back after the run with the best score has ended;
// the updater's retry, while the end screen waits, delivers the best, and the saver's the record.
TEST(LeaderboardWhileOfflineTest, ABestMadeWhileTheServiceIsDownReachesTheBoardWhenItAnswers) {
    TempFolder home;
    ::setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    Platform::Prefs::Open(home.Path() / "prefs.json");
    const fs::path data = home.Path() / "tolvan-rider";
    TestService service(home.Path());
    // Without input the bike rides over the opening's clear road into the first obstacle, and the
    // run ends when the revive offer has counted down: all within seconds, at the same place.
    const fs::path script = home.Path() / "no-input.txt";
    std::ofstream{script};

    RunOptions o;
    o.headless = true;
    o.cloudUrl = service.Url();
    o.inputScript = script.string();
    o.seed = 3;
    // The failed submit is tried again 30 s (unscaled) after the run's end, which comes some 15 s
    // in: the game runs long enough for that retry, with room for a longer opening.
    o.seconds = 120;
    o.logLevel = "warning";
    LogCapture log;
    enum { Up, Down, Back } state = Up;
    o.afterFrame = [&](Platform::World&, Platform::Renderer*) {
        if (state == Up && log.Contains("Start game")) { // the load has ended and the first run begins
            service.Stop();
            state = Down;
        } else if (state == Down && log.Contains("Failed to update player score: ")) {
            service.Start();
            state = Back;
        } else if (state == Back) {
            // Headless frames run back to back: leave the service time to answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_EQ(RunGame(o), 0);
    ASSERT_EQ(state, Back);
    Server::SaveLoad::LocalRecord copy(data / Scenes::OnlineServices::kLocalRecordFile);
    ASSERT_TRUE(copy.Read());
    const double best = copy.Record()->highScore;
    ASSERT_GT(best, 0);
    EXPECT_FALSE(copy.HasUndelivered()) << "the record reached the service";

    // A later start finds the best on the board and nothing left waiting on the device.
    const auto entry = BoardEntry(data, service.Url());
    ASSERT_TRUE(entry.has_value());
    EXPECT_DOUBLE_EQ(entry->score, best);
    EXPECT_FALSE(fs::exists(data / Scenes::OnlineServices::kPendingScoreFile));
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
