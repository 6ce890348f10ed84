/*
 * Checks a whole configuration before the service is built on it: Service::Start calls
 * ValidateConfig ahead of opening the store. The checks run in a fixed order and the first broken
 * rule throws std::invalid_argument, so only one problem is reported at a time. Nothing is
 * corrected or filled in.
 */
#include "cloud/service_config.h"

#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

#include "cloud/http/http_server.h"

namespace Tolvan::Cloud {

// Lower-case ASCII only, 1 to 64 bytes: "gold-1" passes, "Gold" does not.
static bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

void ValidateConfig(const ServiceConfig& c) {
    if (c.database.empty()) throw std::invalid_argument("no database URL");
    // 0 passes; Service::Start answers the port that was really bound.
    if (c.port < 0 || c.port > 65535) throw std::invalid_argument("port must be from 0 to 65535");
    if (c.threads < 1 || c.threads > 1024) throw std::invalid_argument("threads must be from 1 to 1024");
    if (c.tiers.empty()) throw std::invalid_argument("at least one tier is needed");
    for (size_t i = 0; i < c.tiers.size(); ++i) {
        const auto& t = c.tiers[i];
        if (!IsIdentifier(t.id)) throw std::invalid_argument(fmt::format("bad tier id \"{}\"", t.id));
        // NaN needs the isfinite test, because NaN < 0 is false and would slip through.
        if (!std::isfinite(t.minScore) || t.minScore < 0)
            throw std::invalid_argument(fmt::format("tier {} needs a finite cut-off of at least 0", t.id));
        // Cut-offs of 1000, 500, 0 pass; 1000, 1000, 0 fail at the second tier, which could never
        // be told from the first.
        if (i > 0 && !(t.minScore < c.tiers[i - 1].minScore))
            throw std::invalid_argument("tier cut-offs must fall strictly from the best tier to the last");
        for (size_t j = 0; j < i; ++j)
            if (c.tiers[j].id == t.id) throw std::invalid_argument(fmt::format("tier {} given twice", t.id));
    }
    // Together with the falling order this leaves no gap: every score from 0 up reaches some
    // tier's cut-off.
    if (c.tiers.back().minScore != 0) throw std::invalid_argument("the last tier must start at 0");
    if (c.leaderboards.empty()) throw std::invalid_argument("at least one leaderboard is needed");
    for (const auto& id : c.leaderboards)
        if (!IsIdentifier(id)) throw std::invalid_argument(fmt::format("bad leaderboard id \"{}\"", id));
    if (!std::isfinite(c.maxScore) || c.maxScore <= 0) throw std::invalid_argument("maxScore must be above 0");
    if (c.accessTokenLifetime.count() <= 0 || c.sessionIdleLifetime.count() <= 0 || c.devIdTokenLifetime.count() <= 0)
        throw std::invalid_argument("token lifetimes must be positive");
    if (!c.clock) throw std::invalid_argument("no clock");
    if (c.requestTimeout.count() <= 0 || c.idleTimeout.count() <= 0)
        throw std::invalid_argument("request and idle time-outs must be positive");
    if (c.maxConnectionsPerAddress < 1) throw std::invalid_argument("an address needs at least one connection");
    if (c.maxConnections < 1) throw std::invalid_argument("the service needs at least one connection");
    if (c.maxBufferedOutputBytes < c.maxBufferedOutputBytesPerConnection)
        throw std::invalid_argument("the buffered output of all connections must hold at least one connection's");
    // Both empty is allowed and means plain HTTP, as Service::BaseUrl reports it.
    if (c.tlsCertFile.empty() != c.tlsKeyFile.empty())
        throw std::invalid_argument("TLS needs both a certificate and its key");
    for (const auto& proxy : c.trustedProxies)
        if (!IsCidr(proxy))
            throw std::invalid_argument(fmt::format("trusted proxy \"{}\" is not an address or CIDR range", proxy));
    // Written as a negated >= so that NaN is refused along with negative rates; 0 passes.
    if (!(c.requestsPerSecondPerAddress >= 0) || !(c.signUpsPerHourPerAddress >= 0) ||
        !(c.signUpsPerHourPerNetwork >= 0) || !(c.submitsPerMinutePerPlayer >= 0))
        throw std::invalid_argument("rate limits may not be negative");
    // With a smaller byte quota, a value that passes SaveService::Save's size check could still be
    // refused for a player who has nothing stored.
    if (c.maxSaveKeysPerPlayer < 1 || c.maxSaveBytesPerPlayer < c.maxSaveItemBytes)
        throw std::invalid_argument("the save quota must hold at least one item of the largest size");
    // The sweeper thread waits this interval between sweeps; at zero or less the wait would end at
    // once and it would sweep without pause.
    if (c.sweepInterval.count() <= 0 || c.anonymousPlayerLifetime.count() <= 0)
        throw std::invalid_argument("the sweep interval and the anonymous player lifetime must be positive");
    if (c.archiveBatchEntries < 1) throw std::invalid_argument("the archive batch needs at least one entry");
    if (c.webClientId.empty()) throw std::invalid_argument("no web client id");
    // Anyone who can reach the development issuer can mint a token for any account.
    if (c.devIssuer && !IsLoopbackHost(c.host))
        throw std::invalid_argument("the development issuer serves only on a loopback address (--host 127.0.0.1)");
}

} // namespace Tolvan::Cloud
