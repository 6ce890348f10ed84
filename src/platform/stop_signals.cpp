#include "platform/stop_signals.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <csignal>
#include <semaphore.h>
#include <unistd.h>

#include "platform/durable_writer.h"
#include "platform/log.h"

namespace Tolvan::Platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_signal = 0;
std::atomic<bool> g_takenUp{false};
std::atomic<bool> g_watcherStopping{false};
struct sigaction g_previous[std::size(kStopSignals)]{};
// Posted by the handler (sem_post may be called from a signal handler) and by the destructor.
sem_t g_wake;

void OnStopSignal(int signal) {
    if (g_signal != 0) {
        // Asked twice: the program is not stopping by itself, so stop it the hard way.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signal = signal;
    ::sem_post(&g_wake);
}

// The signal's default: the process ends by it.
void EndBySignal(int signal) {
    Log::Warningf("The game did not stop within the grace period after signal {}; the files it handed over are "
                  "written and it stops now",
                  signal);
    DurableWriter::Shared().Flush();
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

StopSignals::StopSignals(std::chrono::milliseconds grace, StuckAction onStuck)
    : _grace(grace), _onStuck(onStuck ? std::move(onStuck) : StuckAction(EndBySignal)) {
#ifdef __EMSCRIPTEN__
    // A page gets no process signals: a closed tab ends it, and its progress is already stored.
    return;
#endif
    g_signal = 0;
    g_takenUp = false;
    g_watcherStopping = false;
    ::sem_init(&g_wake, 0, 0);
    _watcher = std::thread([this] { Watch(); });
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
#ifdef __EMSCRIPTEN__
    return;
#endif
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_watcherStopping = true;
    ::sem_post(&g_wake);
    _watcher.join();
    ::sem_destroy(&g_wake);
}

void StopSignals::Watch() {
    for (;;) {
        if (::sem_wait(&g_wake) != 0) continue; // interrupted by a signal: wait on
        if (g_watcherStopping) return;
        const int signal = g_signal;
        if (signal == 0) continue;
        const auto deadline = std::chrono::steady_clock::now() + _grace;
        while (!g_takenUp && !g_watcherStopping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (g_watcherStopping) return;
        if (!g_takenUp) _onStuck(signal);
    }
}

bool StopSignals::Requested() {
    if (g_signal == 0) return false;
    g_takenUp = true;
    return true;
}
int StopSignals::Signal() { return g_signal; }
void StopSignals::Clear() {
    g_signal = 0;
    g_takenUp = false;
}

} // namespace Tolvan::Platform
