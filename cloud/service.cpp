#include "cloud/service.h"

#include <fmt/format.h>
#include <httplib.h>
#include <spdlog/spdlog.h>
#include <atomic>
#include <thread>

#include "cloud/api/http_api.h"
#include "cloud/crypto/id_token.h"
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
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = 0;
};

Service::Service() = default;

Service::~Service() {
    Stop();
}

static RsaKey DevIssuerKey(const ServiceConfig& config) {
    std::string path = config.devIssuerKeyFile;
    const std::string sqlitePath = SqlitePathOf(config.database);
    if (path.empty() && !sqlitePath.empty() && sqlitePath != ":memory:") path = sqlitePath + ".dev-issuer.pem";
    if (path.empty()) {
        spdlog::warn("Development issuer: no key file given; using a key kept in memory until the service stops");
        return RsaKey::Generate(2048);
    }
    return DevIssuer::LoadOrCreateKey(path);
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
        r->devIssuer = std::make_unique<DevIssuer>(DevIssuerKey(c), c.clock);
        r->verifier->AddKey(r->devIssuer->Kid(), r->devIssuer->Key(), {DevIssuer::kIssuer});
    }
    r->identity = std::make_unique<IdentityService>(*r->store, c, *r->verifier);
    r->save = std::make_unique<SaveService>(*r->store, c);
    r->leaderboard = std::make_unique<LeaderboardService>(*r->store, c);
    r->leaderboard->RollOver();

    r->api = std::make_unique<HttpApi>(
        ApiServices{c, *r->store, *r->identity, *r->save, *r->leaderboard, r->devIssuer.get()});
    r->api->Install(r->server);
    const int threads = c.threads;
    r->server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    r->server.set_payload_max_length(c.maxBodyBytes);
    r->server.set_tcp_nodelay(true);
    r->server.set_keep_alive_max_count(100);

    if (c.port == 0) {
        r->port = r->server.bind_to_any_port(c.host);
        if (r->port < 0) throw std::runtime_error(fmt::format("cannot listen on {} (any port)", c.host));
    } else {
        if (!r->server.bind_to_port(c.host, c.port))
            throw std::runtime_error(fmt::format("cannot listen on {}:{}", c.host, c.port));
        r->port = c.port;
    }
    State* raw = r.get();
    r->thread = std::thread([raw] {
        raw->server.listen_after_bind();
        raw->listenEnded = true;
    });
    // Stop() only reaches a server whose accept loop has begun.
    while (!r->server.is_running() && !r->listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r->listenEnded) {
        r->thread.join();
        throw std::runtime_error("the HTTP server stopped as soon as it started");
    }
    spdlog::info("tolvan-cloud listening on {}:{} (store {}, development issuer {})", c.host, r->port, r->store->Kind(),
                 c.devIssuer ? "on" : "off");
    _running = std::move(r);
    return _running->port;
}

void Service::Stop() {
    if (!_running) return;
    _running->server.stop();
    if (_running->thread.joinable()) _running->thread.join();
    _running.reset();
}

bool Service::Running() const {
    return _running != nullptr;
}

int Service::Port() const {
    return _running ? _running->port : 0;
}

std::string Service::BaseUrl() const {
    if (!_running) return {};
    return fmt::format("http://{}:{}", _running->config.host, _running->port);
}

} // namespace Tolvan::Cloud
