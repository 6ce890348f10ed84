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
//   7.0 wait HUD/End/Retry 20    # waits until the element is there (active), at most 20 s (default 10)
//   8.0 key Escape press HUD/Running/PauseButton   # a key may wait for an element too
// '#' starts a comment. Faulty lines are reported with their line number and left out; the rest
// plays, unless there are more than kMaxFaultyLines of them: then reading stops there. A file must be
// a regular file of at most kMaxBytes. Times are seconds of real time from the program's start (they
// go on while the game is paused and across retries): a line plays once that much time has passed
// and every line before it has played, as browser automation does. A click or a drag then waits
// until its element is actionable: active, with a size, interactable (its canvas groups and its
// control), not covered by another element at its centre, and in the same place for two frames in a
// row; a key line with a PATH waits for that element the same way. A line whose element does not
// come within its time limit fails with an error naming the line, the element and what it lacked,
// and the script goes on with the next line. The limit must have passed both in the script's time
// and in real time: a headless run's frames, far faster than real time, do not cut short the wait
// for what is made on other threads (a scene being loaded).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace Tolvan::Platform {

enum class InputScriptCommand { Action, Click, Key, Drag, Screenshot, Wait };

struct InputScriptEvent {
    double time = 0;    // real seconds from the program's start
    std::string action; // an action name, e.g. "Drift Direction"
    bool press = true;  // false: release (actions and keys)
    std::optional<glm::vec2> point;
    int line = 0;
    InputScriptCommand command = InputScriptCommand::Action;
    std::string target;  // click, drag, wait: a UI element's path; key: the key's name; screenshot: a file
    glm::vec2 delta{0};  // drag: how far, in screen pixels
    std::string element; // key: the UI element it waits for; empty: none
    std::optional<double> timeLimit; // wait: its own limit in seconds; else the player's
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

    static constexpr double kDefaultTimeLimit = 10.0; // seconds a line waits for its element

    void BeginFrame() override;
    bool Finished() const { return next_ >= script_.events.size() && steps_.empty(); }
    size_t Played() const { return next_; }
    double Elapsed() const;

    // How long a click, key or drag line waits for its element (and a wait line without its own).
    void SetTimeLimit(double seconds) { timeLimit_ = seconds; }
    // The real-time clock of the limits, in seconds (the steady clock unless set; tests set one).
    void SetRealClock(std::function<double()> clock) { realClock_ = std::move(clock); }
    // Lines that failed: their element did not come in time (each also logged as an error).
    size_t Failures() const { return failures_; }
    // At the end of a session: a line still waiting for its element then is a failure too (logged);
    // returns the failures in all.
    size_t Finish();

private:
    // Empty when the line's element is there and ready for it; else what it lacks.
    std::string NotReady(const InputScriptEvent& e);
    void Fail(const InputScriptEvent& e, const std::string& why, double waited);
    double RealSeconds() const;
    void Play(const InputScriptEvent& e);
    // A press at the centre of a UI element, then `moves` steps to `delta`, then the release, one a frame.
    void PointerGesture(const InputScriptEvent& e, glm::vec2 delta, int moves);

    World& world_;
    InputScript script_;
    size_t next_ = 0;
    double start_;
    std::vector<std::function<void()>> steps_; // gesture parts still to play, one each frame
    std::function<bool(const std::string&)> screenshot_;
    double timeLimit_ = kDefaultTimeLimit;
    std::optional<double> waitingSince_; // when the line at next_ began to wait for its element
    double waitingSinceReal_ = 0;        // the same in real time
    std::function<double()> realClock_;
    std::optional<glm::vec2> lastCentre_; // where its element was in the frame before
    size_t failures_ = 0;
};

} // namespace Tolvan::Platform
