// The whole game headless with the autopilot: boot, menu, runs on the endless road.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/prefs.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Scenes;
using namespace Tolvan::App;

namespace {
struct GameRun : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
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
    // is drawn at random: on this seed all three do). The novice rides: a shield stops on its last
    // hit, and the expert, which now keeps a full bar and boosts through what is ahead, may end the
    // ride with its last shield still up.
    RunOptions o = Ride(300, 19);
    o.autopilotSkill = "novice";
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

TEST_F(GameRun, ANewPlayerMeetsPowerUpsOnTheRoadFromTheFirstRun) {
    RunOptions o = Ride(120, 7);
    o.offline = true;
    RunReport r;
    ASSERT_EQ(RunGame(o, &r), 0);
    const auto& s = AutopilotStats::Get();
    EXPECT_GE(s.powerUps, 2) << "a new player owns every kind, and the road lays them often";
    EXPECT_FALSE(s.byKind.empty());
}

TEST_F(GameRun, ANoviceNeverDriftsIntoABoostWhileAnExpertBoostsEarly) {
    struct Seen {
        std::optional<double> firstBoost;
        double ridden = 0;
        int runs = 0;
        size_t crashes = 0;
    };
    auto ride = [&](const char* skill) {
        AutopilotStats::Get() = {};
        RunOptions o = Ride(90, 5);
        o.offline = true;
        o.autopilotSkill = skill;
        RunReport r;
        EXPECT_EQ(RunGame(o, &r), 0);
        const auto& s = AutopilotStats::Get();
        Seen seen{s.firstBoostSeconds, s.openRunSeconds, s.runs, s.runSeconds.size()};
        for (double run : s.runSeconds) seen.ridden += run;
        EXPECT_EQ(seen.crashes, static_cast<size_t>(s.deaths)) << skill << ": one length per crash";
        return seen;
    };
    const Seen novice = ride("novice");
    const Seen expert = ride("expert");
    EXPECT_FALSE(novice.firstBoost.has_value()) << "the novice never fills the bar on purpose";
    ASSERT_TRUE(expert.firstBoost.has_value());
    EXPECT_GT(*expert.firstBoost, 0.0);
    EXPECT_LE(*expert.firstBoost, 12.0) << "an expert drifts on open road to fill the bar";
    for (const Seen* s : {&novice, &expert}) {
        EXPECT_GE(s->runs, 1);
        // Riding time is the ride less the boot, the menu and the waits between runs.
        EXPECT_GT(s->ridden, 20.0);
        EXPECT_LT(s->ridden, 90.0);
    }
}

// A slow service: every answer is held back for a while of real time, far longer than a headless
// ride of two seconds of game time takes to compute. The ride's game time waits for the start-up
// load, so the autopilot's run starts once the record has come and rides for the whole two seconds,
// however fast the machine runs the frames.
TEST_F(GameRun, AHeadlessRideOnASlowServiceStartsItsRunOnceTheRecordHasComeAndRidesItsWholeTime) {
    ExpectLoggedErrors expect{"Getting the player name failed"};
    httplib::Server slow;
    auto held = [](const httplib::Request&) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    slow.Post("/v1/auth/anonymous", [&](const httplib::Request& q, httplib::Response& r) {
        held(q);
        r.set_content(R"({"playerId":"p-1","accessToken":"access-1","expiresIn":3600,"playerName":"Rider"})",
                      "application/json");
    });
    slow.Get("/v1/save/items", [&](const httplib::Request& q, httplib::Response& r) {
        held(q);
        r.set_content(R"({"items":{}})", "application/json");
    });
    slow.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
    const int port = slow.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { slow.listen_after_bind(); });
    RunOptions o = Ride(2, 3);
    o.cloudUrl = "http://127.0.0.1:" + std::to_string(port);
    RunReport r;
    const int exit = RunGame(o, &r);
    slow.stop();
    serving.join();
    ASSERT_EQ(exit, 0);
    EXPECT_EQ(r.frames, 120u) << "two seconds of game time";
    EXPECT_EQ(AutopilotStats::Get().runs, 1) << "the run started once the record had come";
    EXPECT_GT(AutopilotStats::Get().Distance(), 10.0) << "and rode";
}
