// tolvan-rider: the game.
#include "scenes/command_line.h"
#include "scenes/game_app.h"

int main(int argc, char** argv) {
    Tolvan::Scenes::RunOptions o;
    // A code returned here, even 0, ends the program without starting the game.
    if (auto exitCode = Tolvan::Scenes::ParseCommandLine(argc, argv, o)) return *exitCode;
    return Tolvan::Scenes::RunGame(o);
}
