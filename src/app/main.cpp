// tolvan-rider: the game.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "scenes/game_app.h"

int main(int argc, char** argv) {
    Tolvan::Scenes::RunOptions o;
    CLI::App app{"Tolvan Rider: an endless motorbike runner"};
    app.add_flag("--headless", o.headless, "No window and no sound device; every frame advances 1/60 s, back to back");
    app.add_option("--frames", o.frames, "End after this many frames");
    app.add_option("--seconds", o.seconds, "End after this many seconds of game time");
    app.add_option("--seed", o.seed, "Seed the shared random generator for a reproducible run");
    app.add_option("--log-level", o.logLevel, "debug, info, warning, error or off")->capture_default_str();
    app.add_option("--screenshot", o.screenshot, "Write the last rendered frame to this PNG file");
    app.add_option("--input-script", o.inputScript,
                   "Play this file: SECONDS ACTION press|release [X Y], SECONDS click PATH, SECONDS key NAME "
                   "press|release, SECONDS drag PATH DX DY, SECONDS screenshot FILE");
    app.add_option("--ui-dump", o.uiDump, "At exit, write every active UI element as JSON to this file");
    app.add_flag("--trace", o.trace, "Print the ride once a second of game time as JSON lines");
    app.add_flag("--autopilot", o.autopilot, "Let the autopilot ride");
    app.add_flag("--stay-in-menu", o.stayInMenu,
                 "Keep the menu until the run is started through the interface (autopilot, input script)");
    app.add_flag("--offline", o.offline, "Run without online services");
    app.add_option("--cloud-url", o.cloudUrl, "Use this shared service instead of the embedded one");
    app.add_option("--player-record", o.playerRecord, "Play offline with the player record in this JSON file (never stored)");
    std::string windowSize;
    app.add_option("--window-size", windowSize, "The window's size at start, WIDTHxHEIGHT (e.g. 720x1280)")
        ->check([](const std::string& v) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 ||
                w > 16384 || h > 16384)
                return std::string("expected WIDTHxHEIGHT with each side from 64 to 16384");
            return std::string();
        });
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 switches)");
    CLI11_PARSE(app, argc, argv);
    if (!windowSize.empty()) std::sscanf(windowSize.c_str(), "%d%*c%d", &o.windowWidth, &o.windowHeight);
    return Tolvan::Scenes::RunGame(o);
}
