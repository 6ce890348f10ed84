/*
 * Turns tables of plain handler functions into a running HTTP API. Each handler returns JSON or
 * throws, and one wrapper makes the answer out of either, so handlers need no error writing of
 * their own. An installed request is first charged to its address, then goes to its route, and is
 * logged with its outcome. The wrappers and the hooks point back into the object that installed
 * them, where the limiters and the shared context live.
 */
#include "cloud/api/http_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <httplib.h>
#include <spdlog/spdlog.h>

#include "cloud/api/json_input.h"
#include "cloud/api/rate_limiter.h"
#include "cloud/api/routes.h"
#include "cloud/config/service_config.h"
#include "cloud/http/http_server.h"
#include "cloud/identity/identity_service.h"
#include "cloud/store/store.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

// Text that came from the request (a path segment, a parameter name) may hold bytes that are not
// UTF-8; they go out as U+FFFD instead of failing the answer.
std::string DumpJson(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Answers that carry tokens are kept by no cache on the way.
bool CarriesTokens(const std::string& path) {
    // rfind with position 0 can match only at the start, so this is a prefix test; the development
    // path must match whole.
    return path.rfind(Paths::kAuth, 0) == 0 || path == Paths::kDevIdToken;
}

// Every route answers JSON; failures become {"error": {"code", "message"}} with their status.
HttpServer::Handler Answering(const ApiContext& api, RouteHandler handler) {
    // The handler pointer is copied, but the context is held by reference and must outlive the
    // server's use of this lambda.
    return [&api, handler](const httplib::Request& req, httplib::Response& res) {
        // Set before the handler runs, so error answers carry the header too.
        if (CarriesTokens(req.path)) res.set_header("Cache-Control", "no-store");
        try {
            json answer = handler(api, req, res);
            res.set_content(DumpJson(answer), "application/json");
        } catch (const Answered&) {
        } catch (const ApiError& e) {
            WriteError(res, e.status, e.code, e.what());
        } catch (const StoreUnavailableError& e) {
            spdlog::error("{} {}: store unavailable: {}", LogText(req.method), LogText(req.path), e.what());
            WriteError(res, 503, ErrorCodes::kStoreUnavailable, "the store is unavailable; try again later");
        } catch (const std::exception& e) {
            // The cause goes to the log alone; the client gets a fixed text that tells nothing of
            // the inside.
            spdlog::error("{} {}: {}", LogText(req.method), LogText(req.path), LogText(e.what()));
            WriteError(res, 500, ErrorCodes::kInternal, "internal error");
        }
    };
}

} // namespace

void WriteError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    const json answer = {{ErrorAnswer::kError, {{ErrorAnswer::kCode, code}, {ErrorAnswer::kMessage, message}}}};
    res.set_content(DumpJson(answer), "application/json");
}

void WriteErrorAnswer(httplib::Response& res, int status, const char* code, const std::string& message) {
    WriteError(res, status, code, message);
}

std::string BearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    // The length test makes a bare "Bearer " count as no token. "Bearer abc" gives "abc"; another
    // scheme, or "BEARER", gives an empty string.
    if (header.size() > 7 && (header.compare(0, 7, "Bearer ") == 0 || header.compare(0, 7, "bearer ") == 0))
        return header.substr(7);
    return {};
}

std::string AuthenticatedPlayer(const ApiContext& api, const httplib::Request& req) {
    return api.services.identity.Authenticate(BearerToken(req));
}

void RequireEmptyBody(const httplib::Request& req) {
    if (req.body.empty()) return;
    RequireOnlyFields(ParseJsonObject(req.body), {});
}

void WriteRateLimited(httplib::Response& res, double retryAfter, const std::string& message) {
    WriteError(res, 429, ErrorCodes::kRateLimited, message);
    // Rounded up so that a client that waits as told does not come back too early: 0.2 becomes 1,
    // and 12.1 becomes 13.
    res.set_header("Retry-After", std::to_string(int64_t(std::ceil(std::max(1.0, retryAfter)))));
}

class HttpApi::Impl {
public:
    // The limiters count per second, so hourly settings are divided by 3600 and per-minute ones by
    // 60: 36 sign-ups an hour become 0.01 tokens a second, one every 100 seconds.
    explicit Impl(ApiServices s)
        : _requests(s.config.requestsPerSecondPerAddress, s.config.requestBurstPerAddress),
          _signUps(s.config.signUpsPerHourPerAddress / 3600.0, s.config.signUpBurstPerAddress),
          _networkSignUps(s.config.signUpsPerHourPerNetwork / 3600.0, s.config.signUpBurstPerNetwork),
          _submits(s.config.submitsPerMinutePerPlayer / 60.0, s.config.submitBurstPerPlayer),
          _api{s, _signUps, _networkSignUps, _submits} {}

    void Install(HttpServer& server) {
        Register(server, HealthRoutes());
        Register(server, IdentityRoutes());
        Register(server, SaveRoutes());
        Register(server, LeaderboardRoutes());
        if (_api.services.devIssuer) Register(server, DevIssuerRoutes());

        // The hook returns true when it has written the answer itself, and false to let the
        // request go on to its route.
        server.SetPreRouting([this](const httplib::Request& req, httplib::Response& res) {
            double retryAfter = 0;
            if (_requests.Take(req.remote_addr, &retryAfter)) return false;
            WriteRateLimited(res, retryAfter, "too many requests from this address; slow down");
            return true;
        });
        // Method, path (never the query or the headers, so never a token), status and time taken.
        server.SetLogger([](const httplib::Request& req, const httplib::Response& res, double ms) {
            spdlog::info("{} {} {} {:.1f} ms", LogText(req.method), LogText(req.path), res.status, ms);
        });
    }

private:
    void Register(HttpServer& server, const std::vector<Route>& routes) const {
        for (const Route& route : routes) {
            HttpServer::Handler handler = Answering(_api, route.handler);
            switch (route.method) {
            case RouteMethod::Get: server.Get(route.path, std::move(handler)); break;
            case RouteMethod::Post: server.Post(route.path, std::move(handler)); break;
            case RouteMethod::Put: server.Put(route.path, std::move(handler)); break;
            }
        }
    }

    RateLimiter _requests; // per address
    RateLimiter _signUps;
    RateLimiter _networkSignUps;
    RateLimiter _submits; // per player
    // Must stay below the limiters: members are built in declaration order, and this one holds
    // references to three of them.
    ApiContext _api;
};

HttpApi::HttpApi(ApiServices services) : _impl(std::make_unique<Impl>(services)) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete the type the header only
// declares.
HttpApi::~HttpApi() = default;

void HttpApi::Install(HttpServer& server) {
    _impl->Install(server);
}

} // namespace Tolvan::Cloud
