// The first seconds of a run in the whole game, headless: with no input at all the rider gets
// through the opening stretch of every run, also of the run after a retry; a head start carries the
// rider through whatever lies on the road and ends on a clear one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/core/run_state_machine.h"
#include "game/level/scene_loader.h"
#include "game/movement/kart_controller.h"
#include "game/movement/take_damage.h"
#include "platform/game_object.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "app/app.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::Scenes;
using namespace Tolvan::App;

namespace {

// How far every run is ridden, with no input, before anything on the road may stop it.
constexpr float kOpeningStretch = 150.0f;

// One run as the frames after it saw it.
struct RunSeen {
    const RunStateMachine* run = nullptr;
    float farthest = 0;           // the farthest z ridden alive
    float diedAt = -1;            // z of the fatal contact; -1: did not die
    double startedAt = -1;        // unscaled seconds at the start of the ride
    double diedAfter = -1;        // seconds of riding before the fatal contact
    float topSpeed = 0;           // the highest commanded speed
    bool retried = false;
};

struct OpeningStretch : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tolvan-opening-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Prefs::Open(dir / "prefs.json");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string WriteFile(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }

    // A headless ride of `seconds` from `seed` with an input script that does nothing: the run
    // starts at once and the rider goes straight on. `retry`: each ended run is retried.
    // `eachRunning` is called every frame of a ride (the kart of the run).
    std::vector<RunSeen> Ride(unsigned seed, double seconds, bool retry,
                              const std::function<void(Movement::KartController&, RunSeen&)>& eachRunning = {},
                              const std::string& playerRecord = {}) {
        RunOptions o;
        o.headless = true;
        o.seconds = seconds;
        o.seed = seed;
        o.logLevel = "error";
        o.playerRecord = playerRecord; // played offline; without one, the embedded service runs
        o.inputScript = WriteFile("nothing.txt", "# no input\n");
        std::vector<RunSeen> runs;
        o.afterFrame = [&](World& world, Renderer*) {
            World& w = world;
            auto* run = w.FindObjectOfType<RunStateMachine>();
            auto* kart = w.FindObjectOfType<Movement::KartController>();
            if (!run || !kart || run->State() == RunState::Loading || run->State() == RunState::Menu) return;
            if (runs.empty() || runs.back().run != run) runs.push_back({run});
            RunSeen& seen = runs.back();
            if (seen.startedAt < 0) seen.startedAt = world.Get<Time>().UnscaledTime();
            const float z = kart->transform().Position().z;
            if (run->State() == RunState::Running) {
                seen.farthest = std::max(seen.farthest, z);
                seen.topSpeed = std::max(seen.topSpeed, kart->CurrentSpeed());
                if (eachRunning) eachRunning(*kart, seen);
            } else if (seen.diedAt < 0) {
                seen.diedAt = z;
                seen.diedAfter = world.Get<Time>().UnscaledTime() - seen.startedAt;
            }
            if (retry && run->State() == RunState::Ended && !seen.retried) {
                seen.retried = true;
                if (auto* loader = w.FindObjectOfType<SceneLoader>()) loader->Retry();
            }
        };
        RunReport report;
        EXPECT_EQ(RunGame(o, &report), 0);
        // Offline, the failed start of the cloud services is the one error.
        EXPECT_EQ(report.errorLines, playerRecord.empty() ? 0 : 1);
        return runs;
    }
};

} // namespace

TEST_F(OpeningStretch, WithNoInputEveryRunAndTheRunAfterARetryGetThroughTheOpening) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Long enough for the first run to meet the road after its opening, end, and be retried, and
        // for the retried run to ride its opening. A new player owns the shield, and a pickup may come
        // with the first piece after the opening: the first run may then last some 18 s, and its
        // death up to 15 s more while the wreck is carried along by the traffic.
        const std::vector<RunSeen> runs = Ride(seed, 60, true);
        ASSERT_GE(runs.size(), 2u) << "a run, its end and the retried run";
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            const RunSeen& r = runs[i];
            if (r.diedAt >= 0) {
                EXPECT_GE(r.diedAt, kOpeningStretch) << "died " << r.diedAfter << " s into the run";
            } else if (i + 1 < runs.size()) {
                ADD_FAILURE() << "a run that was retried without a crash";
            }
        }
        EXPECT_GE(runs[1].farthest, kOpeningStretch) << "the retried run rides its opening too";
    }
}

TEST_F(OpeningStretch, AHeadStartPassesThroughEverythingOnTheRoadAndEndsOnAClearOne) {
    const std::string record = WriteFile(
        "record.json", R"({"age":30,"coins":0,"consumableItems":{"head_start":1,"super_head_start":1}})");
    for (const char* button : {"HeadStart/HeadStartNormal", "HeadStart/HeadStartSuper"}) {
        SCOPED_TRACE(button);
        bool clicked = false;
        double boostEndedAt = -1;
        float boostEndedZ = 0;
        const std::vector<RunSeen> runs = Ride(3, 22, false, [&](Movement::KartController& kart, RunSeen& seen) {
            if (!clicked && kart.Clock().UnscaledTime() - seen.startedAt > 0.5) {
                clicked = true;
                GameObject* element = UI::FindElement(std::string("HUD/") + button);
                ASSERT_NE(element, nullptr);
                const glm::vec2 at = element->GetComponent<UI::RectTransform>()->ScreenRect().Center();
                UI::EventSystem::Current(kart.GetWorld())->PointerDown(at);
                UI::EventSystem::Current(kart.GetWorld())->PointerUp(at);
            }
            if (clicked && boostEndedAt < 0 && seen.topSpeed > 60 && !kart.IsBoosting()) {
                boostEndedAt = kart.Clock().UnscaledTime();
                boostEndedZ = kart.transform().Position().z;
            }
        }, record);
        ASSERT_FALSE(runs.empty());
        const RunSeen& r = runs.front();
        EXPECT_GT(r.topSpeed, 60.0f) << "the head start boosted the bike";
        ASSERT_GT(boostEndedAt, 0) << "the head start ended with the rider riding; died at z " << r.diedAt << " after "
                                   << r.diedAfter << " s";
        // After the boost the road ahead is clear: at cruising speed a second and a half at least.
        if (r.diedAt >= 0) {
            EXPECT_GE(r.diedAt, boostEndedZ + 35.0f) << "died right after the head start";
        }
    }
}
