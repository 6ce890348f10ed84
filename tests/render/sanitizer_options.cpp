// The sanitized test build of the programs that draw through the system's graphics stack (Mesa's
// software rasteriser, its LLVM compiler, SDL's X11 driver): the leak checker is off here. Its
// thread-stopping tracer crashes now and then ("Tracer caught signal 11") while the rasteriser's
// threads are alive, failing a test that passed, and what those libraries keep until the process
// ends is not ours to free anyway. The game's own code is leak-checked by the programs that run it
// headless (the scenes, game and platform tests), which never start the rasteriser.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "detect_leaks=0"; }
