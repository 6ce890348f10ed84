#pragma once
// Scripted input for headless runs: one event a line, "SECONDS ACTION press|release [X Y]", e.g.
//   1.0 Drift press 1200 360     # a press at (1200, 360) on the 1280x720 headless screen
//   7.5 Boost press
//   2.0 Move press -1 0          # a value action takes X Y as its value; release sets it to 0
// '#' starts a comment. Faulty lines are reported with their line number and left out; the rest
// plays, unless there are more than kMaxFaultyLines of them: then reading stops there. A file must be
// a regular file of at most kMaxBytes. The player feeds each event through InputActions once that
// much game time has passed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace Tolvan::Platform {

struct InputScriptEvent {
    double time = 0;    // game seconds from the start of the script
    std::string action; // an action name, e.g. "Drift Direction"
    bool press = true;  // false: release
    std::optional<glm::vec2> point;
    int line = 0;
};

struct InputScript {
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr size_t kMaxFaultyLines = 100;

    std::vector<InputScriptEvent> events; // in time order (file order among equal times)
    std::vector<std::string> errors;      // "line 3: ..."
    // False when the file could not be used at all (missing, not a regular file, too large): the
    // one error tells why, and a program given it should not run.
    bool readable = true;

    static InputScript Parse(std::string_view text);
    // Reads a file; a missing, unreadable or oversized file, a folder or a device is one error with
    // `readable` false.
    static InputScript Load(const std::filesystem::path& file);
};

// Plays a script into the live World's input, at the start of each frame (before physics).
class InputScriptPlayer : public EngineSystem {
public:
    // Reports the script's errors as warnings, then plays its events.
    InputScriptPlayer(World& world, InputScript script);
    ~InputScriptPlayer() override;
    InputScriptPlayer(const InputScriptPlayer&) = delete;
    InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

    void BeginFrame() override;
    bool Finished() const { return next_ >= script_.events.size(); }
    size_t Played() const { return next_; }
    double Elapsed() const;

private:
    World& world_;
    InputScript script_;
    size_t next_ = 0;
    double start_;
};

} // namespace Tolvan::Platform
