/*
 * Turns a command line into a checked ServiceConfig in steps that must run in order: AddOptions
 * binds options to fields, the caller parses, FinishOptions converts what was typed in other units
 * or as NAME=VALUE text, and ValidateConfig refuses inconsistent results. Many options write
 * straight into the config; the others land in ServiceOptions first. AddOptions fills the fields
 * with converted units from the config, so that the help shows the real defaults. Malformed
 * NAME=VALUE text ends in CLI::ValidationError, a value out of range in std::invalid_argument.
 */
#include "cloud/config/service_config.h"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "cloud/http/http_server.h"

namespace Tolvan::Cloud {

// Accepts 1 to 64 characters of a-z, 0-9, _ and -: "high_score" passes, "Gold" fails at its
// capital. ValidateConfig holds tier and leaderboard ids to this.
static bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// These defaults replace ServiceConfig's own and have to be in place before AddOptions, which
// shows the values it finds as the option defaults.
ServiceOptions::ServiceOptions() {
    // Standalone, the development issuer serves only when asked for.
    config.devIssuer = false;
    config.port = 8080;
}

// Where it listens, and how it treats connections.
static void AddListenOptions(CLI::App& app, ServiceOptions& o) {
    ServiceConfig& config = o.config;
    app.add_option("--db", config.database, "sqlite:PATH or postgresql://user@host:port/db")->capture_default_str();
    app.add_option("--host", config.host, "address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "port to listen on (0: any free port)")->capture_default_str();
    app.add_option("--threads", config.threads, "request threads (and store connections)")->capture_default_str();
    app.add_flag("--share-port", config.sharePort,
                 "listen even where another process already listens (the kernel then splits the clients); "
                 "without it a taken port is an error");
    // capture_default_str takes the value at the moment of the call, so each converted field is
    // filled before its option is added. Dividing as double keeps fractions: 10000 ms shows as 10,
    // and 2500 ms would show as 2.5.
    o.requestTimeoutSeconds = double(config.requestTimeout.count()) / 1000;
    o.idleTimeoutSeconds = double(config.idleTimeout.count()) / 1000;
    app.add_option("--request-timeout", o.requestTimeoutSeconds, "seconds a client has to send a whole request")
        ->capture_default_str();
    app.add_option("--idle-timeout", o.idleTimeoutSeconds, "seconds a connection may stay open with no request")
        ->capture_default_str();
    app.add_option("--connections-per-address", config.maxConnectionsPerAddress,
                   "open connections one client address may hold")
        ->capture_default_str();
    app.add_option("--max-connections", config.maxConnections,
                   "open connections in all (fewer when the file descriptor limit allows fewer); when full, the "
                   "oldest idle connection of the busiest address range makes room")
        ->capture_default_str();
    // Shifting right by 20 and by 10 turns bytes into MiB and KiB, 67108864 into 64 and 131072
    // into 128; FinishOptions shifts back the same way.
    o.outputMb = config.maxBufferedOutputBytes >> 20;
    o.connectionOutputKb = config.maxBufferedOutputBytesPerConnection >> 10;
    app.add_option("--output-buffer-mb", o.outputMb,
                   "MiB of answers that may wait for slow clients in all; beyond, the clients that have taken "
                   "nothing for longest are disconnected")
        ->capture_default_str();
    app.add_option("--output-buffer-per-connection-kb", o.connectionOutputKb,
                   "KiB of its answer a connection keeps whatever the total (also the size of its kernel send "
                   "buffer)")
        ->capture_default_str();
    app.add_option("--tls-cert", config.tlsCertFile, "PEM certificate chain to serve HTTPS with (needs --tls-key)");
    app.add_option("--tls-key", config.tlsKeyFile, "PEM private key of --tls-cert");
    app.add_option("--trusted-proxy", config.trustedProxies,
                   "CIDR range or address of a proxy whose Forwarded / X-Forwarded-For header names the client "
                   "(repeatable); other peers' forwarding headers are ignored");
}

// What one address, network or player may do, and keep.
static void AddLimitOptions(CLI::App& app, ServiceConfig& config) {
    // These limits need no unit conversion, so they go straight into the config and FinishOptions
    // leaves them alone.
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
}

// Players, tokens, whom ID tokens are trusted from, the leaderboard's tiers, and the log.
static void AddAccountOptions(CLI::App& app, ServiceOptions& o) {
    ServiceConfig& config = o.config;
    o.sweepMinutes = config.sweepInterval.count() / 60;
    app.add_option("--sweep-minutes", o.sweepMinutes,
                   "minutes between sweeps of expired tokens, ended sessions and abandoned anonymous players")
        ->capture_default_str();
    o.abandonedDays = config.anonymousPlayerLifetime.count() / 86400;
    app.add_option("--abandoned-after-days", o.abandonedDays,
                   "days after which an anonymous player with no save, no score and no session in use is deleted")
        ->capture_default_str();
    app.add_flag("--dev-issuer", config.devIssuer,
                 "serve POST /dev/id-token and trust its ID tokens (local development only)");
    app.add_option("--dev-issuer-key", config.devIssuerKeyFile,
                   "PEM key pair of the development issuer (created when missing; without it the key is kept next "
                   "to the SQLite file, or in a PostgreSQL store for every instance on it)");
    app.add_option("--web-client-id", config.webClientId, "OAuth web client id that ID tokens must be issued for")
        ->capture_default_str();
    app.add_option("--web-root", config.webRoot,
                   "serve the files of this folder (the game's browser build) beside the API");
    app.add_option("--google-key", o.googleKeys, "KID=PEMFILE: a public key (or certificate) Google signs ID tokens with");
    // No captured default: an empty list tells FinishOptions to keep the tiers already in the
    // config, so the help text spells them out by hand and must change along with
    // ServiceConfig::tiers.
    app.add_option("--tier", o.tiers,
                   "ID=MINSCORE, best tier first, the last at 0 (default champion=50000 diamond=20000 gold=8000 "
                   "silver=2500 bronze=0)");
    app.add_option("--max-score", config.maxScore, "highest score accepted")->capture_default_str();
    o.accessTokenSeconds = config.accessTokenLifetime.count();
    app.add_option("--access-token-ttl", o.accessTokenSeconds, "seconds an access token lasts")->capture_default_str();
    o.sessionIdleDays = config.sessionIdleLifetime.count() / 86400;
    app.add_option("--session-idle-days", o.sessionIdleDays, "days a device session may go unused before it ends")
        ->capture_default_str();
    app.add_option("--log-level", o.logLevel, "trace, debug, info, warn, error")->capture_default_str();
}

// The options hold references into `options`, so it must stay alive and in place until parsing
// ends. The helpers also overwrite the converted fields from the config, so changes to defaults
// belong in `options.config` before this call.
void AddOptions(CLI::App& app, ServiceOptions& options) {
    AddListenOptions(app, options);
    AddLimitOptions(app, options.config);
    AddAccountOptions(app, options);
}

// Cuts at the first '=', so the value may hold more of them: "k1=a=b.pem" gives "k1" and
// "a=b.pem". An empty name or value is refused, which lets callers count on both halves holding
// text; `what` is the option the error names.
static std::pair<std::string, std::string> SplitPair(const std::string& text, const char* what) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw CLI::ValidationError(what, "expected NAME=VALUE, got \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Keeps each file's whole text beside its kid, in command-line order. Whether that text is a
// usable key is not checked here.
static std::vector<TrustedIdTokenKey> ReadGoogleKeys(const std::vector<std::string>& keys) {
    std::vector<TrustedIdTokenKey> read;
    for (const auto& k : keys) {
        auto [kid, file] = SplitPair(k, "--google-key");
        std::ifstream in(file);
        if (!in) throw CLI::ValidationError("--google-key", "cannot read " + file);
        std::stringstream pem;
        pem << in.rdbuf();
        read.push_back({kid, pem.str()});
    }
    return read;
}

// Keeps the order given, because position carries meaning: best tier first. Order, ids and ranges
// are left to ValidateConfig.
static std::vector<TierCutoff> ParseTiers(const std::vector<std::string>& tiers) {
    std::vector<TierCutoff> parsed;
    for (const auto& t : tiers) {
        auto [id, min] = SplitPair(t, "--tier");
        // Stays 0 when stod throws, and SplitPair never returns an empty value, so a failed parse
        // always differs from min.size() below.
        size_t used = 0;
        double value = 0;
        try {
            value = std::stod(min, &used);
        } catch (const std::exception&) {
        }
        // stod stops at the first character it can't use, so "80x" yields 80 with used 2 against
        // size 3 and is refused. "nan" and "inf" do parse; ValidateConfig turns them away.
        if (used != min.size()) throw CLI::ValidationError("--tier", "not a number: " + min);
        parsed.push_back({id, value});
    }
    return parsed;
}

// Runs once, after parsing: keys are appended, so a second run would add them twice. The converted
// fields are written back whether or not their options were given, so a config value changed after
// AddOptions is lost for those.
void FinishOptions(ServiceOptions& o) {
    ServiceConfig& config = o.config;
    for (auto& key : ReadGoogleKeys(o.googleKeys)) config.googleKeys.push_back(std::move(key));
    // Given tiers replace the whole default list instead of merging with it, so a lone --tier
    // gold=8000 leaves no tier at 0 and fails in ValidateConfig.
    if (!o.tiers.empty()) config.tiers = ParseTiers(o.tiers);
    config.maxBufferedOutputBytes = o.outputMb << 20;
    config.maxBufferedOutputBytesPerConnection = o.connectionOutputKb << 10;
    config.accessTokenLifetime = std::chrono::seconds(o.accessTokenSeconds);
    config.sessionIdleLifetime = std::chrono::seconds(o.sessionIdleDays * 86400);
    // Fractions survive down to a millisecond: 2.5 becomes 2500. Anything shorter is cut to 0,
    // which ValidateConfig refuses.
    config.requestTimeout = std::chrono::milliseconds(int64_t(o.requestTimeoutSeconds * 1000));
    config.idleTimeout = std::chrono::milliseconds(int64_t(o.idleTimeoutSeconds * 1000));
    config.sweepInterval = std::chrono::seconds(o.sweepMinutes * 60);
    config.anonymousPlayerLifetime = std::chrono::seconds(o.abandonedDays * 86400);
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Checks run top to bottom and stop at the first failure; the test for an empty tier list must
// stay ahead of the tiers.back() call further down.
void ValidateConfig(const ServiceConfig& c) {
    if (c.database.empty()) throw std::invalid_argument("no database URL");
    if (c.port < 0 || c.port > 65535) throw std::invalid_argument("port must be from 0 to 65535");
    if (c.threads < 1 || c.threads > 1024) throw std::invalid_argument("threads must be from 1 to 1024");
    if (c.tiers.empty()) throw std::invalid_argument("at least one tier is needed");
    for (size_t i = 0; i < c.tiers.size(); ++i) {
        const auto& t = c.tiers[i];
        if (!IsIdentifier(t.id)) throw std::invalid_argument(fmt::format("bad tier id \"{}\"", t.id));
        // NaN compares false with everything, so `< 0` alone would let it through; isfinite
        // catches it and infinity.
        if (!std::isfinite(t.minScore) || t.minScore < 0)
            throw std::invalid_argument(fmt::format("tier {} needs a finite cut-off of at least 0", t.id));
        // Each tier ends where the next better one starts, so two equal cut-offs, say 20000 and
        // 20000, would leave the lower tier with no possible score.
        if (i > 0 && !(t.minScore < c.tiers[i - 1].minScore))
            throw std::invalid_argument("tier cut-offs must fall strictly from the best tier to the last");
        for (size_t j = 0; j < i; ++j)
            if (c.tiers[j].id == t.id) throw std::invalid_argument(fmt::format("tier {} given twice", t.id));
    }
    // Together with the falling order this gives every score from 0 up exactly one tier: with the
    // defaults, 2499 is bronze and 2500 silver.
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
    // The two emptiness tests differ exactly when one file is given without the other.
    if (c.tlsCertFile.empty() != c.tlsKeyFile.empty())
        throw std::invalid_argument("TLS needs both a certificate and its key");
    for (const auto& proxy : c.trustedProxies)
        if (!IsCidr(proxy))
            throw std::invalid_argument(fmt::format("trusted proxy \"{}\" is not an address or CIDR range", proxy));
    // Written as !(x >= 0) so that NaN is refused along with negatives; 0 passes and means no
    // limit.
    if (!(c.requestsPerSecondPerAddress >= 0) || !(c.signUpsPerHourPerAddress >= 0) ||
        !(c.signUpsPerHourPerNetwork >= 0) || !(c.submitsPerMinutePerPlayer >= 0))
        throw std::invalid_argument("rate limits may not be negative");
    // A smaller quota would make an item of the allowed size impossible to store. By default
    // 1048576 bytes hold four items of 262144.
    if (c.maxSaveKeysPerPlayer < 1 || c.maxSaveBytesPerPlayer < c.maxSaveItemBytes)
        throw std::invalid_argument("the save quota must hold at least one item of the largest size");
    if (c.sweepInterval.count() <= 0 || c.anonymousPlayerLifetime.count() <= 0)
        throw std::invalid_argument("the sweep interval and the anonymous player lifetime must be positive");
    if (c.archiveBatchEntries < 1) throw std::invalid_argument("the archive batch needs at least one entry");
    // IdTokenVerifier refuses every token when its audience is empty, so with no client id there
    // would be nothing to match.
    if (c.webClientId.empty()) throw std::invalid_argument("no web client id");
    // Anyone who can reach the development issuer can mint a token for any account.
    if (c.devIssuer && !IsLoopbackHost(c.host))
        throw std::invalid_argument("the development issuer serves only on a loopback address (--host 127.0.0.1)");
}

} // namespace Tolvan::Cloud
