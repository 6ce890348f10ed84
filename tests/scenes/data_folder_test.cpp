// The data folder as the game's processes share it: one game at a time keeps progress there, and a
// folder where nothing can be written is said so (log and screen) instead of reported as kept.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "game/server/online_test_support.h"
#include "game/server/save_load/local_record.h"
#include "app/progress_at_exit.h"
#include "scenes/progress_notice.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using Server::SaveLoad::LocalRecord;

#ifdef TOLVAN_RIDER_BINARY
// The game as its own process on a data folder, its log read line by line.
class GameProcess {
public:
    GameProcess(const fs::path& home, std::vector<std::string> args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
        env.push_back("XDG_DATA_HOME=" + home.string());
        args.insert(args.begin(), TOLVAN_RIDER_BINARY);
        // Made before the fork: the child only calls exec.
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int err[2];
        if (::pipe(err) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::close(err[1]);
            ::execve(TOLVAN_RIDER_BINARY, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(err[1]);
        _log = ::fdopen(err[0], "r");
    }
    ~GameProcess() {
        if (_pid > 0 && !_waited) {
            ::kill(_pid, SIGKILL);
            Wait();
        }
        if (_log) std::fclose(_log);
    }
    // Reads the log until a line holds `text` (true) or the process has closed it (false).
    bool ReadUntil(const std::string& text) {
        char line[8192];
        while (_log && std::fgets(line, sizeof line, _log)) {
            _text += line;
            if (std::string_view(line).find(text) != std::string_view::npos) return true;
        }
        return false;
    }
    // The exit status after the log has ended.
    int Wait() {
        ReadUntil("\x01never");
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _waited = true;
        return status;
    }
    void Signal(int signal) { ::kill(_pid, signal); }
    const std::string& Log() const { return _text; }

private:
    pid_t _pid = -1;
    FILE* _log = nullptr;
    std::string _text;
    bool _waited = false;
};

TEST(DataFolder, ASecondGameOnTheSameFolderSaysSoAndStopsWithoutWritingThere) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder home;
    const fs::path data = home.Path() / "tolvan-rider";
    GameProcess first(home.Path(), {"--headless", "--autopilot", "--seconds", "3000", "--seed", "3", "--log-level", "info"});
    ASSERT_TRUE(first.ReadUntil("Saved player data: ")) << first.Log();

    GameProcess second(home.Path(), {"--headless", "--autopilot", "--seconds", "20", "--seed", "5", "--log-level", "info"});
    const int status = second.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << second.Log();
    EXPECT_NE(second.Log().find("Another Tolvan Rider is running with the data folder " + data.string()), std::string::npos)
        << second.Log();
    EXPECT_EQ(second.Log().find("Saved player data: "), std::string::npos);
    EXPECT_EQ(second.Log().find("Online services: embedded service"), std::string::npos);

    // The first plays on and keeps all of its coins.
    ASSERT_TRUE(first.ReadUntil("Saved player data: "));
    first.Signal(SIGTERM);
    const int firstStatus = first.Wait();
    ASSERT_TRUE(WIFEXITED(firstStatus));
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
    const std::string saved = "Saved player data: ";
    const auto at = first.Log().rfind(saved);
    ASSERT_NE(at, std::string::npos);
    PlayerData sent;
    ASSERT_TRUE(FromJsonText(first.Log().substr(at + saved.size(), first.Log().find('\n', at) - at - saved.size()), sent));
    EXPECT_GT(sent.coinCount, 0);
    LocalRecord copy(data / "player-data.json");
    ASSERT_TRUE(copy.Read());
    EXPECT_EQ(*copy.Record(), sent);
    OnlineRun next(data);
    ASSERT_TRUE(next.WaitLoaded());
    EXPECT_EQ(next.Record(), sent);
}
#endif

// Every write into the data folder fails, as on a full disk or a read-only folder (the temporary
// files through which the game writes are folders here, which nobody can open for writing).
void BlockWrites(const fs::path& data, std::initializer_list<const char*> files) {
    for (const char* f : files) {
        fs::create_directories(data / (std::string(f) + ".tmp") / "in-the-way");
    }
}

#if TOLVAN_TEST_HAS_CLOUD
TEST(DataFolder, ProgressThatCannotBeWrittenIsNeverReportedAsKeptAndThePlayerIsTold) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError, "could not be kept on this device"};
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    {
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        first.Record().coinCount = 100;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }
    BlockWrites(device.Path(), {"player-data.json"});
    OnlineRun run(device.Path(), OnlineOptions{.offline = true});
    Platform::GameObject* holder = Platform::GameObject::Create("Notice", *run.world);
    auto* notice = holder->AddComponent<Scenes::ProgressNotice>();
    ASSERT_TRUE(run.WaitLoaded());
    run.Record().coinCount += 1164;
    run.saver->Save();
    ASSERT_TRUE(run.Pump([&] { return !notice->Shown().empty(); }));
    EXPECT_NE(notice->Shown().find("Progress cannot be kept on this device"), std::string::npos) << notice->Shown();

    App::KeepProgressAtExit(*run.world, std::chrono::milliseconds(300));
    EXPECT_FALSE(run.log.Contains("is kept on this device"));
    EXPECT_EQ(CountStartingWith(run.log, "Progress that has not reached the online service could not be kept on this "
                                         "device (" + (device.Path() / "player-data.json").string() + " cannot be written): "),
              1);

    // Room again: the copy is written by the next try, and the notice goes.
    fs::remove_all(device.Path() / "player-data.json.tmp");
    notice->retrySeconds = 0;
    ASSERT_TRUE(run.Pump([&] { return notice->Shown().empty(); }));
    LocalRecord copy(device.Path() / "player-data.json");
    ASSERT_TRUE(copy.Read());
    EXPECT_EQ(copy.Record()->coinCount, 1264);
}

// A data folder that cannot even be made (a file stands where it should be): nothing is kept, and
// the player and the log are told so.
TEST(DataFolder, AFolderThatCannotBeMadeKeepsNothingAndSaysSo) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError, "cannot create the data folder", "could not be kept on this device"};
    TempFolder home;
    std::ofstream(home.Path() / "blocked") << "a file, not a folder";
    OnlineRun run(home.Path() / "blocked" / "tolvan-rider", OnlineOptions{.offline = true});
    ASSERT_EQ(run.Services().LocalRecord(), nullptr);
    ASSERT_TRUE(run.WaitLoaded());
    EXPECT_NE(run.Services().ProgressProblem().find("Progress cannot be kept on this device"), std::string::npos);
    run.Record().coinCount += 40;
    App::KeepProgressAtExit(*run.world, std::chrono::milliseconds(300));
    EXPECT_FALSE(run.log.Contains("is kept on this device"));
    EXPECT_EQ(CountStartingWith(run.log, "Progress that has not reached the online service could not be kept on this "
                                         "device (no usable data folder): " + ToJsonText(run.Record())),
              1);
}

// A new player's session that cannot be written would leave its progress out of reach at the next
// start: no player is signed up then; the game plays offline, says so, and signs up once it can.
TEST(DataFolder, NoNewPlayerIsSignedUpWhileItsSessionCannotBeWritten) {
    ExpectLoggedErrors expect{"cannot keep a session"};
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    BlockWrites(device.Path(), {"session.json", "session.json.bak"});
    OnlineRun run(device.Path(), {}, false);
    run.Boot(/*signInRetrySeconds=*/0.2f, /*loadRetrySeconds=*/0.2f);
    Platform::GameObject* holder = Platform::GameObject::Create("Notice", *run.world);
    auto* notice = holder->AddComponent<Scenes::ProgressNotice>();
    ASSERT_TRUE(run.WaitLoaded());
    EXPECT_FALSE(run.log.Contains("PlayerID: ")) << "no player was signed up";
    EXPECT_TRUE(run.log.Contains("no new player is signed up"));
    ASSERT_TRUE(run.Pump([&] { return !notice->Shown().empty(); }));

    fs::remove_all(device.Path() / "session.json.tmp");
    fs::remove_all(device.Path() / "session.json.bak.tmp");
    ASSERT_TRUE(run.WaitForLog("PlayerID: "));
    EXPECT_EQ(CountStartingWith(run.log, "PlayerID: "), 1);
    EXPECT_TRUE(fs::exists(device.Path() / "session.json"));
    ASSERT_TRUE(run.Pump([&] { return notice->Shown().empty(); }));
}
#endif

// A session written after its sign-up failed is kept in memory for the run and written once it can.
TEST(DataFolder, ASessionThatCannotBeWrittenIsKeptInMemoryAndWrittenLater) {
    ExpectLoggedErrors expect{"The session could not be written"};
    TempFolder device;
    Platform::Services::ServiceConnectionOptions options;
    options.baseUrl = "http://127.0.0.1:1";
    options.sessionFile = (device.Path() / "session.json").string();
    BlockWrites(device.Path(), {"session.json", "session.json.bak"});
    Platform::Services::ServiceConnection connection(options);
    EXPECT_FALSE(connection.CanKeepSession());
    LogCapture log;
    const std::string token(43, 'k');
    EXPECT_FALSE(connection.StoreSessionToken(token));
    EXPECT_FALSE(connection.SessionKept());
    EXPECT_EQ(connection.SessionToken(), token) << "kept for this run";
    EXPECT_EQ(CountStartingWith(log, "The session could not be written to "), 1);
    EXPECT_FALSE(connection.RetrySessionWrite());
    fs::remove_all(device.Path() / "session.json.tmp");
    EXPECT_TRUE(connection.RetrySessionWrite());
    EXPECT_TRUE(connection.SessionKept());
    EXPECT_NE(ReadFile(device.Path() / "session.json").find(token), std::string::npos);
}

} // namespace
} // namespace Tolvan::OnlineTesting
