#pragma once
// Scripted input for headless runs: one event a line, "SECONDS ACTION press|release [X Y]", e.g.
//   1.0 Drift press 1200 360     # a press at (1200, 360) on the 1280x720 headless screen
//   7.5 Boost press
//   2.0 Move press -1 0          # a value action takes X Y as its value; release sets it to 0
// and UI automation, through the same paths the mouse and the keyboard use:
//   3.0 click MainMenu/Settings  # press and release at the centre of the UI element at that path
//   4.0 key Escape press         # a key by its SDL name ("Escape", "P", "Space", "Left"), then release
//   5.0 drag Menu/List 0 -300    # press at the element's centre, move by DX DY pixels, release
//   6.0 screenshot menu.png      # the last drawn frame, where a renderer runs
// '#' starts a comment. Faulty lines are reported with their line number and left out; the rest
// plays, unless there are more than kMaxFaultyLines of them: then reading stops there. A file must be
// a regular file of at most kMaxBytes. Times are seconds of real time from the program's start (they
// go on while the game is paused and across retries); the player feeds each event once that much
// time has passed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace Tolvan::Platform {

enum class InputScriptCommand { Action, Click, Key, Drag, Screenshot };

struct InputScriptEvent {
    double time = 0;    // real seconds from the program's start
    std::string action; // an action name, e.g. "Drift Direction"
    bool press = true;  // false: release (actions and keys)
    std::optional<glm::vec2> point;
    int line = 0;
    InputScriptCommand command = InputScriptCommand::Action;
    std::string target;  // click, drag: a UI element's path; key: the key's name; screenshot: a file
    glm::vec2 delta{0};  // drag: how far, in screen pixels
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

    // Writes the last drawn frame to a PNG file (set by the app where a renderer runs).
    void SetScreenshotTaker(std::function<bool(const std::string& file)> taker) { screenshot_ = std::move(taker); }

    void BeginFrame() override;
    bool Finished() const { return next_ >= script_.events.size() && steps_.empty(); }
    size_t Played() const { return next_; }
    double Elapsed() const;

private:
    void Play(const InputScriptEvent& e);
    // A press at the centre of a UI element, then `moves` steps to `delta`, then the release, one a frame.
    void PointerGesture(const InputScriptEvent& e, glm::vec2 delta, int moves);

    World& world_;
    InputScript script_;
    size_t next_ = 0;
    double start_;
    std::vector<std::function<void()>> steps_; // gesture parts still to play, one each frame
    std::function<bool(const std::string&)> screenshot_;
};

} // namespace Tolvan::Platform
