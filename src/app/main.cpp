// tolvan-rider: the game.
#include <CLI/CLI.hpp>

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
    app.add_option("--input-script", o.inputScript, "Feed the input actions of this file (SECONDS ACTION press|release [X Y])");
    app.add_flag("--trace", o.trace, "Print the ride once a second of game time as JSON lines");
    app.add_flag("--autopilot", o.autopilot, "Let the autopilot ride");
    app.add_flag("--stay-in-menu", o.stayInMenu,
                 "Keep the menu until the run is started through the interface (autopilot, input script)");
    app.add_flag("--offline", o.offline, "Run without online services");
    app.add_option("--cloud-url", o.cloudUrl, "Use this shared service instead of the embedded one");
    app.add_option("--player-record", o.playerRecord, "Play offline with the player record in this JSON file (never stored)");
    CLI11_PARSE(app, argc, argv);
    return Tolvan::Scenes::RunGame(o);
}
