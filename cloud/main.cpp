// tolvan-cloud: runs the online service standalone until SIGINT or SIGTERM.
#include <sys/resource.h>

#include <csignal>

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "cloud/service.h"

namespace {

// Every connection takes a file descriptor: the soft limit goes up to the hard one, and the
// connection cap follows what is allowed.
void RaiseDescriptorLimit() {
    if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The operator's log: every line on stderr, in spdlog's usual form; stdout carries nothing.
void UseStderrLog(const std::string& level) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::stderr_color_sink_mt>()));
    spdlog::set_level(spdlog::level::from_str(level));
}

} // namespace

int main(int argc, char** argv) {
    Tolvan::Cloud::ServiceOptions options;
    CLI::App app{"tolvan-cloud: identity, cloud save and leaderboard service of Tolvan Rider"};
    Tolvan::Cloud::AddOptions(app, options);
    try {
        app.parse(argc, argv);
        Tolvan::Cloud::FinishOptions(options);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    UseStderrLog(options.logLevel);

    // Signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    RaiseDescriptorLimit();

    Tolvan::Cloud::Service service;
    try {
        service.Start(options.config);
    } catch (const std::exception& e) {
        spdlog::critical("tolvan-cloud could not start: {}", e.what());
        return 1;
    }
    int signal = 0;
    sigwait(&signals, &signal);
    spdlog::info("Stopping (signal {})", signal);
    service.Stop();
    return 0;
}
