// The whole game headless with the autopilot: boot, menu, runs on the endless road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/prefs.h"
#include "scenes/autopilot.h"
#include "scenes/game_app.h"

using namespace Tolvan::Scenes;

namespace {
struct GameRun : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tolvan-run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Tolvan::Platform::Prefs::Open(dir / "prefs.json");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        AutopilotStats::Get() = {};
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};
} // namespace

TEST_F(GameRun, TenMinutesOfAutopilotEndWithoutErrorsAndKeepTheSceneBounded) {
    RunOptions o;
    o.headless = true;
    o.autopilot = true;
    o.seconds = 600;
    o.seed = 12345;
    o.logLevel = "error";
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    const auto& s = AutopilotStats::Get();
    EXPECT_EQ(r.frames, 36000u);
    EXPECT_EQ(r.errorLines, 0);
    EXPECT_GE(s.runs, 1);
    EXPECT_GT(s.Distance(), 5000.0) << "the bike rides the endless road";
    EXPECT_GT(s.pieces, 20u);
    EXPECT_GT(s.Coins(), 0);
    // Pools keep the road's objects bounded: what lives at the end is no more than the road needs.
    EXPECT_LT(r.peakLiveObjects, 3000u);
    EXPECT_LE(r.liveObjectsAtEnd, r.peakLiveObjects);
}

TEST_F(GameRun, HeadlessBootReachesTheMenuStateAndStopsByItself) {
    RunOptions o;
    o.headless = true;
    o.frames = 120;
    o.logLevel = "error";
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    EXPECT_EQ(r.frames, 120u);
    EXPECT_EQ(r.errorLines, 0);
    EXPECT_EQ(AutopilotStats::Get().runs, 0) << "without input nothing starts the run";
    EXPECT_EQ(r.scenesAtEnd, (std::vector<std::string>{"persistent", "main_menu_ui", "gameplay"}));
}
