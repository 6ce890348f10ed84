// tolvan-cloud: runs the online service standalone until SIGINT or SIGTERM.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "cloud/service.h"

namespace {

std::pair<std::string, std::string> SplitPair(const std::string& text, const char* what) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw CLI::ValidationError(what, "expected NAME=VALUE, got \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

} // namespace

int main(int argc, char** argv) {
    Tolvan::Cloud::ServiceConfig config;
    config.devIssuer = false; // standalone: only when asked for
    config.port = 8080;

    CLI::App app{"tolvan-cloud: identity, cloud save and leaderboard service of Tolvan Rider"};
    app.add_option("--db", config.database, "sqlite:PATH or postgresql://user@host:port/db")->capture_default_str();
    app.add_option("--host", config.host, "address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "port to listen on (0: any free port)")->capture_default_str();
    app.add_option("--threads", config.threads, "request threads (and store connections)")->capture_default_str();
    app.add_flag("--share-port", config.sharePort,
                 "listen even where another process already listens (the kernel then splits the clients); "
                 "without it a taken port is an error");
    double requestTimeout = double(config.requestTimeout.count()) / 1000, idleTimeout = double(config.idleTimeout.count()) / 1000;
    app.add_option("--request-timeout", requestTimeout, "seconds a client has to send a whole request")
        ->capture_default_str();
    app.add_option("--idle-timeout", idleTimeout, "seconds a connection may stay open with no request")
        ->capture_default_str();
    app.add_option("--connections-per-address", config.maxConnectionsPerAddress,
                   "open connections one client address may hold")
        ->capture_default_str();
    app.add_option("--max-connections", config.maxConnections,
                   "open connections in all (fewer when the file descriptor limit allows fewer); when full, the "
                   "oldest idle connection of the busiest address range makes room")
        ->capture_default_str();
    size_t outputMb = config.maxBufferedOutputBytes >> 20, connectionOutputKb = config.maxBufferedOutputBytesPerConnection >> 10;
    app.add_option("--output-buffer-mb", outputMb,
                   "MiB of answers that may wait for slow clients in all; beyond, the clients that have taken "
                   "nothing for longest are disconnected")
        ->capture_default_str();
    app.add_option("--output-buffer-per-connection-kb", connectionOutputKb,
                   "KiB of its answer a connection keeps whatever the total (also the size of its kernel send "
                   "buffer)")
        ->capture_default_str();
    app.add_option("--tls-cert", config.tlsCertFile, "PEM certificate chain to serve HTTPS with (needs --tls-key)");
    app.add_option("--tls-key", config.tlsKeyFile, "PEM private key of --tls-cert");
    app.add_option("--trusted-proxy", config.trustedProxies,
                   "CIDR range or address of a proxy whose Forwarded / X-Forwarded-For header names the client "
                   "(repeatable); other peers' forwarding headers are ignored");
    app.add_option("--requests-per-second", config.requestsPerSecondPerAddress,
                   "requests per second one client address may make on average (0: no limit)")
        ->capture_default_str();
    app.add_option("--request-burst", config.requestBurstPerAddress, "requests one client address may make at once")
        ->capture_default_str();
    app.add_option("--sign-ups-per-hour", config.signUpsPerHourPerAddress,
                   "new anonymous players per hour from one client address (0: no limit)")
        ->capture_default_str();
    app.add_option("--sign-up-burst", config.signUpBurstPerAddress, "new anonymous players one address may make at once")
        ->capture_default_str();
    app.add_option("--network-sign-ups-per-hour", config.signUpsPerHourPerNetwork,
                   "new anonymous players per hour from one IPv4 /24 or IPv6 /64 (0: no limit)")
        ->capture_default_str();
    app.add_option("--network-sign-up-burst", config.signUpBurstPerNetwork,
                   "new anonymous players one IPv4 /24 or IPv6 /64 may make at once")
        ->capture_default_str();
    app.add_option("--submits-per-minute", config.submitsPerMinutePerPlayer,
                   "score submits per minute one player may make on average, from any address (0: no limit)")
        ->capture_default_str();
    app.add_option("--submit-burst", config.submitBurstPerPlayer, "score submits one player may make at once")
        ->capture_default_str();
    app.add_option("--save-keys", config.maxSaveKeysPerPlayer, "cloud save keys one player may keep")->capture_default_str();
    app.add_option("--save-bytes", config.maxSaveBytesPerPlayer, "bytes of cloud save values one player may keep")
        ->capture_default_str();
    int64_t sweepMinutes = config.sweepInterval.count() / 60;
    app.add_option("--sweep-minutes", sweepMinutes,
                   "minutes between sweeps of expired tokens, ended sessions and abandoned anonymous players")
        ->capture_default_str();
    int64_t abandonedDays = config.anonymousPlayerLifetime.count() / 86400;
    app.add_option("--abandoned-after-days", abandonedDays,
                   "days after which an anonymous player with no save, no score and no session in use is deleted")
        ->capture_default_str();
    app.add_flag("--dev-issuer", config.devIssuer,
                 "serve POST /dev/id-token and trust its ID tokens (local development only)");
    app.add_option("--dev-issuer-key", config.devIssuerKeyFile,
                   "PEM key pair of the development issuer (created when missing; without it the key is kept next "
                   "to the SQLite file, or in a PostgreSQL store for every instance on it)");
    app.add_option("--web-client-id", config.webClientId, "OAuth web client id that ID tokens must be issued for")
        ->capture_default_str();
    std::vector<std::string> googleKeys, tiers;
    app.add_option("--google-key", googleKeys, "KID=PEMFILE: a public key (or certificate) Google signs ID tokens with");
    app.add_option("--tier", tiers,
                   "ID=MINSCORE, best tier first, the last at 0 (default champion=50000 diamond=20000 gold=8000 "
                   "silver=2500 bronze=0)");
    app.add_option("--max-score", config.maxScore, "highest score accepted")->capture_default_str();
    int64_t accessTtl = config.accessTokenLifetime.count();
    app.add_option("--access-token-ttl", accessTtl, "seconds an access token lasts")->capture_default_str();
    int64_t sessionDays = config.sessionIdleLifetime.count() / 86400;
    app.add_option("--session-idle-days", sessionDays, "days a device session may go unused before it ends")
        ->capture_default_str();
    std::string logLevel = "info";
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error")->capture_default_str();

    try {
        app.parse(argc, argv);
        for (const auto& k : googleKeys) {
            auto [kid, file] = SplitPair(k, "--google-key");
            std::ifstream in(file);
            if (!in) throw CLI::ValidationError("--google-key", "cannot read " + file);
            std::stringstream pem;
            pem << in.rdbuf();
            config.googleKeys.push_back({kid, pem.str()});
        }
        if (!tiers.empty()) {
            config.tiers.clear();
            for (const auto& t : tiers) {
                auto [id, min] = SplitPair(t, "--tier");
                size_t used = 0;
                double value = 0;
                try {
                    value = std::stod(min, &used);
                } catch (const std::exception&) {
                }
                if (used != min.size()) throw CLI::ValidationError("--tier", "not a number: " + min);
                config.tiers.push_back({id, value});
            }
        }
        config.maxBufferedOutputBytes = outputMb << 20;
        config.maxBufferedOutputBytesPerConnection = connectionOutputKb << 10;
        config.accessTokenLifetime = std::chrono::seconds(accessTtl);
        config.sessionIdleLifetime = std::chrono::seconds(sessionDays * 86400);
        config.requestTimeout = std::chrono::milliseconds(int64_t(requestTimeout * 1000));
        config.idleTimeout = std::chrono::milliseconds(int64_t(idleTimeout * 1000));
        config.sweepInterval = std::chrono::seconds(sweepMinutes * 60);
        config.anonymousPlayerLifetime = std::chrono::seconds(abandonedDays * 86400);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    spdlog::set_level(spdlog::level::from_str(logLevel));

    // Signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Every connection takes a file descriptor: the soft limit goes up to the hard one, and the
    // connection cap follows what is allowed.
    if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    Tolvan::Cloud::Service service;
    try {
        service.Start(config);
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
