// The game's progress at exit: the run in progress ends and is saved before the game stops, whether
// the second limit ends it or SIGTERM does.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "game/server/online_test_support.h"
#include "game/server/save_load/local_record.h"
#include "platform/prefs.h"
#include "scenes/autopilot.h"
#include "scenes/game_app.h"

namespace Tolvan::OnlineTesting {
namespace {

using Scenes::RunGame;
using Scenes::RunOptions;
using Scenes::RunReport;
using Server::SaveLoad::LocalRecord;

// The record the embedded service of this data folder stores, read by a start of the game's online side.
PlayerData StoredRecordOf(const fs::path& dataDir) {
    OnlineRun run(dataDir);
    EXPECT_TRUE(run.WaitLoaded());
    EXPECT_FALSE(run.loader->HoldsOfflineStandIn());
    return run.Record();
}

struct GameFolder : ::testing::Test {
    TempFolder home;
    fs::path data() const { return home.Path() / "tolvan-rider"; }
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
        Platform::Prefs::Open(home.Path() / "prefs.json");
        Scenes::AutopilotStats::Get() = {};
    }
};

TEST_F(GameFolder, AHeadlessRideEndsWithTheRunInProgressStored) {
    TOLVAN_REQUIRE_CLOUD();
    RunOptions o;
    o.headless = true;
    o.autopilot = true;
    o.seconds = 120;
    o.seed = 7;
    o.logLevel = "error";
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    EXPECT_EQ(r.errorLines, 0);
    const auto& s = Scenes::AutopilotStats::Get();
    ASSERT_GT(s.Coins(), 0);
    LocalRecord copy(data() / Scenes::OnlineServices::kLocalRecordFile);
    ASSERT_TRUE(copy.Read());
    EXPECT_FALSE(copy.HasUndelivered()) << "every save answered before the game stopped";
    const PlayerData stored = StoredRecordOf(data());
    EXPECT_EQ(stored.coinCount, s.Coins()) << "the coins of every run, the one cut short by the limit too";
    EXPECT_GT(stored.highScore, 0);
}

#ifdef TOLVAN_RIDER_BINARY
// The game as its own process, stopped by SIGTERM right after a run has ended.
TEST_F(GameFolder, ASessionStoppedBySigtermRightAfterARunKeepsTheRun) {
    TOLVAN_REQUIRE_CLOUD();
    // Without input the bike rides into the first obstacle, so a run ends within seconds.
    const fs::path script = home.Path() / "no-input.txt";
    std::ofstream{script};
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        ::execl(TOLVAN_RIDER_BINARY, TOLVAN_RIDER_BINARY, "--headless", "--input-script", script.c_str(), "--seconds", "3000",
                "--seed", "3", "--log-level", "debug", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    FILE* in = ::fdopen(err[0], "r");
    std::string log;
    bool signalled = false;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        log += line;
        if (!signalled && std::string(line).find("-> Ended") != std::string::npos) {
            ::kill(child, SIGTERM);
            signalled = true;
        }
    }
    std::fclose(in);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(signalled) << "no run ended";
    ASSERT_TRUE(WIFEXITED(status)) << "the game stops by itself, not by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(log.find("Stopping on signal 15"), std::string::npos);
    EXPECT_EQ(log.find("Progress that has not reached the online service"), std::string::npos);

    // The last record the game sent is the one stored, and it holds the run's coins.
    const std::string saved = "Saved player data: ";
    const auto at = log.rfind(saved);
    ASSERT_NE(at, std::string::npos);
    PlayerData sent;
    ASSERT_TRUE(FromJsonText(log.substr(at + saved.size(), log.find('\n', at) - at - saved.size()), sent));
    EXPECT_GT(sent.highScore, 0);
    EXPECT_EQ(StoredRecordOf(data()), sent);
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
