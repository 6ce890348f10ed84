// The game as three calls: Start() builds it, each Frame() runs one frame and says whether to go on,
// Stop() takes it down and gives the exit code. A host that owns the frame calls Frame() itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "platform/world.h"
#include "scenes/online_services.h"
#include "scenes/run_options.h"
#include "support/expected_errors.h"

namespace {

namespace fs = std::filesystem;
using Tolvan::App::Application;
using Tolvan::App::RunReport;
using Tolvan::Platform::World;
using Tolvan::Scenes::OnlineOptions;
using Tolvan::Scenes::OnlineServices;
using Tolvan::Scenes::RunOptions;

RunOptions Headless(uint64_t frames) {
    RunOptions o;
    o.headless = true;
    o.offline = true;
    o.logLevel = "off";
    o.frames = frames;
    return o;
}

TEST(Application, EachFrameCallRunsOneFrameUntilTheLimitAndStopGivesTheExitCode) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError};
    RunReport report;
    Application app(Headless(5), &report);
    ASSERT_TRUE(app.Start());
    int calls = 0;
    while (app.Frame()) ++calls;
    // Frames while the start-up load is awaited pass no game time and are not counted as the run's.
    EXPECT_GE(calls, 5);
    EXPECT_FALSE(app.Frame()) << "a game that has said to stop runs no more frames";
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_EQ(report.frames, 5u);
    EXPECT_FALSE(report.scenesAtEnd.empty());
    EXPECT_EQ(app.Stop(), 0) << "a second stop gives the same code and does nothing";
}

TEST(Application, AGameThatCannotStartRunsNoFrameAndStopsWithItsExitCode) {
    ExpectLoggedErrors expect{"cannot be used: there is no such file", "does not hold a player record"};
    const fs::path dir = fs::temp_directory_path() / ("tolvan-app-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "record.json") << "not a record";
    struct Case {
        const char* name;
        RunOptions options;
    };
    Case cases[] = {{"unreadable input script", Headless(5)}, {"unreadable player record", Headless(5)}};
    cases[0].options.inputScript = (dir / "missing.txt").string();
    cases[1].options.playerRecord = (dir / "record.json").string();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunReport report;
        Application app(c.options, &report);
        EXPECT_FALSE(app.Start());
        EXPECT_FALSE(app.Frame());
        EXPECT_EQ(app.Stop(), 2);
        EXPECT_EQ(report.frames, 0u);
    }
    fs::remove_all(dir);
}

// A world's options and online services are its own: they go with it, the data folder's lock too,
// and a world made after it starts plain.
TEST(Application, AWorldsOptionsAndOnlineServicesGoWithIt) {
    const fs::path dir = fs::temp_directory_path() / ("tolvan-app-worlds-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    OnlineOptions options;
    options.offline = true;
    options.dataDir = dir;
    {
        World first;
        first.Get<RunOptions>().autopilot = true;
        EXPECT_TRUE(Tolvan::Scenes::CurrentRunOptions(first).autopilot);
        OnlineServices::Of(first).Start(options);
        EXPECT_NE(OnlineServices::Of(first).LocalRecord(), nullptr);
    }
    World second;
    EXPECT_FALSE(Tolvan::Scenes::CurrentRunOptions(second).autopilot);
    EXPECT_EQ(OnlineServices::Of(second).LocalRecord(), nullptr) << "not started in this world";
    OnlineServices::Of(second).Start(options);
    EXPECT_FALSE(OnlineServices::Of(second).DataFolderInUse()) << "the folder was let go with the first world";
    EXPECT_NE(OnlineServices::Of(second).LocalRecord(), nullptr);
    OnlineServices::Of(second).Stop();
    fs::remove_all(dir);
}

} // namespace
