/*
 * Turns the program's arguments into RunOptions. Flags and plain strings are bound straight to the
 * caller's options, while numbers, the window size, the autopilot skill and the replay path go
 * through local strings first and are converted after the parse succeeds. Validators run inside
 * the parse, so the later conversions work on text already accepted. An empty result means the
 * game should go on; a number is the exit code to end with at once.
 */
#include "app/command_line.h"
#include "platform/number_text.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace Tolvan::App {

// Accepts decimal digits alone, so "", "-1", "+5" and " 7" give nullopt, while "007" gives 7.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too large: 18446744073709551615 passes, and one more makes
    // from_chars report out of range, which gives nullopt instead of a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParsePositiveSeconds(std::string_view text) {
    double value = 0;
    // Zero, negative numbers, infinity and NaN are all refused, so a caller holding a value can
    // use it as a time limit without further tests.
    if (!Platform::ParseNumber(text, value) || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

namespace {

// A check for CLI11: the empty string when `parse` accepts the text, else the reason.
template <class Parse>
CLI::Validator Strict(Parse parse, std::string what) {
    // Both captures are copies because the validator outlives this call. With `what` as "a whole
    // number of 0 or more", the text "abc" yields "'abc' is not a whole number of 0 or more".
    return CLI::Validator(
        [parse, what](std::string& text) { return parse(text) ? std::string() : "'" + text + "' is not " + what; },
        what, what);
}

} // namespace

// The options may be partly filled when an exit code comes back, so the caller should use them
// only on nullopt.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, RunOptions& o) {
    CLI::App app{"Tolvan Rider: an endless motorbike runner"};
    // Kept as text so that the strict parsers above judge them, not CLI11's own number conversion.
    // CLI11 holds references to these locals, so they must live until the parse is done.
    std::string frames, seconds, seed;
    const auto count = Strict(ParseUnsigned, "a whole number of 0 or more");
    const auto positiveCount = Strict(
        [](std::string_view t) {
            auto v = ParseUnsigned(t);
            return v && *v > 0;
        },
        "a whole number above 0");
    const auto positiveSeconds = Strict(ParsePositiveSeconds, "a finite number of seconds above 0");
    app.add_flag("--headless", o.headless, "No window and no sound device; every frame advances 1/60 s, back to back");
    app.add_option("--frames", frames, "End after this many frames")->check(positiveCount);
    app.add_option("--seconds", seconds, "End after this many seconds of game time")->check(positiveSeconds);
    app.add_option("--seed", seed, "Seed the shared random generator for a reproducible run")->check(count);
    app.add_option("--log-level", o.logLevel, "debug, info, warning, error or off")->capture_default_str();
    app.add_option("--screenshot", o.screenshot, "Write the last rendered frame to this PNG file");
    app.add_option("--input-script", o.inputScript,
                   "Play this file: SECONDS ACTION press|release [X Y], SECONDS click PATH, SECONDS key NAME "
                   "press|release [PATH], SECONDS drag PATH DX DY, SECONDS screenshot FILE, SECONDS wait PATH [TIMEOUT]");
    app.add_flag("--strict-script", o.strictScript,
                 "A faulty script line, or one whose UI element does not come in time, ends the game with exit code 2 "
                 "(before the start) or 3");
    app.add_option("--ui-dump", o.uiDump, "At exit, write every active UI element as JSON to this file");
    app.add_flag("--trace", o.trace, "Print the ride once a second of game time as JSON lines");
    std::vector<std::string> autopilot;
    app.add_option("--autopilot", autopilot, "Let the autopilot ride: expert (the default) or novice")
        ->expected(0, 1)
        ->check(CLI::IsMember({"expert", "novice"}));
    app.add_flag("--stay-in-menu", o.stayInMenu,
                 "Keep the menu until the run is started through the interface (autopilot, input script)");
    app.add_flag("--offline", o.offline, "Run without online services");
    app.add_option("--cloud-url", o.cloudUrl, "Use this shared service instead of the embedded one");
    app.add_option("--player-record", o.playerRecord, "Play offline with the player record in this JSON file (never stored)");
    app.add_option("--probe-url", o.probeUrl,
                   "The page the main menu asks to tell whether the game is online (default: the service's /health)")
        ->check([](const std::string& v) {
            return v.rfind("http://", 0) == 0 && v.size() > 7 ? std::string() : std::string("expected http://HOST[:PORT]/PATH");
        });
    app.add_option("--ad-app-key", o.adAppKey, "The ad-mediation app key (lower-case hexadecimal)")
        ->check([](const std::string& v) {
            const bool hex = !v.empty() && v.size() <= 32 &&
                             v.find_first_not_of("0123456789abcdef") == std::string::npos;
            return hex ? std::string() : std::string("expected 1 to 32 lower-case hexadecimal characters");
        });
    std::string windowSize;
    app.add_option("--window-size", windowSize, "The window's size at start, WIDTHxHEIGHT (e.g. 720x1280)")
        ->check([](const std::string& v) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // Exactly three conversions must succeed: "720x1280" gives 3, "720x" gives 2, and
            // "720x1280p" gives 4 because the last %c catches the trailing character.
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 ||
                w > 16384 || h > 16384)
                return std::string("expected WIDTHxHEIGHT with each side from 64 to 16384");
            return std::string();
        });
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 switches)");
    app.add_option("--record-replay", o.recordReplay, "At exit, write the session's replay to this file");
    std::string watch;
    app.add_option("--watch", watch, "Play this replay (in a window, or headless with --headless) and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives here as a ParseError; exit() prints the matching text
        // and returns the code, 0 for help.
        return app.exit(e);
    }
    // The count tells a bare --autopilot from an absent one, since the list may hold no skill in
    // either case; a bare one means expert.
    if (app.count("--autopilot") > 0) {
        o.autopilot = true;
        o.autopilotSkill = autopilot.empty() || autopilot.front().empty() ? "expert" : autopilot.front();
    }
    // The validator has already checked the form and range, so the separator is skipped unread
    // with %*c.
    if (!windowSize.empty()) std::sscanf(windowSize.c_str(), "%d%*c%d", &o.windowWidth, &o.windowHeight);
    // Empty text means the option was not given, and the caller's value then stays as it was.
    if (!frames.empty()) o.frames = ParseUnsigned(frames);
    if (!seconds.empty()) o.seconds = ParsePositiveSeconds(seconds);
    if (!seed.empty()) o.seed = ParseUnsigned(seed);
    if (!watch.empty()) {
        std::ifstream in(watch, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The iterators read the stream's buffer directly and leave its state alone, so `in` still
        // tells whether the file opened.
        std::string error = in ? "" : "cannot be read";
        auto replay = in ? Platform::DecodeReplay(bytes, error) : std::nullopt;
        if (!replay) {
            std::fprintf(stderr, "--watch: %s: %s\n", watch.c_str(), error.c_str());
            return 2;
        }
        // Another build's replay is still played; the difference only earns a warning on stderr.
        if (replay->buildId != Platform::ThisBuildId())
            std::fprintf(stderr, "--watch: %s was recorded by build %s (this is %s); it may play differently\n",
                         watch.c_str(), replay->buildId.c_str(), Platform::ThisBuildId());
        o.replay = std::make_shared<Platform::Replay>(std::move(*replay));
    }
    return std::nullopt;
}

} // namespace Tolvan::App
