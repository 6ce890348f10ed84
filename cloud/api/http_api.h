#pragma once
// The HTTP/JSON face of the service: routes, request checking, rate limits, error answers and the
// request log.
#include <memory>

#include <string>

namespace httplib {
struct Response;
}

namespace Tolvan::Cloud {

class HttpServer;

// The service's error answer: {"error": {"code", "message"}} with the status.
void WriteErrorAnswer(httplib::Response& res, int status, const char* code, const std::string& message);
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
    // Registers every route, the per-address limits and the request log; the server must not outlive this.
    void Install(HttpServer& server);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace Tolvan::Cloud
