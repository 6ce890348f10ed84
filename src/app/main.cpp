// tolvan-rider: the game.
#include "app/app.h"
#include "app/command_line.h"

// Stop runs even when Start fails, so its return value is the exit code on both paths.
int main(int argc, char** argv) {
    Tolvan::App::RunOptions options;
    if (auto exitCode = Tolvan::App::ParseCommandLine(argc, argv, options)) return *exitCode;
    Tolvan::App::Application app(options);
    if (app.Start())
        while (app.Frame()) {
        }
    return app.Stop();
}
