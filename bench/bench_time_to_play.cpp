// Time to play, in a real window (run under Xvfb): from the program's start to a main menu that can
// be used (the record loaded, the menu built, the cover lifted), and from a retry to riding again
// (the new run running with the cover lifted). Also the main thread's share of a core while the
// menu waits for the player (the frame pacer's waiting): 0 would be a thread that only sleeps.
// Each figure comes with the moments of its steps (counters ending in _s, seconds from the start
// or from the retry), so that a slow one shows where its time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/core/run_state_machine.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/level/infinite_spawner/infinite_spawner.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/assets/assets.h"
#include "platform/prefs.h"
#include "platform/render/cpu_clock.h"
#include "platform/screen_fade.h"
#include "platform/time.h"
#include "platform/world.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Scenes;
using namespace Tolvan::App;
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
    AutopilotStats::Get() = {};
    return dir;
}

RunOptions Windowed() {
    RunOptions o;
    o.logLevel = "error";
    o.seed = 7;
    return o;
}

// The world of the frame just run: the frame hook keeps it for the steps it checks.
Platform::World* g_seenWorld = nullptr;
Platform::World& Seen() { return *g_seenWorld; }

bool CoverLifted() { return Platform::ScreenFade::Alpha(Seen()) <= 0.0f && !Platform::ScreenFade::Held(Seen()); }

bool RoadLaid() {
    return Level::InfiniteSpawner::Chain::EnabledCount() > 0 && Level::InfiniteSpawner::Chain::AllLaid();
}

const Platform::Scene* ActiveGameplay() {
    const Platform::Scene* s = Seen().ActiveScene();
    return s && s->Name() == "gameplay" ? s : nullptr;
}

// The first moment each step was seen at the end of a frame, in seconds from the start; a step
// counts only once the ones before it have been seen, unless it stands on its own.
class Steps {
public:
    void Add(std::string name, std::function<bool()> seen, bool onItsOwn = false) {
        steps_.push_back({std::move(name), std::move(seen), onItsOwn, -1});
    }
    void Check(double since) {
        bool before = true; // the steps before this one have been seen
        for (auto& s : steps_) {
            if (s.at < 0 && (before || s.onItsOwn) && s.seen()) s.at = since;
            if (!s.onItsOwn) before = before && s.at >= 0;
        }
    }
    // Each step's moment (-1: not seen) joins those of the rounds before.
    void AddTo(std::map<std::string, std::vector<double>>& into) const {
        for (auto& s : steps_) into[s.name].push_back(s.at);
    }

private:
    struct Step {
        std::string name;
        std::function<bool()> seen;
        bool onItsOwn;
        double at;
    };
    std::vector<Step> steps_;
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds from the process's start to now (the kernel's start time, in clock ticks since boot).
double ProcessAgeSeconds() {
    std::ifstream stat("/proc/self/stat"), uptime("/proc/uptime");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && rest >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    double up = 0;
    if (!(rest >> startTicks) || !(uptime >> up)) return -1;
    return up - static_cast<double>(startTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double g_processStartToMain = -1;

// Launch to a usable menu, on a first start and on a later one (the service's files and the
// issuer key exist); then two seconds of the menu waiting, for the main thread's share of a core.
// The steps: the window open, the online services started, the first frame drawn, the menu built,
// the gameplay scene active, its road laid, the cover beginning to lift, the record loaded, the
// cover gone.
void BM_LaunchToMenu(benchmark::State& state) {
    const bool firstStart = state.range(0) == 0;
    double toMenu = 0, cpuShare = 0;
    RunReport report;
    Steps steps;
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
        auto raised = [](const char* channel) { return Platform::Assets::Shared<SimpleEventChannel>(channel)->RaiseCount(); };
        steps = {};
        steps.Add("menu_built", [] { return Seen().FindObjectOfType<Menus::MainMenu::MainMenuUIManager>(); });
        steps.Add("gameplay_active", [] { return ActiveGameplay() != nullptr; });
        steps.Add("road_laid", RoadLaid);
        steps.Add("cover_lifting", [] { return !Platform::ScreenFade::Held(Seen()); });
        steps.Add("record_loaded", [raised] { return raised(kPlayerDataLoadedChannel) > 0; }, true);
        steps.Add("cover_gone", CoverLifted);
        const auto begin = Clock::now();
        Clock::time_point ready{};
        double cpuAtReady = 0;
        o.afterFrame = [&](Platform::World& world, Platform::Renderer*) {
            g_seenWorld = &world;
            const auto now = Clock::now();
            if (ready == Clock::time_point{}) {
                // Each step is looked for from the first frame on, whichever comes first.
                steps.Check(Seconds(begin, now));
                if (raised(kPlayerDataLoadedChannel) > 0 && CoverLifted() &&
                    Seen().FindObjectOfType<Menus::MainMenu::MainMenuUIManager>()) {
                    ready = now;
                    cpuAtReady = Platform::ThreadCpuMilliseconds();
                }
            } else if (Seconds(ready, now) >= 2.0) {
                cpuShare = (Platform::ThreadCpuMilliseconds() - cpuAtReady) / 1000.0 / Seconds(ready, now);
                ::raise(SIGINT); // ends the loop like a closed window
            }
        };
        RunGame(o, &report);
        toMenu = ready == Clock::time_point{} ? -1 : Seconds(begin, ready);
        std::filesystem::remove_all(dir);
    }
    state.counters["launch_to_menu_s"] = toMenu;
    state.counters["menu_main_thread_core_share"] = cpuShare;
    if (firstStart) state.counters["process_start_to_main_s"] = g_processStartToMain;
    state.counters["window_open_s"] = report.windowOpenSeconds;
    state.counters["services_started_s"] = report.servicesStartedSeconds;
    state.counters["first_frame_s"] = report.firstFrameSeconds;
    std::map<std::string, std::vector<double>> at;
    steps.AddTo(at);
    for (auto& [name, v] : at) state.counters[name + "_s"] = v.front();
}
BENCHMARK(BM_LaunchToMenu)->ArgName("later_start")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The autopilot rides and retries after each crash (a ride that lasts 3 s, the first one too, is
// retried as from the pause screen): from the retry to the new run riding with the cover lifted, for each of the first
// five retries. It waits in the menu to be started, as a player's game does, so that each new run
// starts on the start-game channel the retry raises, not at once. The steps (medians): the cover whole, the last
// ride's scene gone, the new scene active, its road laid and the cover beginning to lift, the
// start-game channel raised, the cover gone.
void BM_RetryToRiding(benchmark::State& state) {
    std::vector<double> waits;
    std::map<std::string, std::vector<double>> at;
    for (auto _ : state) {
        const auto dir = FreshStart("tolvan-bench-retry");
        RunOptions o = Windowed();
        o.autopilot = true;
        o.stayInMenu = true;
        o.seed = 3;
        o.seconds = 300;
        bool started = false;
        uint64_t retries = 0;
        uint64_t startsBefore = 0, lastRide = 0;
        Steps steps;
        Clock::time_point asked{}, riding{};
        o.afterFrame = [&](Platform::World& world, Platform::Renderer*) {
            g_seenWorld = &world;
            const auto now = Clock::now();
            if (!started && CoverLifted() &&
                Platform::Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel)->RaiseCount() > 0 &&
                Seen().FindObjectOfType<Menus::MainMenu::MainMenuUIManager>()) {
                started = true; // the menu's start
                Platform::Assets::Shared<SimpleEventChannel>(kStartGameChannel)->RaiseEvent();
            }
            // The first ride, started from the menu, is retried 3 s in as well: an autopilot that does
            // not crash would otherwise never retry.
            if (started && retries == 0 && riding == Clock::time_point{} && CoverLifted()) {
                auto* first = Seen().FindObjectOfType<RunStateMachine>();
                if (first && first->State() == RunState::Running) riding = now;
            }
            if (riding != Clock::time_point{} && Seconds(riding, now) >= 3.0) {
                riding = {};
                Platform::Assets::Shared<SimpleEventChannel>(kRetryChannel)->RaiseEvent();
            }
            const uint64_t raised = Platform::Assets::Shared<SimpleEventChannel>(kRetryChannel)->RaiseCount();
            if (raised > retries) {
                retries = raised;
                asked = now;
                riding = {};
                auto startGame = Platform::Assets::Shared<SimpleEventChannel>(kStartGameChannel);
                startsBefore = startGame->RaiseCount();
                lastRide = ActiveGameplay() ? ActiveGameplay()->Handle() : 0;
                auto sceneOf = [](uint64_t handle) {
                    for (auto& sc : Seen().Scenes())
                        if (sc->Handle() == handle) return true;
                    return false;
                };
                steps = {};
                steps.Add("cover_whole", [] { return Platform::ScreenFade::Alpha(Seen()) >= 1.0f; });
                steps.Add("last_ride_gone", [&, sceneOf] { return !sceneOf(lastRide); });
                steps.Add("new_scene_active", [&] { return ActiveGameplay() && ActiveGameplay()->Handle() != lastRide; });
                steps.Add("cover_lifting", [] { return !Platform::ScreenFade::Held(Seen()); });
                steps.Add("start_raised", [&, startGame] { return startGame->RaiseCount() > startsBefore; });
                steps.Add("cover_gone", CoverLifted);
            }
            if (asked != Clock::time_point{}) {
                steps.Check(Seconds(asked, now));
                auto* run = Seen().FindObjectOfType<RunStateMachine>();
                if (run && run->State() == RunState::Running && CoverLifted() && ActiveGameplay() &&
                    ActiveGameplay()->Handle() != lastRide) {
                    waits.push_back(Seconds(asked, now));
                    steps.AddTo(at);
                    asked = {};
                    riding = now;
                    if (waits.size() >= 5) ::raise(SIGINT);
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
    for (auto& [name, v] : at) state.counters[name + "_s"] = Median(v);
}
BENCHMARK(BM_RetryToRiding)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    g_processStartToMain = ProcessAgeSeconds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
