#pragma once
// The HTTP/JSON face of the service: routes, request checking, error answers and the request log.
#include <memory>

namespace httplib {
class Server;
}

namespace Tolvan::Cloud {

class IdentityService;
class SaveService;
class LeaderboardService;
class DevIssuer;
class Store;
struct ServiceConfig;

struct ApiServices {
    const ServiceConfig& config;
    Store& store;
    IdentityService& identity;
    SaveService& save;
    LeaderboardService& leaderboard;
    const DevIssuer* devIssuer; // null when the development issuer is off
};

class HttpApi {
public:
    explicit HttpApi(ApiServices services);
    ~HttpApi();
    // Registers every route, the error answers and the request log; the server must not outlive this.
    void Install(httplib::Server& server);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace Tolvan::Cloud
