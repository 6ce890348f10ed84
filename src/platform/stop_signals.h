#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal) as a request to stop: while a StopSignals lives,
// each only sets a flag that the frame loop reads, so the program ends the way it ends after its last
// frame (saves flushed, services stopped). A second signal while the first is still being handled
// ends the process at once, as the default would. A loop that does not take the request up within
// a grace period (a frame stuck in long work) does not keep the process alive: the files handed to
// the shared DurableWriter are written and the signal then ends the process as its default would.
#include <chrono>
#include <functional>
#include <thread>

namespace Tolvan::Platform {

class StopSignals {
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{10000};
    // What is done when a request was not taken up within the grace period (told the signal's
    // number, on a thread of its own); the default writes what the DurableWriter holds, logs it and
    // ends the process by the signal.
    using StuckAction = std::function<void(int signal)>;

    // Installs the handlers (SDL is told to leave them alone).
    explicit StopSignals(std::chrono::milliseconds grace = kDefaultGrace, StuckAction onStuck = {});
    ~StopSignals(); // restores the handlers found before
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a stop signal arrived; the loop that asks is taking the request up. The signal's
    // number, 0 when none.
    static bool Requested();
    static int Signal();
    // Forgets a request (tests).
    static void Clear();

private:
    void Watch();

    std::chrono::milliseconds _grace;
    StuckAction _onStuck;
    std::thread _watcher;
};

} // namespace Tolvan::Platform
