#pragma once
// The game as a program: the world, its services and the frame loop, headless or in a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_time_histogram.h"
#include "platform/replay/replay.h"

namespace Tolvan::Platform {
class Renderer;
}

namespace Tolvan::Scenes {

struct RunOptions {
    bool headless = false;
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    std::optional<uint64_t> seed;
    std::string logLevel = "info";
    std::string screenshot;
    std::string inputScript;
    // A script's faulty line, or a line whose UI element does not come in time, ends the program with
    // a non-zero exit code (2 before the start, 3 once it plays) instead of only being logged.
    bool strictScript = false;
    std::string uiDump; // at exit, every active UI element as JSON into this file
    bool trace = false;
    bool autopilot = false;
    // How the autopilot rides: "expert" (reads the road at once, drifts and boosts) or "novice"
    // (reacts late, steers unsteadily, never drifts on purpose).
    std::string autopilotSkill = "expert";
    bool stayInMenu = false; // the autopilot and scripted rides wait in the menu for a start
    bool offline = false;
    std::string cloudUrl;
    std::string probeUrl; // the main menu's connectivity probe; empty: the service's health page
    std::string adAppKey; // the ad-mediation app key; empty: the built-in one
    std::string playerRecord; // a player record file (its stored JSON form) to play with, offline
    int windowWidth = 1280, windowHeight = 720; // the window's size at start
    bool fullscreen = false;
    // Every session is recorded; at exit its replay is written to this file (empty: kept in memory
    // only, for the report).
    std::string recordReplay;
    // Plays this replay instead of the devices: its seed, player record (offline), time steps and
    // input. The program ends after its last frame.
    std::shared_ptr<const Platform::Replay> replay;
    // Called after every frame with the renderer (null when nothing is drawn): for tests and tools.
    std::function<void(Platform::Renderer*)> afterFrame;
};

// The results of a run: the score, forward distance and coins it reached.
struct RunResult {
    double score = 0, distance = 0, coins = 0;
    bool operator==(const RunResult&) const = default;
};

// What a run of the program did, for tests and the autopilot's summary.
struct RunReport {
    // The last run that ended (or, when none ended, the one under way at the end), and the
    // session's replay.
    RunResult lastRun;
    bool runEnded = false; // lastRun is a run that ended
    Platform::Replay replay;
    uint64_t frames = 0;
    double meanFrameMs = 0, worstFrameMs = 0; // wall time of a frame after the first minute
    Platform::FrameTimeHistogram warmFrameMs;  // those frames' wall times
    Platform::FrameTimeHistogram warmFrameCpuMs; // the main thread's CPU time of each (time spent descheduled left out)
    // The renderer's figures over the same frames (0 without a renderer): the main thread's drawing
    // with the GL driver's work, and the renderer's own share of it.
    double meanRendererCpuMs = 0, meanRendererOwnCpuMs = 0, worstRendererOwnCpuMs = 0;
    uint64_t objectsCreatedAfterFirstMinute = 0;
    size_t liveObjectsAtEnd = 0;
    size_t peakLiveObjects = 0;
    int errorLines = 0; // lines logged at error level
    size_t scriptFailures = 0; // input-script lines whose UI element did not come in time
    std::vector<std::string> scenesAtEnd;
    // Seconds from the call to the start-up's steps: the window open (-1 without one), the online
    // services started, the first frame done (-1 without frames).
    double windowOpenSeconds = -1, servicesStartedSeconds = -1, firstFrameSeconds = -1;
};

// Whether a run starts as soon as the menu is reached (the autopilot, a scripted ride, a replay
// recorded so).
bool StartsRunAtOnce(const RunOptions& options);

// The options of the running game (scene builders read them).
const RunOptions& CurrentRunOptions();

// Runs until the window closes or the frame/second limit is reached; returns the exit code.
int RunGame(const RunOptions& options, RunReport* report = nullptr);

} // namespace Tolvan::Scenes
