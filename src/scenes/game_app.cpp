#include "scenes/game_app.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>
#include <sys/resource.h>

#include "game/event_channels/simple_event_channel.h"
#include "game/level/infinite_spawner/infinite_spawner.h"
#include "game/server/save_load/loader.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/durable_writer.h"
#include "platform/files.h"
#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/physics/physics_world.h"
#include "platform/random.h"
#include "platform/replay/replay_recorder.h"
#include "platform/render/cpu_clock.h"
#include "platform/render/frame_pacer.h"
#include "platform/render/renderer.h"
#include "platform/screen_fade.h"
#include "platform/render/screen_fade_timings.h"
#include "platform/render/window.h"
#include "platform/screen.h"
#include "platform/stop_signals.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_renderer.h"
#include "platform/world.h"
#include "game/autopilot/autopilot.h"
#include "game/coin/coin_counter.h"
#include "game/core/score_counter.h"
#include "game/progress/player_data_so.h"
#include "scenes/online_services.h"
#include "scenes/player_record_file.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/prefs.h"
#include "scenes/progress_at_exit.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {

// How long, in real time, a headless run's game time may stand still for the start-up load: more
// than a sign-in and a load at their connection and read time-outs.
constexpr std::chrono::seconds kStartupHoldLimit{30};

// Headless frames run back to back, far faster than answers travel over loopback. While the
// record's start-up load is in flight (the persistent scene's loader has not raised the loaded
// channel yet) a headless run's game time stands still, so that what it does in its first seconds
// of game time (the autopilot's start, a script's clicks) never depends on the machine's speed.
class StartupHold {
public:
    explicit StartupHold(bool headless) : _active(headless) {}
    // True while this frame should not advance game time.
    bool Holding(World& world) {
        if (!_active) return false;
        if (!_channel) _channel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
        if (_channel && _channel->RaiseCount() > 0) return Stop();
        auto* loader = world.FindObjectOfType<Server::SaveLoad::Loader>();
        if (!loader) return false; // not built yet: the boot goes on in game time
        const auto now = std::chrono::steady_clock::now();
        if (!_since) _since = now;
        if (now - *_since > kStartupHoldLimit) {
            Log::Warningf("The start-up load did not answer within {} s; the game's time goes on", kStartupHoldLimit.count());
            return Stop();
        }
        return true;
    }

private:
    bool Stop() {
        _active = false;
        return false;
    }
    bool _active;
    std::shared_ptr<SimpleEventChannel> _channel;
    std::optional<std::chrono::steady_clock::time_point> _since;
};
RunOptions g_options;

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Frame-time figures of each frame (update, physics and drawing): wall time (preemption by the
// machine's other work included) and the main thread's CPU time.
// Kept as histograms: a run of any length takes the same memory.
struct FrameStats {
    FrameTimeHistogram wall, cpu;
    double rendererMs = 0, rendererOwnMs = 0, worstRendererOwnMs = 0;
    void Add(double ms, double cpuMs, const Renderer* renderer) {
        wall.Add(ms);
        cpu.Add(cpuMs);
        if (renderer) {
            rendererMs += renderer->Stats().cpuMilliseconds;
            rendererOwnMs += renderer->Stats().ownCpuMilliseconds;
            worstRendererOwnMs = std::max(worstRendererOwnMs, renderer->Stats().ownCpuMilliseconds);
        }
    }
};

std::string JsonNumberOrNull(const std::optional<double>& v) { return v ? fmt::format("{:.2f}", *v) : "null"; }

void PrintAutopilotSummary(uint64_t frames, const FrameStats& stats) {
    const auto& s = AutopilotStats::Get();
    std::string runSeconds;
    for (double r : s.runSeconds) runSeconds += fmt::format("{}{:.2f}", runSeconds.empty() ? "" : ",", r);
    std::printf("{\"skill\":\"%s\",\"distance\":%.1f,\"coins\":%d,\"runs\":%d,\"deaths\":%d,\"pieces\":%llu,\"powerUps\":%d,"
                "\"bonusRuns\":%d,\"mysteryBoxes\":%d,\"nearMisses\":%d,\"runSeconds\":[%s],\"openRunSeconds\":%.2f,"
                "\"firstBoostSeconds\":%s,\"cruiseSpeedAtStart\":%s,\"cruiseSpeedAt180s\":%s,"
                "\"frames\":%llu,\"meanFrameMs\":%.4f,\"worstFrameMs\":%.4f,\"worstFrameCpuMs\":%.4f,"
                "\"peakRssMb\":%.1f}\n",
                g_options.autopilotSkill.c_str(), s.Distance(), s.Coins(), s.runs, s.deaths,
                static_cast<unsigned long long>(s.pieces), s.powerUps, s.bonusRuns, s.mysteryBoxes, s.nearMisses,
                runSeconds.c_str(), s.openRunSeconds, JsonNumberOrNull(s.firstBoostSeconds).c_str(),
                JsonNumberOrNull(s.cruiseSpeedAtStart).c_str(), JsonNumberOrNull(s.cruiseSpeedAt180s).c_str(),
                static_cast<unsigned long long>(frames), stats.wall.Mean(), stats.wall.Worst(), stats.cpu.Worst(),
                PeakRssMb());
    std::fflush(stdout);
}

} // namespace

namespace {

// What the gameplay scene's counters show now.
RunResult ReadRunResult(World& world) {
    RunResult r;
    if (auto* score = world.FindObjectOfType<ScoreCounter>(true)) {
        r.score = score->GetScore();
        r.distance = score->Distance();
    }
    if (auto* coins = world.FindObjectOfType<Coin::CoinCounter>(true)) r.coins = coins->CoinCount();
    return r;
}

// A replay's options: what it was recorded with, offline, with nothing else driving the input.
RunOptions ReplayOptions(const RunOptions& given) {
    RunOptions o = given;
    const Replay& replay = *given.replay;
    o.offline = true;
    o.cloudUrl.clear();
    o.seed = replay.seed;
    o.frames = replay.frames.size();
    o.seconds.reset();
    o.autopilot = false;
    o.inputScript.clear();
    o.stayInMenu = !replay.startsRunAtOnce;
    return o;
}

// The preferences the simulation reads: which bike, driver and trail ride, and how it steers.
constexpr std::array<const char*, 3> kSelectionKeys = {"BikeId", "DriverId", "NitroId"};
constexpr std::array<const char*, 1> kNumberKeys = {"TiltToSteer"};

std::string SimulationSettings() {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const char* key : kSelectionKeys)
        if (Prefs::HasKey(key)) j[key] = Prefs::GetString(key);
    for (const char* key : kNumberKeys)
        if (Prefs::HasKey(key)) j[key] = Prefs::GetInt(key);
    return j.dump();
}

// A replay plays with the preferences it was recorded with, in a preference file of its own (the
// player's own are not touched); the file in use before comes back after it.
class ReplaySettings {
public:
    explicit ReplaySettings(const std::string& settings) : previous_(Prefs::Path()) {
        dir_ = std::filesystem::temp_directory_path() / fmt::format("tolvan-replay-{}-{}", ::getpid(), ++count_);
        std::filesystem::create_directories(dir_);
        Prefs::Open(dir_ / "prefs.json");
        Prefs::DeleteAll();
        const auto j = nlohmann::json::parse(settings, nullptr, false);
        if (!j.is_object()) return;
        for (const char* key : kSelectionKeys)
            if (j.contains(key) && j[key].is_string()) Prefs::SetString(key, j[key].get<std::string>());
        for (const char* key : kNumberKeys)
            if (j.contains(key) && j[key].is_number_integer()) Prefs::SetInt(key, j[key].get<int>());
    }
    ~ReplaySettings() {
        if (!previous_.empty()) Prefs::Open(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path previous_, dir_;
    static inline int count_ = 0;
};

} // namespace

bool StartsRunAtOnce(const RunOptions& o) {
    if (o.replay) return o.replay->startsRunAtOnce;
    return (o.autopilot || !o.inputScript.empty()) && !o.stayInMenu;
}

const RunOptions& CurrentRunOptions() { return g_options; }

int RunGame(const RunOptions& given, RunReport* report) {
    const RunOptions o = given.replay ? ReplayOptions(given) : given;
    const auto called = std::chrono::steady_clock::now();
    auto sinceCalled = [called] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - called).count(); };
    double windowOpenAt = -1, servicesStartedAt = -1, firstFrameAt = -1; // the start-up's steps
    LogCounter logged;
    // Whatever ends the game (the loop's limits, a closed window, a stop signal, an early error),
    // the files handed to the background writer are on disk before it returns.
    struct DrainWrites {
        ~DrainWrites() { DurableWriter::Shared().Flush(); }
    } drainWrites;
    // SIGINT and SIGTERM end the frame loop like its limits do (before SDL would take them).
    StopSignals stopSignals;
    g_options = o;
    // The options belong to this run of the game only: a world built after it returns starts plain.
    struct ForgetOptions {
        ~ForgetOptions() { g_options = RunOptions(); }
    } forgetOptions;
    // Every run starts its clocks at 0: a second run in one process would otherwise end at once.
    Time::Reset();
    if (!Log::SetLevel(o.logLevel)) Log::Warningf("Unknown log level '{}'", o.logLevel);
    // Every random number of the session follows its seed, which its replay keeps.
    const uint64_t seed = o.seed ? *o.seed : std::random_device{}();
    Random::Seed(seed);
    if (o.headless) {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_setenv("ALSOFT_DRIVERS", "null", 0); // a capture may ask for the wave writer
    }

    // A script that cannot be used at all ends the program before anything starts.
    std::optional<InputScript> inputScript;
    if (!o.inputScript.empty()) {
        inputScript = InputScript::Load(o.inputScript);
        if (!inputScript->readable || (o.strictScript && !inputScript->errors.empty())) {
            for (const std::string& e : inputScript->errors) Log::Errorf("Input script {}", e);
            if (report) report->errorLines = static_cast<int>(logged.Count(LogLevel::Error));
            return 2;
        }
    }

    std::optional<ReplaySettings> replaySettings;
    if (o.replay) replaySettings.emplace(o.replay->settings);
    OnlineOptions online;
    if (o.replay) {
        Server::SaveLoad::PlayerData record;
        if (!Server::SaveLoad::FromJsonText(o.replay->playerRecord, record)) {
            Log::Error("Replay: its player record cannot be read");
            return 2;
        }
        online.playerRecord = record;
    }
    online.offline = o.offline;
    online.cloudUrl = o.cloudUrl;
    online.probeUrl = o.probeUrl;
    online.headless = o.headless;
    if (!o.playerRecord.empty()) {
        online.playerRecord = ReadPlayerRecordFile(o.playerRecord);
        if (!online.playerRecord) return 2;
    }
    // Started once the window is open (a first start makes the embedded service's keys), stopped
    // after the world is gone.
    struct StopOnline {
        ~StopOnline() { OnlineServices::Stop(); }
    } stopOnline;

    World world;
    // Nothing of the world is shown until the first one is laid (the scene loader takes the cover
    // over); the cover carries the title from the first frame.
    ScreenFade::Reset(world);
    ScreenFade::SetCaption(world, "TOLVAN RIDER");
    ScreenFade::Cover(world, 0, {}, [] { return Level::InfiniteSpawner::Chain::EnabledCount() > 0 && Level::InfiniteSpawner::Chain::AllLaid(); });
    Assets::Install(world);
    Tweens::Install(world);
    CameraBrain::Install(world);
    AudioSystem::Install(world);
    PhysicsWorld physics(world);
    InputSystem input(world);
    UI::EventSystem events(world);
    RegisterAll();
    OnlineServices::RegisterTypes();
    Replay header;
    header.buildId = ThisBuildId();
    header.contentRevision = ThisContentRevision();
    header.seed = seed;
    header.startsRunAtOnce = StartsRunAtOnce(o);
    ReplayRecorder recorder(world.Get<InputActions>(), header);
    std::optional<ReplayPlayer> player;
    if (o.replay) player.emplace(world.Get<InputActions>(), *o.replay);
    // The record the session plays with is the one loaded at its start; the last run's results are
    // read when it ends.
    RunResult lastRun;
    bool runEnded = false;
    auto loadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    auto runEndedChannel = Assets::Shared<SimpleEventChannel>(kRunEndedChannel);
    const uint64_t loadedListener = loadedChannel->OnEventRaised.AddListener([&recorder] {
        Replay& kept = recorder.Recorded();
        if (!kept.playerRecord.empty()) return;
        if (auto data = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress))
            kept.playerRecord = Server::SaveLoad::ToJsonText(data->playerData);
        kept.settings = SimulationSettings();
    });
    const uint64_t endedListener = runEndedChannel->OnEventRaised.AddListener([&] {
        lastRun = ReadRunResult(world);
        runEnded = true;
    });
    // How long the cover's fades take is content.
    if (auto timings = Assets::Shared<ScreenFadeTimings>(kScreenFadeTimings)) timings->Apply(world);
    else Log::Warningf("No screen cover timings at '{}'; the cover fades as it does by default", kScreenFadeTimings);

    // A window when there is a display, or when a screenshot is wanted (drawn offscreen).
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UI::UIRenderer> uiRenderer;
    const bool scriptTakesPictures =
        inputScript && std::any_of(inputScript->events.begin(), inputScript->events.end(),
                    [](const InputScriptEvent& e) { return e.command == InputScriptCommand::Screenshot; });
    const bool wantsPicture = !o.headless || !o.screenshot.empty() || scriptTakesPictures;
    if (wantsPicture) {
        WindowOptions wo;
        wo.hidden = o.headless;
        wo.width = o.windowWidth;
        wo.height = o.windowHeight;
        wo.fullscreen = o.fullscreen;
        window = std::make_unique<Window>(wo);
        if (window->IsOpen()) {
            renderer = std::make_unique<Renderer>(*window);
            uiRenderer = std::make_unique<UI::UIRenderer>();
            world.AddSystem(window.get());
            world.AddSystem(renderer.get());
            Screen::SetSize(window->Width(), window->Height());
            windowOpenAt = sinceCalled();
        } else {
            Log::Errorf("No window: {}; running headless", window->Error());
            window.reset();
        }
    }
    OnlineServices::Start(online);
    servicesStartedAt = sinceCalled();
    // Another game keeps progress in this data folder: this one would overwrite it (the log says so).
    if (OnlineServices::DataFolderInUse()) {
        // A player who opened the game twice sees why the second window does not open.
        if (!o.headless)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tolvan Rider",
                                     "Tolvan Rider is already running. Only one game at a time can keep your progress; "
                                     "close the other one first.",
                                     nullptr);
        if (report) report->errorLines = static_cast<int>(logged.Count(LogLevel::Error));
        return 3;
    }
    std::unique_ptr<InputScriptPlayer> script;
    if (inputScript) {
        script = std::make_unique<InputScriptPlayer>(world, std::move(*inputScript));
        if (renderer) script->SetScreenshotTaker([r = renderer.get()](const std::string& file) { return r->SaveScreenshot(file); });
    }

    Assets::LoadSceneAsync(kBootScene, LoadSceneMode::Single, true, 100);

    FramePacer pacer;
    if (window && !o.headless) pacer.UseWindow(*window);
    FrameStats stats;
    uint64_t frame = 0;
    uint64_t createdAtOneMinute = 0;
    bool minuteMarked = false;
    size_t peakLive = 0;
    auto liveObjects = [&world] {
        size_t n = 0;
        for (auto& s : world.Scenes()) n += s->ObjectCount();
        return n;
    };
    const bool paced = window && !o.headless;
    // A replay holds as a headless recording did: its frames begin once the record has loaded.
    StartupHold startupHold(o.headless || o.replay);
    for (;;) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && Time::UnscaledTime() >= *o.seconds - 1e-9) break;
        if (window && window->QuitRequested()) break;
        if (StopSignals::Requested()) {
            Log::Infof("Stopping on signal {}", StopSignals::Signal());
            break;
        }
        if (o.strictScript && script && script->Failures() > 0) {
            Log::Error("Stopping: an input-script line failed");
            break;
        }
        if (startupHold.Holding(world)) {
            // The frame runs (answers are handed over, scenes load) with no time passing, and is
            // not counted among the run's frames.
            world.Frame(0.0f);
            ScreenFade::Update(world);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Headless frames advance game time by 1/60 s each and run back to back; a replay's frames
        // take their recorded steps.
        float dt = paced ? pacer.Tick(Screen::TargetFrameRate() > 0 ? Screen::TargetFrameRate() : 60) : 1.0f / 60.0f;
        if (player) {
            if (player->Done()) break;
            dt = player->NextFrame().dt;
        }
        recorder.BeginFrame(dt);
        auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = ThreadCpuMilliseconds();
        world.Frame(dt);
        ScreenFade::Update(world);
        const double cpuMs = ThreadCpuMilliseconds() - cpuBegin;
        auto end = std::chrono::steady_clock::now();
        // The first minute is warm-up (content loads, pools filling); it is left out of the figures.
        const bool warm = Time::UnscaledTime() > 60.0 || (o.seconds && *o.seconds <= 60.0 && Time::UnscaledTime() > 1.0);
        if (warm) stats.Add(std::chrono::duration<double, std::milli>(end - begin).count(), cpuMs, renderer.get());
        if (!minuteMarked && Time::UnscaledTime() >= 60.0) {
            minuteMarked = true;
            createdAtOneMinute = world.ObjectsCreated();
        }
        if (frame == 0) firstFrameAt = sinceCalled();
        if (o.afterFrame) o.afterFrame(renderer.get());
        if ((frame & 63) == 0) peakLive = std::max(peakLive, liveObjects());
        ++frame;
    }
    const size_t scriptFailures = script ? script->Finish() : 0;
    loadedChannel->OnEventRaised.RemoveListener(loadedListener);
    runEndedChannel->OnEventRaised.RemoveListener(endedListener);
    if (!runEnded) lastRun = ReadRunResult(world);
    if (!o.recordReplay.empty()) {
        const std::string bytes = EncodeReplay(recorder.Recorded());
        if (!WriteFileAtomically(o.recordReplay, bytes)) Log::Errorf("The replay could not be written to {}", o.recordReplay);
    }
    if (renderer && !o.screenshot.empty()) {
        if (renderer->SaveScreenshot(o.screenshot))
            Log::Infof("Screenshot written to {}", o.screenshot);
    }
    if (!o.uiDump.empty()) UI::UIDump::Write(o.uiDump);
    KeepProgressAtExit(world);
    // A game closed with the pause screen or the settings panel open keeps the volumes shown there,
    // as resuming or closing the panel would; every setting of the session outlives it.
    if (auto* hud = world.FindObjectOfType<Menus::InGame::InGameUIController>(); hud && hud->IsPaused())
        hud->StoreVolumes();
    if (auto* menu = world.FindObjectOfType<Menus::MainMenu::MainMenuUIManager>(); menu && menu->SettingsShown())
        menu->StoreVolumes();
    Prefs::Save();
    std::string scenes;
    for (auto& s : world.Scenes())
        if (!s->Hidden()) scenes += (scenes.empty() ? "" : ", ") + s->Name();
    Log::Infof("Stopped after {} frames; loaded scenes: {}", frame, scenes);
    if (o.autopilot) PrintAutopilotSummary(frame, stats);
    Log::Infof("Scene objects: {} live at the end, {} at most, {} created after the first minute", liveObjects(),
               std::max(peakLive, liveObjects()), minuteMarked ? world.ObjectsCreated() - createdAtOneMinute : 0);
    if (report) {
        report->lastRun = lastRun;
        report->runEnded = runEnded;
        report->replay = recorder.Recorded();
        report->windowOpenSeconds = windowOpenAt;
        report->servicesStartedSeconds = servicesStartedAt;
        report->firstFrameSeconds = firstFrameAt;
        report->frames = frame;
        report->meanFrameMs = stats.wall.Mean();
        report->worstFrameMs = stats.wall.Worst();
        report->warmFrameMs = stats.wall;
        report->warmFrameCpuMs = stats.cpu;
        if (const uint64_t n = stats.wall.Count()) {
            report->meanRendererCpuMs = stats.rendererMs / n;
            report->meanRendererOwnCpuMs = stats.rendererOwnMs / n;
        }
        report->worstRendererOwnCpuMs = stats.worstRendererOwnMs;
        report->objectsCreatedAfterFirstMinute = minuteMarked ? world.ObjectsCreated() - createdAtOneMinute : 0;
        report->liveObjectsAtEnd = liveObjects();
        for (auto& sc : world.Scenes())
            if (!sc->Hidden()) report->scenesAtEnd.push_back(sc->Name());
        report->peakLiveObjects = std::max(peakLive, report->liveObjectsAtEnd);
        report->errorLines = static_cast<int>(logged.Count(LogLevel::Error));
        report->scriptFailures = scriptFailures;
    }

    // Scenes go before the services they use, the persistent scene after the scenes it serves, and
    // the loaded templates last.
    for (bool hidden : {false, true}) {
        std::vector<Scene*> scenesToGo;
        for (auto it = world.Scenes().rbegin(); it != world.Scenes().rend(); ++it)
            if ((*it)->Hidden() == hidden) scenesToGo.push_back(it->get());
        for (Scene* s : scenesToGo) world.UnloadScene(s);
    }
    if (uiRenderer) uiRenderer->ReleaseGL();
    Assets::Shutdown();
    return o.strictScript && scriptFailures > 0 ? 3 : 0;
}

} // namespace Tolvan::Scenes
