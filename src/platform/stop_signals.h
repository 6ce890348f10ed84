#pragma once
// SIGINT and SIGTERM as a request to stop: while a StopSignals lives, either signal only sets a flag
// that the frame loop reads, so the program ends the way it ends after its last frame (saves
// flushed, services stopped). A second signal while the first is still being handled ends the
// process at once, as the default would.
namespace Tolvan::Platform {

class StopSignals {
public:
    StopSignals();  // installs the handlers (SDL is told to leave them alone)
    ~StopSignals(); // restores the handlers found before
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once SIGINT or SIGTERM arrived; the signal's number, 0 when none.
    static bool Requested();
    static int Signal();
    // Forgets a request (tests).
    static void Clear();
};

} // namespace Tolvan::Platform
