#include "app/app.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <sys/resource.h>

#include "app/progress_at_exit.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/level/infinite_spawner/infinite_spawner.h"
#include "game/server/save_load/loader.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/durable_writer.h"
#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/input/replay_recorder.h"
#include "platform/input/session_replay.h"
#include "platform/render/cpu_clock.h"
#include "platform/render/frame_pacer.h"
#include "platform/render/renderer.h"
#include "platform/render/screen_fade_timings.h"
#include "platform/render/window.h"
#include "platform/screen.h"
#include "platform/screen_fade.h"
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
#include "platform/files.h"
#include "scenes/online_services.h"
#include "scenes/player_record_file.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"

namespace Tolvan::App {

using namespace Platform;
using Scenes::kPlayerDataLoadedChannel;
using Scenes::kScreenFadeTimings;
using Scenes::OnlineServices;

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

void PrintAutopilotSummary(World& world, const std::string& skill, uint64_t frames, const FrameStats& stats) {
    const auto& s = world.Get<AutopilotStats>();
    std::string runSeconds;
    for (double r : s.runSeconds) runSeconds += fmt::format("{}{:.2f}", runSeconds.empty() ? "" : ",", r);
    std::printf("{\"skill\":\"%s\",\"distance\":%.1f,\"coins\":%d,\"runs\":%d,\"deaths\":%d,\"pieces\":%llu,\"powerUps\":%d,"
                "\"bonusRuns\":%d,\"mysteryBoxes\":%d,\"nearMisses\":%d,\"runSeconds\":[%s],\"openRunSeconds\":%.2f,"
                "\"firstBoostSeconds\":%s,\"cruiseSpeedAtStart\":%s,\"cruiseSpeedAt180s\":%s,"
                "\"frames\":%llu,\"meanFrameMs\":%.4f,\"worstFrameMs\":%.4f,\"worstFrameCpuMs\":%.4f,"
                "\"peakRssMb\":%.1f}\n",
                skill.c_str(), s.Distance(), s.Coins(), s.runs, s.deaths,
                static_cast<unsigned long long>(s.pieces), s.powerUps, s.bonusRuns, s.mysteryBoxes, s.nearMisses,
                runSeconds.c_str(), s.openRunSeconds, JsonNumberOrNull(s.firstBoostSeconds).c_str(),
                JsonNumberOrNull(s.cruiseSpeedAtStart).c_str(), JsonNumberOrNull(s.cruiseSpeedAt180s).c_str(),
                static_cast<unsigned long long>(frames), stats.wall.Mean(), stats.wall.Worst(), stats.cpu.Worst(),
                PeakRssMb());
    std::fflush(stdout);
}


size_t LiveObjects(const World& world) {
    size_t n = 0;
    for (auto& s : world.Scenes()) n += s->ObjectCount();
    return n;
}

std::vector<std::string> ShownScenes(const World& world) {
    std::vector<std::string> names;
    for (auto& s : world.Scenes())
        if (!s->Hidden()) names.push_back(s->Name());
    return names;
}

// A window when there is a display, or when a picture is wanted (drawn offscreen).
bool WantsPicture(const RunOptions& o, const std::optional<InputScript>& script) {
    const bool scriptTakesPictures =
        script && std::any_of(script->events.begin(), script->events.end(),
                              [](const InputScriptEvent& e) { return e.command == InputScriptCommand::Screenshot; });
    return !o.headless || !o.screenshot.empty() || scriptTakesPictures;
}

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
    if (!given.replay) return given;
    RunOptions o = given;
    const Replay& replay = *given.replay;
    o.offline = true;
    o.cloudUrl.clear();
    o.playerRecord.clear();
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
    ReplaySettings(const ReplaySettings&) = delete;
    ReplaySettings& operator=(const ReplaySettings&) = delete;

private:
    std::filesystem::path previous_, dir_;
    static inline int count_ = 0;
};

} // namespace

// What lives from Start to Stop, in the order it is made; taken down in the reverse order.
struct Application::State {
    // SIGINT and SIGTERM end the frame loop like its limits do (before SDL would take them).
    StopSignals stopSignals;
    std::optional<ReplaySettings> replaySettings; // while a replay plays
    std::optional<InputScript> inputScript;
    Scenes::OnlineOptions online;
    std::unique_ptr<World> world;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<InputSystem> input;
    std::unique_ptr<UI::EventSystem> events;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UI::UIRenderer> uiRenderer;
    std::unique_ptr<InputScriptPlayer> script;
    // Every session records its replay; a replay given in the options is played.
    uint64_t seed = 0;
    std::unique_ptr<ReplayRecorder> recorder;
    std::optional<ReplayPlayer> player;
    RunResult lastRun;
    bool runEnded = false;
    std::shared_ptr<SimpleEventChannel> loadedChannel, runEndedChannel;
    uint64_t loadedListener = 0, endedListener = 0;
    FramePacer pacer;
    bool paced = false;
    std::optional<StartupHold> startupHold;
    FrameStats stats;
    uint64_t frame = 0;
    uint64_t createdAtOneMinute = 0;
    bool minuteMarked = false;
    size_t peakLive = 0;
    double windowOpenAt = -1, servicesStartedAt = -1, firstFrameAt = -1; // the start-up's steps
    size_t scriptFailures = 0;
    bool finished = false; // Frame() has said to stop
};

World* Application::GameWorld() const { return state_ ? state_->world.get() : nullptr; }

Application::Application(RunOptions options, RunReport* report)
    : options_(ReplayOptions(options)), report_(report), created_(std::chrono::steady_clock::now()) {}

Application::~Application() {
    if (state_ && !stopped_) Stop();
}

double Application::SinceCreated() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
}

bool Application::Start() {
    if (state_ || exitCode_) return false;
    state_ = std::make_unique<State>();
    State& s = *state_;
    const RunOptions& o = options_;
    if (!Log::SetLevel(o.logLevel)) Log::Warningf("Unknown log level '{}'", o.logLevel);
    // Every random number of the session follows its seed, which its replay keeps.
    s.seed = o.seed ? *o.seed : std::random_device{}();
    Random::Seed(s.seed);
    if (o.headless) {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_setenv("ALSOFT_DRIVERS", "null", 0); // a capture may ask for the wave writer
    }
    // A script that cannot be used at all ends the program before anything starts.
    if (!o.inputScript.empty()) {
        s.inputScript = InputScript::Load(o.inputScript);
        if (!s.inputScript->readable || (o.strictScript && !s.inputScript->errors.empty())) {
            for (const std::string& e : s.inputScript->errors) Log::Errorf("Input script {}", e);
            exitCode_ = 2;
            return false;
        }
    }
    if (o.replay) {
        s.replaySettings.emplace(o.replay->settings);
        Server::SaveLoad::PlayerData record;
        if (!Server::SaveLoad::FromJsonText(o.replay->playerRecord, record)) {
            Log::Error("Replay: its player record cannot be read");
            exitCode_ = 2;
            return false;
        }
        s.online.playerRecord = record;
    }
    s.online.offline = o.offline;
    s.online.cloudUrl = o.cloudUrl;
    s.online.probeUrl = o.probeUrl;
    s.online.headless = o.headless;
    if (!o.playerRecord.empty()) {
        s.online.playerRecord = Scenes::ReadPlayerRecordFile(o.playerRecord);
        if (!s.online.playerRecord) {
            exitCode_ = 2;
            return false;
        }
    }
    return StartWorld();
}

// The world with its engine services, the window, the online services and the boot scene.
bool Application::StartWorld() {
    State& s = *state_;
    const RunOptions& o = options_;
    s.world = std::make_unique<World>();
    World& world = *s.world;
    // The scene builders read the options from their world: a world built after this one starts plain.
    world.Get<RunOptions>() = o;
    // Nothing of the world is shown until the first one is laid (the scene loader takes the cover
    // over); the cover carries the title from the first frame.
    ScreenFade::Reset(world);
    ScreenFade::SetCaption(world, "TOLVAN RIDER");
    ScreenFade::Cover(world, 0, {}, [] { return Level::InfiniteSpawner::Chain::EnabledCount() > 0 && Level::InfiniteSpawner::Chain::AllLaid(); });
    Assets::Install(world);
    Tweens::Install(world);
    CameraBrain::Install(world);
    AudioSystem::Install(world);
    s.physics = std::make_unique<PhysicsWorld>(world);
    s.input = std::make_unique<InputSystem>(world);
    s.events = std::make_unique<UI::EventSystem>(world);
    Scenes::RegisterAll();
    OnlineServices::RegisterTypes();
    StartRecording();
    // How long the cover's fades take is content.
    if (auto timings = Assets::Shared<ScreenFadeTimings>(kScreenFadeTimings)) timings->Apply(world);
    else Log::Warningf("No screen cover timings at '{}'; the cover fades as it does by default", kScreenFadeTimings);

    if (WantsPicture(o, s.inputScript)) OpenWindow();
    // Started once the window is open (a first start makes the embedded service's keys), stopped
    // with the world, after its scenes.
    OnlineServices& online = OnlineServices::Of(world);
    online.Start(s.online);
    s.servicesStartedAt = SinceCreated();
    // Another game keeps progress in this data folder: this one would overwrite it (the log says so).
    if (online.DataFolderInUse()) {
        // A player who opened the game twice sees why the second window does not open.
        if (!o.headless)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tolvan Rider",
                                     "Tolvan Rider is already running. Only one game at a time can keep your progress; "
                                     "close the other one first.",
                                     nullptr);
        exitCode_ = 3;
        return false;
    }
    if (s.inputScript) {
        s.script = std::make_unique<InputScriptPlayer>(world, std::move(*s.inputScript));
        if (s.renderer)
            s.script->SetScreenshotTaker([r = s.renderer.get()](const std::string& file) { return r->SaveScreenshot(file); });
    }
    Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single, true, 100);
    s.paced = s.window && !o.headless;
    if (s.paced) s.pacer.UseWindow(*s.window);
    // A replay holds as a headless recording did: its frames begin once the record has loaded.
    s.startupHold.emplace(o.headless || o.replay);
    return true;
}

void Application::OpenWindow() {
    State& s = *state_;
    WindowOptions wo;
    wo.hidden = options_.headless;
    wo.width = options_.windowWidth;
    wo.height = options_.windowHeight;
    wo.fullscreen = options_.fullscreen;
    s.window = std::make_unique<Window>(wo);
    if (!s.window->IsOpen()) {
        Log::Errorf("No window: {}; running headless", s.window->Error());
        s.window.reset();
        return;
    }
    s.renderer = std::make_unique<Renderer>(*s.window);
    s.uiRenderer = std::make_unique<UI::UIRenderer>(*s.world);
    s.world->AddSystem(s.window.get());
    s.world->AddSystem(s.renderer.get());
    Screen::SetSize(s.window->Width(), s.window->Height());
    s.windowOpenAt = SinceCreated();
}

// Whether the game ends before this frame.
bool Application::StopsNow() {
    State& s = *state_;
    const RunOptions& o = options_;
    if (o.frames && s.frame >= *o.frames) return true;
    if (s.player && s.player->Done()) return true;
    if (o.seconds && s.world && s.world->Get<Time>().UnscaledTime() >= *o.seconds - 1e-9) return true;
    if (s.window && s.window->QuitRequested()) return true;
    if (StopSignals::Requested()) {
        Log::Infof("Stopping on signal {}", StopSignals::Signal());
        return true;
    }
    if (o.strictScript && s.script && s.script->Failures() > 0) {
        Log::Error("Stopping: an input-script line failed");
        return true;
    }
    return false;
}

bool Application::Frame() {
    if (!state_ || exitCode_ || stopped_ || state_->finished) return false;
    State& s = *state_;
    if (StopsNow()) {
        s.finished = true;
        return false;
    }
    if (s.startupHold->Holding(*s.world)) HoldFrame();
    else TimedFrame();
    return true;
}

// The frame runs (answers are handed over, scenes load) with no time passing, and is not counted
// among the run's frames.
void Application::HoldFrame() {
    state_->world->Frame(0.0f);
    ScreenFade::Update(*state_->world);
#ifndef __EMSCRIPTEN__
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // in a browser the page's frames pace it
#endif
}

void Application::TimedFrame() {
    State& s = *state_;
    const RunOptions& o = options_;
    World& world = *s.world;
    // Headless frames advance game time by 1/60 s each and run back to back; a replay's frames take
    // their recorded steps.
    float dt = s.paced ? s.pacer.Tick(Screen::TargetFrameRate() > 0 ? Screen::TargetFrameRate() : 60) : 1.0f / 60.0f;
    if (s.player) dt = s.player->NextFrame().dt;
    s.recorder->BeginFrame(dt);
    auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ThreadCpuMilliseconds();
    world.Frame(dt);
    ScreenFade::Update(world);
    const double cpuMs = ThreadCpuMilliseconds() - cpuBegin;
    auto end = std::chrono::steady_clock::now();
    // The first minute is warm-up (content loads, pools filling); it is left out of the figures.
    const double now = world.Get<Time>().UnscaledTime();
    const bool warm = now > 60.0 || (o.seconds && *o.seconds <= 60.0 && now > 1.0);
    if (warm) s.stats.Add(std::chrono::duration<double, std::milli>(end - begin).count(), cpuMs, s.renderer.get());
    if (!s.minuteMarked && now >= 60.0) {
        s.minuteMarked = true;
        s.createdAtOneMinute = world.ObjectsCreated();
    }
    if (s.frame == 0) s.firstFrameAt = SinceCreated();
    if (o.afterFrame) o.afterFrame(world, s.renderer.get());
    if ((s.frame & 63) == 0) s.peakLive = std::max(s.peakLive, LiveObjects(world));
    ++s.frame;
}

int Application::Stop() {
    if (stopped_) return exitCode_.value_or(0);
    stopped_ = true;
    if (state_ && !exitCode_) {
        KeepSessionAtExit();
        FillReport();
        exitCode_ = options_.strictScript && state_->scriptFailures > 0 ? 3 : 0;
    } else if (report_) {
        report_->errorLines = static_cast<int>(logged_.Count(LogLevel::Error));
    }
    TakeDown();
    return exitCode_.value_or(0);
}

// What the session leaves: the script's end, the pictures and dumps asked for, the player's
// progress and settings, and the log's last lines.
void Application::KeepSessionAtExit() {
    State& s = *state_;
    const RunOptions& o = options_;
    World& world = *s.world;
    s.scriptFailures = s.script ? s.script->Finish() : 0;
    StopRecording();
    if (s.renderer && !o.screenshot.empty()) {
        if (s.renderer->SaveScreenshot(o.screenshot)) Log::Infof("Screenshot written to {}", o.screenshot);
    }
    if (!o.uiDump.empty()) UI::UIDump::Write(world, o.uiDump);
    KeepProgressAtExit(world);
    // A game closed with the pause screen or the settings panel open keeps the volumes shown there,
    // as resuming or closing the panel would; every setting of the session outlives it.
    if (auto* hud = world.FindObjectOfType<Menus::InGame::InGameUIController>(); hud && hud->IsPaused())
        hud->StoreVolumes();
    if (auto* menu = world.FindObjectOfType<Menus::MainMenu::MainMenuUIManager>(); menu && menu->SettingsShown())
        menu->StoreVolumes();
    Prefs::Save();
    std::string scenes;
    for (const std::string& name : ShownScenes(world)) scenes += (scenes.empty() ? "" : ", ") + name;
    Log::Infof("Stopped after {} frames; loaded scenes: {}", s.frame, scenes);
    if (o.autopilot) PrintAutopilotSummary(world, o.autopilotSkill, s.frame, s.stats);
    Log::Infof("Scene objects: {} live at the end, {} at most, {} created after the first minute", LiveObjects(world),
               std::max(s.peakLive, LiveObjects(world)),
               s.minuteMarked ? world.ObjectsCreated() - s.createdAtOneMinute : 0);
}

void Application::FillReport() {
    if (!report_) return;
    const State& s = *state_;
    const World& world = *s.world;
    RunReport& r = *report_;
    r.lastRun = s.lastRun;
    r.runEnded = s.runEnded;
    if (s.recorder) r.replay = s.recorder->Recorded();
    r.windowOpenSeconds = s.windowOpenAt;
    r.servicesStartedSeconds = s.servicesStartedAt;
    r.firstFrameSeconds = s.firstFrameAt;
    r.frames = s.frame;
    r.meanFrameMs = s.stats.wall.Mean();
    r.worstFrameMs = s.stats.wall.Worst();
    r.warmFrameMs = s.stats.wall;
    r.warmFrameCpuMs = s.stats.cpu;
    if (const uint64_t n = s.stats.wall.Count()) {
        r.meanRendererCpuMs = s.stats.rendererMs / n;
        r.meanRendererOwnCpuMs = s.stats.rendererOwnMs / n;
    }
    r.worstRendererOwnCpuMs = s.stats.worstRendererOwnMs;
    r.objectsCreatedAfterFirstMinute = s.minuteMarked ? world.ObjectsCreated() - s.createdAtOneMinute : 0;
    r.liveObjectsAtEnd = LiveObjects(world);
    r.scenesAtEnd = ShownScenes(world);
    r.peakLiveObjects = std::max(s.peakLive, r.liveObjectsAtEnd);
    r.errorLines = static_cast<int>(logged_.Count(LogLevel::Error));
    r.scriptFailures = s.scriptFailures;
}

// Scenes go before the services they use, the persistent scene after the scenes it serves, and the
// loaded templates last; the online services go with the world, and last of all the files handed to
// the background writer reach the disk, whatever ended the game.
void Application::TakeDown() {
    std::unique_ptr<State> s = std::move(state_);
    if (s && s->world && s->startupHold) {
        World& world = *s->world;
        for (bool hidden : {false, true}) {
            std::vector<Scene*> scenesToGo;
            for (auto it = world.Scenes().rbegin(); it != world.Scenes().rend(); ++it)
                if ((*it)->Hidden() == hidden) scenesToGo.push_back(it->get());
            for (Scene* scene : scenesToGo) world.UnloadScene(scene);
        }
        if (report_) report_->autopilot = world.Get<AutopilotStats>(); // the run's figures, its scene gone
        if (s->uiRenderer) s->uiRenderer->ReleaseGL();
        Assets::Shutdown();
    }
    if (s) {
        if (s->world) s->world->Get<SessionReplay>().recorder = nullptr;
        s->recorder.reset();
        s->script.reset();
        s->uiRenderer.reset();
        s->renderer.reset();
        s->window.reset();
        s->events.reset();
        s->input.reset();
        s->physics.reset();
        s->world.reset();
        s.reset(); // the stop signals' handlers go back
    }
    DurableWriter::Shared().Flush();
}

// The recorder joins the world's input actions, and listens for the record loaded at the start
// (which the replay keeps) and for the end of each run (whose results the report gives).
void Application::StartRecording() {
    State& s = *state_;
    const RunOptions& o = options_;
    World& world = *s.world;
    Replay header;
    header.buildId = ThisBuildId();
    header.contentRevision = ThisContentRevision();
    header.seed = s.seed;
    header.startsRunAtOnce = Scenes::StartsRunAtOnce(o);
    header.retriesByItself = Scenes::RetriesByItself(o);
    s.recorder = std::make_unique<ReplayRecorder>(world.Get<InputActions>(), std::move(header));
    // What sends a score sends the session's replay with it.
    world.Get<SessionReplay>().recorder = s.recorder.get();
    if (o.replay) s.player.emplace(world.Get<InputActions>(), *o.replay);
    s.loadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    s.runEndedChannel = Assets::Shared<SimpleEventChannel>(Scenes::kRunEndedChannel);
    s.loadedListener = s.loadedChannel->OnEventRaised.AddListener([&s] {
        Replay& kept = s.recorder->Recorded();
        if (!kept.playerRecord.empty()) return;
        if (auto data = Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress))
            kept.playerRecord = Server::SaveLoad::ToJsonText(data->playerData);
        kept.settings = SimulationSettings();
    });
    s.endedListener = s.runEndedChannel->OnEventRaised.AddListener([&s] {
        s.lastRun = ReadRunResult(*s.world);
        s.runEnded = true;
    });
}

// The last run's results, and the replay into its file when one is asked for.
void Application::StopRecording() {
    State& s = *state_;
    s.loadedChannel->OnEventRaised.RemoveListener(s.loadedListener);
    s.runEndedChannel->OnEventRaised.RemoveListener(s.endedListener);
    if (!s.runEnded) s.lastRun = ReadRunResult(*s.world);
    if (!options_.recordReplay.empty() &&
        !WriteFileAtomically(options_.recordReplay, EncodeReplay(s.recorder->Recorded())))
        Log::Errorf("The replay could not be written to {}", options_.recordReplay);
}

int RunGame(const RunOptions& options, RunReport* report) {
    Application app(options, report);
    if (app.Start())
        while (app.Frame()) {
        }
    return app.Stop();
}

} // namespace Tolvan::App
