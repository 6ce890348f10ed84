// The whole game headless with the autopilot: boot, menu, runs on the endless road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // A headless autopilot ride of `seconds` from `seed`, logging errors only.
    static RunOptions Ride(double seconds, unsigned seed) {
        RunOptions o;
        o.headless = true;
        o.autopilot = true;
        o.seconds = seconds;
        o.seed = seed;
        o.logLevel = "error";
        return o;
    }
};
} // namespace

TEST_F(GameRun, TenMinutesOfAutopilotEndWithoutErrorsAndKeepTheSceneBounded) {
    RunOptions o = Ride(600, 12345);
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

TEST_F(GameRun, ARecordOwningEveryPowerUpSeesEachStartActAndStop) {
    const std::filesystem::path record = dir / "record.json";
    const std::string text = R"({"coins":500,"gems":10,"powerUps":{"CoinMagnet":1,"Shield":1,"Missile":1}})";
    {
        std::ofstream out(record);
        out << text;
    }
    // Long enough for a pickup of each kind between the deaths that traffic brings (which kinds come
    // is drawn at random: on this seed all three do).
    RunOptions o = Ride(300, 18);
    o.playerRecord = record.string();
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    const auto& s = AutopilotStats::Get();
    for (const char* kind : {"CoinMagnet", "Shield", "Missile"}) {
        SCOPED_TRACE(kind);
        const auto it = s.byKind.find(kind);
        ASSERT_NE(it, s.byKind.end()) << "never picked up";
        EXPECT_GE(it->second.started, 1);
        EXPECT_GE(it->second.acted, 1);
        EXPECT_GE(it->second.stopped, 1);
    }
    EXPECT_GE(s.powerUps, 3);
    // The record is read, never written back.
    std::ifstream in(record);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, text);
}

TEST_F(GameRun, ANewPlayerSeesNoPowerUpOnTheRoad) {
    RunOptions o = Ride(120, 7);
    o.offline = true;
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    EXPECT_EQ(AutopilotStats::Get().powerUps, 0);
    EXPECT_TRUE(AutopilotStats::Get().byKind.empty());
}
