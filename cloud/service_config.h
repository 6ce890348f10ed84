#pragma once
// Everything the service can be told: where its store is, where it listens, whom it trusts, how the
// leaderboard is cut into tiers, and what "now" is.
#include <chrono>
#include <string>
#include <vector>

#include "cloud/clock.h"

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

    // The development issuer mints ID tokens for local accounts (POST /dev/id-token).
    bool devIssuer = true;
    std::string devIssuerKeyFile; // empty: next to the SQLite file, or a key kept in memory for PostgreSQL

    std::string webClientId = kDevWebClientId; // the audience every ID token must carry
    std::vector<TrustedIdTokenKey> googleKeys;
    std::vector<std::string> googleIssuers = {"https://accounts.google.com", "accounts.google.com"};

    std::vector<std::string> leaderboards = {"high_score"};
    // Best tier first; the last one must start at 0.
    std::vector<TierCutoff> tiers = {
        {"champion", 50000}, {"diamond", 20000}, {"gold", 8000}, {"silver", 2500}, {"bronze", 0}};
    double maxScore = 1e9; // a higher score is refused as implausible

    std::chrono::seconds accessTokenLifetime{3600};
    std::chrono::seconds sessionIdleLifetime{std::chrono::hours(24 * 365)}; // unused this long, a session ends
    std::chrono::seconds devIdTokenLifetime{3600};

    size_t maxBodyBytes = 512 * 1024;
    size_t maxSaveItemBytes = 256 * 1024;
    size_t maxKeysPerRequest = 20;

    Clock clock = SystemClock();
};

// Throws std::invalid_argument naming the first inconsistency.
void ValidateConfig(const ServiceConfig& config);

} // namespace Tolvan::Cloud
