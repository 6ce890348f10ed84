#pragma once
// The route tables of the HTTP API: each area (health, identity, cloud save, leaderboards) lists its
// routes as {method, path pattern, handler}, and HttpApi registers every table. A handler answers the
// JSON body of a 200, throws ApiError for an error answer, or writes its answer itself and throws
// Answered.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/api/http_api.h"

namespace httplib {
struct Request;
}

namespace Tolvan::Cloud {

class RateLimiter;

// What every handler may reach: the services and the per-caller limits the API keeps.
struct ApiContext {
    ApiServices services;
    RateLimiter& signUps;        // new anonymous players per address
    RateLimiter& networkSignUps; // new anonymous players per network
    RateLimiter& submits;        // score submits per player
};

using RouteHandler = nlohmann::ordered_json (*)(const ApiContext&, const httplib::Request&, httplib::Response&);

enum class RouteMethod { Get, Post, Put };

struct Route {
    RouteMethod method;
    std::string path; // a regular expression over the whole decoded path
    RouteHandler handler;
};

// Thrown by a handler that has written its answer itself.
struct Answered {};

std::vector<Route> HealthRoutes();
std::vector<Route> IdentityRoutes();
// Served only while the development issuer is on.
std::vector<Route> DevIssuerRoutes();
std::vector<Route> SaveRoutes();
std::vector<Route> LeaderboardRoutes();

// What the handlers of several areas share.
// The token of an "Authorization: Bearer <token>" header, or empty.
std::string BearerToken(const httplib::Request& req);
// The player the request's access token belongs to; throws ApiError when it belongs to none.
std::string AuthenticatedPlayer(const ApiContext& api, const httplib::Request& req);
// A body that may be empty or "{}", with no members.
void RequireEmptyBody(const httplib::Request& req);
// A 429 with Retry-After in whole seconds (at least 1).
void WriteRateLimited(httplib::Response& res, double retryAfter, const std::string& message);
// The service's error answer with its status.
void WriteError(httplib::Response& res, int status, const std::string& code, const std::string& message);

} // namespace Tolvan::Cloud
