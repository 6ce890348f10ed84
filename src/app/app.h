#pragma once
// The game as a program: the world, its services and the frame loop, headless or in a window.
//     Application app(options);
//     if (app.Start()) while (app.Frame()) {}
//     return app.Stop();
// Frame() runs one frame and never waits for the next one, so that a host that owns the frame (a
// browser's animation frames) can call it; the desktop calls it in a loop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/autopilot/autopilot_stats.h"
#include "platform/frame_time_histogram.h"
#include "platform/log.h"
#include "scenes/run_options.h"

namespace Tolvan::App {

using Scenes::RunOptions;

using Scenes::RunResult;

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
    AutopilotStats autopilot; // what the autopilot counted, once the run's scenes had gone
};

class Application {
public:
    // `report`, when given, is filled by Stop().
    // With a replay in the options, the game plays it: its seed, record and settings, offline, its
    // time steps and input, and stops after its last frame.
    explicit Application(RunOptions options, RunReport* report = nullptr);
    ~Application(); // stops a game that was not stopped
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Builds the world, opens the window (when one is wanted) and starts the online services and the
    // boot scene. False when the game must end at once (an unusable input script or player record:
    // exit code 2; another game holds the data folder: 3); Stop() then gives the exit code.
    bool Start();
    // One frame. False once the game should stop: its frame or second limit, a closed window, a stop
    // signal, a failed line of a strict script.
    bool Frame();
    // The exit path: the progress kept, the report filled, the world taken down. Returns the exit code.
    // Once only; later calls return the same code.
    int Stop();

    const RunOptions& Options() const { return options_; }
    // The running game's world (null before Start() and after Stop()).
    Platform::World* GameWorld() const;

private:
    struct State;
    bool StartWorld();
    void OpenWindow();
    bool StopsNow();
    void HoldFrame();
    void TimedFrame();
    void KeepSessionAtExit();
    void FillReport();
    void TakeDown();
    void StartRecording();
    void StopRecording();
    double SinceCreated() const;

    RunOptions options_;
    RunReport* report_;
    std::chrono::steady_clock::time_point created_;
    Platform::LogCounter logged_;
    std::unique_ptr<State> state_;
    std::optional<int> exitCode_;
    bool stopped_ = false;
};

// Runs until the window closes or the frame/second limit is reached; returns the exit code.
int RunGame(const RunOptions& options, RunReport* report = nullptr);

} // namespace Tolvan::App
