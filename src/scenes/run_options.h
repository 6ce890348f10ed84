#pragma once
// How the game was asked to run (the command line's flags): the scene builders read what concerns
// them (the autopilot, a script, the ad key) from their world, where the app puts them at its start.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/replay/replay.h"
#include "platform/world.h"

namespace Tolvan::Platform {
class Renderer;
class World;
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
    // Called after every frame with the world and the renderer (null when nothing is drawn): for
    // tests and tools.
    std::function<void(Platform::World&, Platform::Renderer*)> afterFrame;
};

// The results of a run: the score, forward distance and coins it reached.
struct RunResult {
    double score = 0, distance = 0, coins = 0;
    bool operator==(const RunResult&) const = default;
};

// Whether a run starts as soon as the menu is reached (the autopilot, a scripted ride, a replay
// recorded so).
bool StartsRunAtOnce(const RunOptions& options);
// Whether after a crash the next run starts by itself (the autopilot, a replay recorded so) instead
// of from the end screen's retry.
bool RetriesByItself(const RunOptions& options);

// The options of the game running in this world; plain ones in a world that no app started.
inline const RunOptions& CurrentRunOptions(Platform::World& world) { return world.Get<RunOptions>(); }

} // namespace Tolvan::Scenes
