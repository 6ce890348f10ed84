#pragma once
// The game in a browser: the page's storage is mounted, then the game runs with the page owning the
// frame.

namespace Tolvan::App {

// The browser build's main: returns at once there, the frames come from the page.
int RunInBrowser(int argc, char** argv);

} // namespace Tolvan::App
