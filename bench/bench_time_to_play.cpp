// Time to play, in a real window (run under Xvfb): from the program's start to a main menu that can
// be used (the record loaded, the menu built, the cover lifted), and from a retry to riding again
// (the new run running with the cover lifted). Also the main thread's share of a core while the
// menu waits for the player (the frame pacer's waiting): 0 would be a thread that only sleeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/core/run_state_machine.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/assets/assets.h"
#include "platform/prefs.h"
#include "platform/render/cpu_clock.h"
#include "platform/render/screen_fade.h"
#include "platform/time.h"
#include "platform/world.h"
#include "scenes/autopilot.h"
#include "scenes/game_app.h"
#include "scenes/run_flow.h"

using namespace Tolvan;
using namespace Tolvan::Scenes;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A first start: a data folder and preferences of its own.
std::filesystem::path FreshStart(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Platform::Prefs::Open(dir / "prefs.json");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Platform::Time::Reset();
    AutopilotStats::Get() = {};
    return dir;
}

RunOptions Windowed() {
    RunOptions o;
    o.logLevel = "error";
    o.seed = 7;
    return o;
}

bool CoverLifted() { return Platform::ScreenFade::Alpha() <= 0.0f && !Platform::ScreenFade::Held(); }

// Launch to a usable menu, on a first start and on a later one (the service's files and the
// issuer key exist); then two seconds of the menu waiting, for the main thread's share of a core.
void BM_LaunchToMenu(benchmark::State& state) {
    const bool firstStart = state.range(0) == 0;
    double toMenu = 0, cpuShare = 0;
    for (auto _ : state) {
        const auto dir = FreshStart("tolvan-bench-launch");
        if (!firstStart) {
            RunOptions warm = Windowed();
            warm.stayInMenu = true;
            warm.frames = 60;
            RunGame(warm);
        }
        RunOptions o = Windowed();
        o.stayInMenu = true;
        o.seconds = 30;
        const auto begin = Clock::now();
        Clock::time_point ready{};
        double cpuAtReady = 0;
        o.afterFrame = [&](Platform::Renderer*) {
            const auto now = Clock::now();
            if (ready == Clock::time_point{}) {
                auto loaded = Platform::Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
                if (loaded->RaiseCount() > 0 && CoverLifted() &&
                    Platform::World::Get().FindObjectOfType<Menus::MainMenu::MainMenuUIManager>()) {
                    ready = now;
                    cpuAtReady = Platform::ThreadCpuMilliseconds();
                }
            } else if (Seconds(ready, now) >= 2.0) {
                cpuShare = (Platform::ThreadCpuMilliseconds() - cpuAtReady) / 1000.0 / Seconds(ready, now);
                ::raise(SIGINT); // ends the loop like a closed window
            }
        };
        RunGame(o);
        toMenu = ready == Clock::time_point{} ? -1 : Seconds(begin, ready);
        std::filesystem::remove_all(dir);
    }
    state.counters["launch_to_menu_s"] = toMenu;
    state.counters["menu_main_thread_core_share"] = cpuShare;
}
BENCHMARK(BM_LaunchToMenu)->ArgName("later_start")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The autopilot rides and retries after each crash: from the retry to the new run riding with
// the cover lifted, for each of the first retries.
void BM_RetryToRiding(benchmark::State& state) {
    std::vector<double> waits;
    for (auto _ : state) {
        const auto dir = FreshStart("tolvan-bench-retry");
        RunOptions o = Windowed();
        o.autopilot = true;
        o.seed = 3;
        o.seconds = 300;
        uint64_t retries = 0;
        Clock::time_point asked{};
        o.afterFrame = [&](Platform::Renderer*) {
            const auto now = Clock::now();
            const uint64_t raised = Platform::Assets::Shared<SimpleEventChannel>(kRetryChannel)->RaiseCount();
            if (raised > retries) {
                retries = raised;
                asked = now;
            }
            if (asked != Clock::time_point{}) {
                auto* run = Platform::World::Get().FindObjectOfType<RunStateMachine>();
                if (run && run->State() == RunState::Running && CoverLifted()) {
                    waits.push_back(Seconds(asked, now));
                    asked = {};
                    if (waits.size() >= 3) ::raise(SIGINT);
                }
            }
        };
        RunGame(o);
        std::filesystem::remove_all(dir);
    }
    std::sort(waits.begin(), waits.end());
    state.counters["retries"] = static_cast<double>(waits.size());
    state.counters["retry_to_riding_median_s"] = waits.empty() ? -1 : waits[waits.size() / 2];
    state.counters["retry_to_riding_worst_s"] = waits.empty() ? -1 : waits.back();
}
BENCHMARK(BM_RetryToRiding)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
