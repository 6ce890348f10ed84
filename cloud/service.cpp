#include "cloud/service.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cloud/api/http_api.h"
#include "cloud/web/web_files.h"
#include "cloud/crypto/id_token.h"
#include "cloud/http/http_server.h"
#include "cloud/identity/identity_service.h"
#include "cloud/leaderboard/leaderboard_service.h"
#include "cloud/save/save_service.h"
#include "cloud/store/store.h"

namespace Tolvan::Cloud {

struct Service::State {
    ServiceConfig config;
    std::unique_ptr<Store> store;
    std::unique_ptr<IdTokenVerifier> verifier;
    std::unique_ptr<DevIssuer> devIssuer;
    std::unique_ptr<IdentityService> identity;
    std::unique_ptr<SaveService> save;
    std::unique_ptr<LeaderboardService> leaderboard;
    std::unique_ptr<HttpApi> api;
    std::unique_ptr<WebFiles> webFiles;
    HttpServer server{WriteErrorAnswer};
    int port = 0;

    // The periodic sweep of what can never be used again.
    std::thread sweeper;
    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    // Guarded by sweepMutex. It is never set back, as each Start makes a new State.
    bool stopping = false;

    // The first sweep comes one full interval after the start. wait_for answers false on a
    // time-out, which leads to a sweep, and true once stopping is set, which ends the loop.
    void SweepLoop() {
        std::unique_lock lock(sweepMutex);
        while (!sweepWake.wait_for(lock, config.sweepInterval, [&] { return stopping; })) {
            // Not held during the sweep, so Stop can set the flag meanwhile. Its wake-up is then
            // missed, but the next wait_for tests the flag before sleeping.
            lock.unlock();
            try {
                identity->Sweep();
            } catch (const std::exception& e) {
                // An exception leaving the thread would end the process; the next interval tries
                // again.
                spdlog::warn("Sweep failed: {}", e.what());
            }
            lock.lock();
        }
    }
};

Service::Service() = default;

Service::~Service() {
    Stop();
}

// The development issuer's key pair kept in the store, made by the first instance that needs it, so
// that every instance on a shared store signs and verifies with the same key.
static RsaKey SharedDevIssuerKey(Store& store) {
    std::string pem;
    store.Run(Store::Mode::Exclusive, [&](SqlTransaction& tx) {
        auto rows = tx.Query("SELECT private_pem FROM dev_issuer_keys WHERE id = 'dev'");
        if (!rows.empty()) {
            pem = rows[0].Text(0);
            return;
        }
        pem = RsaKey::Generate(2048).PrivatePem();
        tx.Execute("INSERT INTO dev_issuer_keys (id, private_pem) VALUES ('dev', $1)", {pem});
    });
    RsaKey key = RsaKey::FromPem(pem);
    if (!key.HasPrivate()) throw CryptoError("the development issuer key in the store holds no private key");
    return key;
}

// The development issuer with its key: from its file, from a PostgreSQL store (shared by every
// instance on it), or in memory. A key that is there is read at once (a file that cannot be read
// stops the start); a new one is made at once too, or, when the configuration says so, while the
// service already answers.
static std::unique_ptr<DevIssuer> MakeDevIssuer(const ServiceConfig& config, IdTokenVerifier& verifier, Store& store) {
    std::string path = config.devIssuerKeyFile;
    const std::string sqlitePath = SqlitePathOf(config.database);
    if (path.empty() && !sqlitePath.empty() && sqlitePath != ":memory:") path = sqlitePath + ".dev-issuer.pem";
    auto trust = [&verifier](const std::string& kid, const RsaKey& key) {
        verifier.AddKey(kid, key, {DevIssuer::kIssuer});
    };
    auto now = [&](RsaKey key) {
        auto issuer = std::make_unique<DevIssuer>(std::move(key), config.clock);
        trust(issuer->Kid(), issuer->Key());
        return issuer;
    };
    if (path.empty() && sqlitePath.empty()) return now(SharedDevIssuerKey(store));
    auto makeKey = [path] { return path.empty() ? RsaKey::Generate(2048) : DevIssuer::LoadOrCreateKey(path); };
    if (path.empty())
        spdlog::warn("Development issuer: no key file given; using a key kept in memory until the service stops");
    std::error_code ec;
    if (!config.devIssuerKeyInBackground || (!path.empty() && std::filesystem::exists(path, ec))) return now(makeKey());
    // A key that cannot be made is told by each mint that needs it.
    return std::make_unique<DevIssuer>(makeKey, config.clock, trust);
}

int Service::Start(const ServiceConfig& config) {
    if (_running) throw std::logic_error("the service is already running");
    ValidateConfig(config);
    auto r = std::make_unique<State>();
    r->config = config;
    const ServiceConfig& c = r->config;

    r->store = OpenStore(c.database, c.threads);
    r->verifier = std::make_unique<IdTokenVerifier>(c.webClientId, c.clock);
    for (const auto& key : c.googleKeys) {
        try {
            r->verifier->AddKey(key.kid, RsaKey::FromPem(key.pem), c.googleIssuers);
        } catch (const CryptoError& e) {
            throw std::runtime_error(fmt::format("Google key {}: {}", key.kid, e.what()));
        }
    }
    if (c.devIssuer) {
        r->devIssuer = MakeDevIssuer(c, *r->verifier, *r->store);
    }
    r->identity = std::make_unique<IdentityService>(*r->store, c, *r->verifier);
    r->save = std::make_unique<SaveService>(*r->store, c);
    r->leaderboard = std::make_unique<LeaderboardService>(*r->store, c);

    r->api = std::make_unique<HttpApi>(
        ApiServices{c, *r->store, *r->identity, *r->save, *r->leaderboard, r->devIssuer.get()});
    r->api->Install(r->server);
    if (!c.webRoot.empty()) {
        // After the API: its paths stay its own, every other GET is a file.
        r->webFiles = std::make_unique<WebFiles>(c.webRoot);
        r->webFiles->Install(r->server);
    }
    HttpServerOptions http;
    http.host = c.host;
    http.port = c.port;
    http.sharePort = c.sharePort;
    http.threads = c.threads;
    http.maxBodyBytes = c.maxBodyBytes;
    http.requestTimeout = c.requestTimeout;
    http.idleTimeout = c.idleTimeout;
    http.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
    http.maxConnections = c.maxConnections;
    http.maxOutputBytes = c.maxBufferedOutputBytes;
    http.maxOutputBytesPerConnection = c.maxBufferedOutputBytesPerConnection;
    http.tlsCertFile = c.tlsCertFile;
    http.tlsKeyFile = c.tlsKeyFile;
    http.trustedProxies = c.trustedProxies;
    r->port = r->server.Start(http);
    // Listening first: a week that ended while the service was down moves to the archive behind it.
    r->leaderboard->StartArchiving();
    State* raw = r.get();
    r->sweeper = std::thread([raw] { raw->SweepLoop(); });
    spdlog::info("tolvan-cloud listening on {}:{} (store {}, development issuer {})", c.host, r->port, r->store->Kind(),
                 c.devIssuer ? "on" : "off");
    _running = std::move(r);
    return _running->port;
}

void Service::Stop() {
    if (!_running) return;
    {
        std::lock_guard lock(_running->sweepMutex);
        _running->stopping = true;
    }
    _running->sweepWake.notify_all();
    if (_running->sweeper.joinable()) _running->sweeper.join();
    _running->server.Stop();
    _running->leaderboard->StopArchiving();
    _running.reset();
}

SweepResult Service::Sweep() {
    if (!_running) throw std::logic_error("the service is not running");
    return _running->identity->Sweep();
}

bool Service::Running() const {
    return _running != nullptr;
}

// The port really bound, which differs from the configured one when that is 0; answers 0 while not
// running.
int Service::Port() const {
    return _running ? _running->port : 0;
}

std::string Service::BaseUrl() const {
    if (!_running) return {};
    return fmt::format("{}://{}:{}", _running->config.tlsCertFile.empty() ? "http" : "https", _running->config.host,
                       _running->port);
}

} // namespace Tolvan::Cloud
