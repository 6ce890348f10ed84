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
#include <string_view>
#include <thread>
#include <vector>
#include <unistd.h>

#include "game/server/online_test_support.h"
#include "game/server/save_load/local_record.h"
#include "platform/prefs.h"
#include "platform/services/cloud_save_client.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "app/progress_at_exit.h"

namespace Tolvan::OnlineTesting {
namespace {

using App::RunGame;
using Scenes::RunOptions;
using App::RunReport;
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
        AutopilotStats::Get() = {};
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
    const auto& s = AutopilotStats::Get();
    ASSERT_GT(s.Coins(), 0);
    LocalRecord copy(data() / Scenes::OnlineServices::kLocalRecordFile);
    ASSERT_TRUE(copy.Read());
    EXPECT_FALSE(copy.HasUndelivered()) << "every save answered before the game stopped";
    const PlayerData stored = StoredRecordOf(data());
    EXPECT_EQ(stored.coinCount, s.Coins()) << "the coins of every run, the one cut short by the limit too";
    EXPECT_GT(stored.highScore, 0);
}

// A port that takes connections (the kernel's backlog) and never answers them, until closed.
class SilentPort {
public:
    SilentPort() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(_fd, 16) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            _port = ntohs(addr.sin_port);
    }
    ~SilentPort() { Close(); }
    // Closing resets the connections waiting in the backlog, so their requests fail at once.
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int Port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

// A save that the service takes and never answers does not hold the exit: the wait is bounded,
// and the progress it carried is named in the log (it is in the device's copy).
TEST(ProgressAtExit, ASaveThatNeverAnswersIsWaitedForABoundedTime) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    Platform::Services::ServiceConnectionOptions options;
    options.baseUrl = silent.Url();
    options.connectTimeout = std::chrono::milliseconds(30000);
    options.readTimeout = std::chrono::milliseconds(30000);
    auto connection = std::make_shared<Platform::Services::ServiceConnection>(options);
    connection->SetAccess("player", std::string(40, 'a'), 3600);
    run.saver->cloudSave = std::make_shared<Platform::Services::CloudSaveClient>(connection);
    run.Record().coinCount += 25;

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(App::KeepProgressAtExit(*run.world, std::chrono::milliseconds(300)));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(waited, std::chrono::seconds(10)) << "the exit does not wait for the answer";
    EXPECT_EQ(CountStartingWith(run.log, "Saves still waiting after 300 ms at exit"), 1);
    const auto kept = LinesStartingWith(run.log, "Progress that has not reached the online service is kept on this device");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find(ToJsonText(run.Record())), std::string::npos);
    LocalRecord copy(device.Path() / Scenes::OnlineServices::kLocalRecordFile);
    ASSERT_TRUE(copy.Read());
    EXPECT_EQ(copy.Record()->coinCount, run.Record().coinCount);
    EXPECT_TRUE(copy.HasUndelivered());
    silent.Close();
}

#ifdef TOLVAN_RIDER_BINARY
// The game as its own process, stopped by SIGTERM, SIGINT or SIGHUP (a closed terminal) right after
// a run has ended.
TEST_F(GameFolder, ASessionStoppedBySigtermSigintOrSighupRightAfterARunKeepsTheRun) {
    TOLVAN_REQUIRE_CLOUD();
    // Without input the bike rides into the first obstacle, so a run ends within seconds.
    const fs::path script = home.Path() / "no-input.txt";
    std::ofstream{script};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A device of its own for each launch.
        const fs::path device = home.Path() / ("signal-" + std::to_string(signal));
        // Made before the fork: the child only calls exec.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
        env.push_back("XDG_DATA_HOME=" + device.string());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string scriptPath = script.string();
        const char* const argv[] = {TOLVAN_RIDER_BINARY, "--headless", "--input-script", scriptPath.c_str(),
                                    "--seconds",         "3000",       "--seed",         "3",
                                    "--log-level",       "debug",      nullptr};
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::close(err[1]);
            ::execve(TOLVAN_RIDER_BINARY, const_cast<char* const*>(argv), envp.data());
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
                ::kill(child, signal);
                signalled = true;
            }
        }
        std::fclose(in);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(signalled) << "no run ended";
        ASSERT_TRUE(WIFEXITED(status)) << "the game stops by itself, not by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(log.find("Stopping on signal " + std::to_string(signal)), std::string::npos);
        EXPECT_EQ(log.find("Progress that has not reached the online service"), std::string::npos);

        // The last record the game sent is the one stored, and it holds the run's coins.
        const std::string saved = "Saved player data: ";
        const auto at = log.rfind(saved);
        ASSERT_NE(at, std::string::npos);
        PlayerData sent;
        ASSERT_TRUE(FromJsonText(log.substr(at + saved.size(), log.find('\n', at) - at - saved.size()), sent));
        EXPECT_GT(sent.highScore, 0);
        EXPECT_EQ(StoredRecordOf(device / "tolvan-rider"), sent);
    }
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
