// tolvan-rider: the game.
#include "app/browser_main.h"
#include "scenes/command_line.h"
#include "scenes/game_app.h"

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    return Tolvan::App::RunInBrowser(argc, argv);
#else
    Tolvan::Scenes::RunOptions o;
    if (auto exitCode = Tolvan::Scenes::ParseCommandLine(argc, argv, o)) return *exitCode;
    return Tolvan::Scenes::RunGame(o);
#endif
}
