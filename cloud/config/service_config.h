#pragma once
// Everything the service can be told: where its store is, where it listens, whom it trusts, how the
// leaderboard is cut into tiers, and what "now" is.
#include <chrono>
#include <string>
#include <vector>

#include "cloud/config/clock.h"

namespace CLI {
class App;
}

namespace Tolvan::Cloud {

// A tier holds the entries whose score is at least `minScore` and below the next higher tier's.
struct TierCutoff {
    std::string id;
    double minScore = 0;
};

// A public key trusted for Google ID tokens, looked up by the token header's "kid".
struct TrustedIdTokenKey {
    std::string kid;
    std::string pem; // PEM public key or certificate
};

// The default OAuth web client id for local play with the development issuer.
inline constexpr const char* kDevWebClientId = "tolvan-rider-dev.apps.googleusercontent.com";

struct ServiceConfig {
    std::string database = "sqlite:tolvan-cloud.db"; // "sqlite:PATH" or "postgresql://..."
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port; Service::Start answers the one bound
    int threads = 16; // request threads; also the store's connection pool size
    bool sharePort = false; // listen even where another process listens (the kernel then splits the clients)

    // Clients on the open internet: a request must arrive whole within requestTimeout, a connection
    // with nothing to do closes after idleTimeout, and one address holds at most so many connections.
    std::chrono::milliseconds requestTimeout{10'000};
    std::chrono::milliseconds idleTimeout{30'000};
    size_t maxConnectionsPerAddress = 64;
    // Open connections in all; the descriptor limit of the process may make it fewer. At the cap a
    // newcomer takes the place of the oldest idle connection of the busiest address range.
    size_t maxConnections = 10'000;
    // Answers waiting for clients to take them, in all; beyond it the connections whose clients have
    // taken nothing for longest are closed. Each connection keeps up to the second figure whatever
    // the total, and its kernel send buffer is held to it as well.
    size_t maxBufferedOutputBytes = 64 * 1024 * 1024;
    size_t maxBufferedOutputBytesPerConnection = 128 * 1024;
    // TLS: a PEM certificate chain and its private key (both or neither).
    std::string tlsCertFile, tlsKeyFile;
    // Peers (CIDR, or one address) whose Forwarded or X-Forwarded-For header names the client address.
    std::vector<std::string> trustedProxies;
    // Per client address (0: no limit): requests, and players created by anonymous sign-in.
    double requestsPerSecondPerAddress = 50;
    double requestBurstPerAddress = 200;
    double signUpsPerHourPerAddress = 60;
    double signUpBurstPerAddress = 20;
    // The same for a whole network (an IPv4 /24, an IPv6 /64), which one owner may fill with addresses.
    double signUpsPerHourPerNetwork = 600;
    double signUpBurstPerNetwork = 100;
    // Score submits per player (0: no limit), from whichever addresses they come: a run ends at most
    // every few seconds.
    double submitsPerMinutePerPlayer = 30;
    double submitBurstPerPlayer = 10;

    // The development issuer mints ID tokens for local accounts (POST /dev/id-token).
    bool devIssuer = true;
    // Empty: next to the SQLite file; for PostgreSQL, kept in the store so that every instance on it
    // shares the key; in memory for an in-memory SQLite store.
    std::string devIssuerKeyFile;
    // A key pair that has to be made is made while the service already answers (minting waits for
    // it), so that a first start is not held up by it; a key file that is there is read at once.
    bool devIssuerKeyInBackground = false;

    std::string webClientId = kDevWebClientId; // the audience every ID token must carry
    // A folder of files served beside the API (the game's browser build); empty: none.
    std::string webRoot;
    std::vector<TrustedIdTokenKey> googleKeys;
    std::vector<std::string> googleIssuers = {"https://accounts.google.com", "accounts.google.com"};

    std::vector<std::string> leaderboards = {"high_score"};
    // Best tier first; the last one must start at 0.
    std::vector<TierCutoff> tiers = {
        {"champion", 50000}, {"diamond", 20000}, {"gold", 8000}, {"silver", 2500}, {"bronze", 0}};
    double maxScore = 1e9; // a higher score is refused as implausible
    // Which week a score belongs to is told by the store's clock (the PostgreSQL server's; for
    // SQLite the machine's), so that instances whose own clocks differ still agree on the week. Off:
    // by `clock` (tests that move time by hand).
    bool weekFromStoreClock = true;
    // A tier page finds its start by counting whole score buckets; inside the bucket that holds the
    // start, at most this many entries are stepped over (a start deeper inside one bucket, among
    // entries of nearly equal score, is refused).
    int64_t maxStepsInsideScoreBucket = 100'000;
    // A finished week moves to the archive in the background, this many entries per transaction.
    size_t archiveBatchEntries = 500;

    std::chrono::seconds accessTokenLifetime{3600};
    std::chrono::seconds sessionIdleLifetime{std::chrono::hours(24 * 365)}; // unused this long, a session ends
    std::chrono::seconds devIdTokenLifetime{3600};

    size_t maxBodyBytes = 512 * 1024;
    size_t maxSaveItemBytes = 256 * 1024;
    size_t maxKeysPerRequest = 20;
    // What one player may keep in the cloud save.
    size_t maxSaveKeysPerPlayer = 8;
    size_t maxSaveBytesPerPlayer = 1024 * 1024;

    // The sweep deletes, this often: expired access tokens, sessions ended or unused past
    // sessionIdleLifetime, and anonymous players with no save and no score whose sessions all went
    // unused for anonymousPlayerLifetime (nobody can reach them again).
    std::chrono::seconds sweepInterval{3600};
    std::chrono::seconds anonymousPlayerLifetime{std::chrono::hours(24 * 30)};

    Clock clock = SystemClock();
};

// The standalone service's command line: the config, and what the command line spells in other
// units (seconds, MiB, NAME=VALUE lists) until FinishOptions writes it into the config.
struct ServiceOptions {
    ServiceOptions();

    ServiceConfig config;
    std::string logLevel = "info";
    double requestTimeoutSeconds = 0, idleTimeoutSeconds = 0;
    size_t outputMb = 0, connectionOutputKb = 0;
    int64_t sweepMinutes = 0, abandonedDays = 0, accessTokenSeconds = 0, sessionIdleDays = 0;
    std::vector<std::string> googleKeys, tiers; // KID=PEMFILE, ID=MINSCORE
};

// Adds every option of the service to `app`, each showing the value `options.config` holds now as its
// default.
void AddOptions(CLI::App& app, ServiceOptions& options);
// After parsing: reads the key files and the tiers, and writes the values given in other units into
// the config. Throws CLI::ValidationError naming the option.
void FinishOptions(ServiceOptions& options);

// 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackHost(const std::string& host);
// Throws std::invalid_argument naming the first inconsistency.
void ValidateConfig(const ServiceConfig& config);

} // namespace Tolvan::Cloud
