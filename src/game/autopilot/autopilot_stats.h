#pragma once
// What the autopilot counts while it rides: distance, coins, runs, crashes and what it met.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tolvan {

// The autopilot's figures over every run of one world (`world.Get<AutopilotStats>()`); the game
// prints them when it stops and hands them out in its run report.
struct AutopilotStats {
    double finishedDistance = 0, currentDistance = 0; // forward distance of ended runs and of this one
    int finishedCoins = 0, currentCoins = 0;
    int runs = 0;
    int deaths = 0;       // rides that ended in a crash
    uint64_t pieces = 0; // level pieces laid
    int powerUps = 0;     // power-up activations
    int bonusRuns = 0;    // flights started
    int mysteryBoxes = 0; // boxes opened
    // Per power-up kind (by its name): how often it started, acted and stopped. It acts when the
    // shield absorbs a hit, a rocket hits an obstacle, or the magnet is seen pulling coins.
    struct PowerUpSeen {
        int started = 0, acted = 0, stopped = 0;
    };
    std::map<std::string, PowerUpSeen> byKind;
    int nearMisses = 0;
    // Each run's length in seconds of game time: those that ended in a crash, and the one riding now.
    std::vector<double> runSeconds;
    double openRunSeconds = 0;
    // Seconds into the first run at which it first boosted; none when it has not.
    std::optional<double> firstBoostSeconds;
    // The cruising speed at the start of the first run and 180 seconds into the first run that
    // lasted that long.
    std::optional<double> cruiseSpeedAtStart, cruiseSpeedAt180s;
    double Distance() const { return finishedDistance + currentDistance; }
    int Coins() const { return finishedCoins + currentCoins; }
};

} // namespace Tolvan
