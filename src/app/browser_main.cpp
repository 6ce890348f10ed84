#include "app/browser_main.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>

#include "platform/browser_storage.h"
#include "scenes/command_line.h"
#include "scenes/game_app.h"

namespace Tolvan::App {

namespace {

// The folder that holds the device's files (preferences, the record's copy, the session): the home
// folder, which the browser build's HOME points at.
const char* HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/home/web_user";
}

// Waits for the page's next animation frame: the browser paces the frames (and stops them in a
// hidden tab, which holds the game where it is).
EM_ASYNC_JS(void, NextAnimationFrame, (), { await new Promise(function(resolve) { requestAnimationFrame(resolve); }); });

} // namespace

int RunInBrowser(int argc, char** argv) {
    Scenes::RunOptions options;
    if (auto exitCode = Scenes::ParseCommandLine(argc, argv, options)) return *exitCode;
    bool mounted = false;
    Platform::BrowserStorage::Mount(HomeFolder(), [&mounted] { mounted = true; });
    while (!mounted) emscripten_sleep(10);
    // Each frame hands the page back to the browser, which calls the next one at its next
    // animation frame.
    auto afterFrame = options.afterFrame;
    options.afterFrame = [afterFrame](Platform::Renderer* renderer) {
        if (afterFrame) afterFrame(renderer);
        NextAnimationFrame();
    };
    const int exitCode = Scenes::RunGame(options);
    EM_ASM({ if (Module.onGameExit) Module.onGameExit($0); }, exitCode);
    return exitCode;
}

} // namespace Tolvan::App

#endif
