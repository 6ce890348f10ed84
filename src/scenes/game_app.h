#pragma once
// The game as a program: the world, its services and the frame loop, headless or in a window.
#include <cstdint>
#include <optional>
#include <string>

namespace Tolvan::Scenes {

struct RunOptions {
    bool headless = false;
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    std::optional<uint64_t> seed;
    std::string logLevel = "info";
    std::string screenshot;
    std::string inputScript;
    bool trace = false;
    bool autopilot = false;
    bool offline = false;
    std::string cloudUrl;
};

// Runs until the window closes or the frame/second limit is reached; returns the exit code.
int RunGame(const RunOptions& options);

} // namespace Tolvan::Scenes
