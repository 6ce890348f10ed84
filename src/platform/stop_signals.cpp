/*
 * Turns SIGINT and SIGTERM into a number in one process-wide flag: the constructor swaps in a
 * handler that records the signal, and the destructor puts back the handlers it displaced.
 */
#include "platform/stop_signals.h"

#include <SDL2/SDL.h>
#include <csignal>
#include <unistd.h>

namespace Tolvan::Platform {

namespace {

volatile std::sig_atomic_t g_signal = 0;
struct sigaction g_previousInt {}, g_previousTerm{};

void OnStopSignal(int signal) {
    if (g_signal != 0) {
        // Asked twice: the program is not stopping by itself, so stop it the hard way.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signal = signal;
}

} // namespace

StopSignals::StopSignals() {
    g_signal = 0;
    // This has to come before SDL starts up, because SDL reads the hint when it would install its
    // own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

bool StopSignals::Requested() { return g_signal != 0; }
int StopSignals::Signal() { return g_signal; }
void StopSignals::Clear() { g_signal = 0; }

} // namespace Tolvan::Platform
