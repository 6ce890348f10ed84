#include "cloud/api/http_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <httplib.h>
#include <spdlog/spdlog.h>

#include "cloud/api/api_error.h"
#include "cloud/api/json_input.h"
#include "cloud/api/rate_limiter.h"
#include "cloud/http/http_server.h"
#include "cloud/crypto/id_token.h"
#include "cloud/identity/identity_service.h"
#include "cloud/leaderboard/leaderboard_service.h"
#include "cloud/save/save_service.h"
#include "cloud/service_config.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

// Text that came from the request (a path segment, a parameter name) may hold bytes that are not
// UTF-8; they go out as U+FFFD instead of failing the answer.
std::string DumpJson(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void WriteError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(DumpJson(json{{"error", {{"code", code}, {"message", message}}}}), "application/json");
}

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string BearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (header.size() > 7 && (header.compare(0, 7, "Bearer ") == 0 || header.compare(0, 7, "bearer ") == 0))
        return header.substr(7);
    return {};
}

json EntryJson(const LeaderboardEntry& e, bool withMetadata) {
    json j = {{"playerId", e.playerId},  {"playerName", e.playerName}, {"rank", e.rank},
              {"score", e.score},        {"tierId", e.tierId},         {"updatedTime", FormatIsoTime(e.updatedAtMillis)}};
    if (withMetadata) j["metadata"] = e.metadata;
    return j;
}

json GrantJson(const SessionGrant& g) {
    json j = {{"playerId", g.playerId},
              {"accessToken", g.accessToken},
              {"expiresIn", g.expiresInSeconds},
              {"createdPlayer", g.createdPlayer}};
    if (!g.sessionToken.empty()) j["sessionToken"] = g.sessionToken;
    return j;
}

json PlayerJson(const PlayerInfo& p) {
    return {{"playerId", p.playerId},
            {"name", p.name ? json(*p.name) : json(nullptr)},
            {"googleId", p.googleId ? json(*p.googleId) : json(nullptr)},
            {"createdAt", FormatIsoTime(p.createdAtMillis)}};
}

// A body that may be empty or "{}", with no members.
void RequireEmptyBody(const httplib::Request& req) {
    if (req.body.empty()) return;
    RequireOnlyFields(ParseJsonObject(req.body), {});
}

std::vector<std::string> SplitKeys(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        keys.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

bool IsAccountName(const std::string& s) {
    if (s.empty() || s.size() > 254) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '@' || c == '+' || c == '-'))
            return false;
    return true;
}

void WriteRateLimited(httplib::Response& res, double retryAfter, const std::string& message) {
    WriteError(res, 429, ErrorCodes::kRateLimited, message);
    res.set_header("Retry-After", std::to_string(int64_t(std::ceil(std::max(1.0, retryAfter)))));
}

} // namespace

void WriteErrorAnswer(httplib::Response& res, int status, const char* code, const std::string& message) {
    WriteError(res, status, code, message);
}

class HttpApi::Impl {
public:
    explicit Impl(ApiServices s)
        : _s(s),
          _requests(s.config.requestsPerSecondPerAddress, s.config.requestBurstPerAddress),
          _signUps(s.config.signUpsPerHourPerAddress / 3600.0, s.config.signUpBurstPerAddress),
          _networkSignUps(s.config.signUpsPerHourPerNetwork / 3600.0, s.config.signUpBurstPerNetwork),
          _submits(s.config.submitsPerMinutePerPlayer / 60.0, s.config.submitBurstPerPlayer) {}

    using Body = std::function<json(const httplib::Request&, httplib::Response&)>;
    // Thrown by a route that has written its answer itself.
    struct Answered {};

    // Every route answers JSON; failures become {"error": {"code", "message"}} with their status.
    httplib::Server::Handler Route(Body body) const {
        return [body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
            // Answers that carry tokens are kept by no cache on the way.
            if (req.path.rfind("/v1/auth/", 0) == 0 || req.path == "/dev/id-token")
                res.set_header("Cache-Control", "no-store");
            try {
                json answer = body(req, res);
                res.set_content(DumpJson(answer), "application/json");
            } catch (const Answered&) {
            } catch (const ApiError& e) {
                WriteError(res, e.status, e.code, e.what());
            } catch (const StoreUnavailableError& e) {
                spdlog::error("{} {}: store unavailable: {}", LogText(req.method), LogText(req.path), e.what());
                WriteError(res, 503, ErrorCodes::kStoreUnavailable, "the store is unavailable; try again later");
            } catch (const std::exception& e) {
                spdlog::error("{} {}: {}", LogText(req.method), LogText(req.path), LogText(e.what()));
                WriteError(res, 500, ErrorCodes::kInternal, "internal error");
            }
        };
    }

    std::string Player(const httplib::Request& req) const { return _s.identity.Authenticate(BearerToken(req)); }

    void Install(HttpServer& server) {
        server.Get("/health", Route([this](const httplib::Request&, httplib::Response&) {
            _s.store.Run(Store::Mode::Read, [](SqlTransaction& tx) { tx.Query("SELECT 1"); });
            return json{{"status", "ok"}, {"store", _s.store.Kind()}};
        }));

        // Identity.
        server.Post("/v1/auth/anonymous", Route([this](const httplib::Request& req, httplib::Response& res) {
            RequireEmptyBody(req);
            const std::string session = BearerToken(req);
            // Resuming a session is free; creating a player is what an address may do only so often.
            double retryAfter = 0;
            if (session.empty() && !_signUps.Take(req.remote_addr, &retryAfter)) {
                WriteRateLimited(res, retryAfter, "too many new players from this address; try again later");
                throw Answered{};
            }
            if (session.empty() && !_networkSignUps.Take(NetworkOf(req.remote_addr), &retryAfter)) {
                WriteRateLimited(res, retryAfter, "too many new players from this network; try again later");
                throw Answered{};
            }
            return GrantJson(_s.identity.SignInAnonymously(session.empty() ? std::nullopt
                                                                           : std::optional<std::string>(session)));
        }));
        server.Post("/v1/auth/refresh", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireEmptyBody(req);
            const std::string session = BearerToken(req);
            if (session.empty()) throw ApiError(401, ErrorCodes::kMissingToken, "send the session token");
            return GrantJson(_s.identity.Refresh(session));
        }));
        server.Post("/v1/auth/google", Route([this](const httplib::Request& req, httplib::Response&) {
            json body = ParseJsonObject(req.body);
            RequireOnlyFields(body, {"idToken"});
            return GrantJson(_s.identity.SignInWithGoogle(RequireString(body, "idToken")));
        }));
        server.Post("/v1/auth/signout", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireEmptyBody(req);
            const std::string session = BearerToken(req);
            if (session.empty()) throw ApiError(401, ErrorCodes::kMissingToken, "send the session token");
            _s.identity.SignOut(session);
            return json{{"signedOut", true}};
        }));
        server.Get("/v1/player", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {});
            return PlayerJson(_s.identity.GetPlayer(Player(req)));
        }));
        server.Get("/v1/player/name", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {"autoGenerate"});
            const std::string player = Player(req);
            auto name = _s.identity.GetName(player, QueryBool(req.params, "autoGenerate", false));
            return json{{"name", name ? json(*name) : json(nullptr)}};
        }));
        server.Put("/v1/player/name", Route([this](const httplib::Request& req, httplib::Response&) {
            const std::string player = Player(req);
            json body = ParseJsonObject(req.body);
            // "name" in the stored spelling ("&" for a space, as the game sends it), or "displayName"
            // exactly as it is to be shown.
            RequireOnlyFields(body, {"name", "displayName"});
            if (body.contains("name") == body.contains("displayName"))
                throw ApiError(400, ErrorCodes::kInvalidRequest, "send either \"name\" or \"displayName\"");
            if (body.contains("displayName"))
                return json{{"name", _s.identity.SetName(player, RequireString(body, "displayName"), NameSpelling::Shown)}};
            return json{{"name", _s.identity.SetName(player, RequireString(body, "name"), NameSpelling::Stored)}};
        }));
        server.Post("/v1/player/google/link", Route([this](const httplib::Request& req, httplib::Response&) {
            const std::string player = Player(req);
            json body = ParseJsonObject(req.body);
            RequireOnlyFields(body, {"idToken"});
            return PlayerJson(_s.identity.LinkGoogle(player, RequireString(body, "idToken")));
        }));
        server.Post("/v1/player/google/unlink", Route([this](const httplib::Request& req, httplib::Response&) {
            const auto caller = _s.identity.AuthenticateCaller(BearerToken(req));
            RequireEmptyBody(req);
            return PlayerJson(_s.identity.UnlinkGoogle(caller));
        }));
        // Ends every session of the player but the one of the device asking (a lost or sold phone).
        server.Post("/v1/auth/signout-others", Route([this](const httplib::Request& req, httplib::Response&) {
            const auto caller = _s.identity.AuthenticateCaller(BearerToken(req));
            RequireEmptyBody(req);
            return json{{"endedSessions", _s.identity.EndOtherSessions(caller)}};
        }));

        // Cloud save.
        server.Get("/v1/save/items", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {"keys"});
            const std::string player = Player(req);
            auto keys = QueryParam(req.params, "keys");
            if (!keys) throw ApiError(400, ErrorCodes::kInvalidRequest, "name the keys: ?keys=a,b");
            json items = json::object();
            for (auto& [key, item] : _s.save.Load(player, SplitKeys(*keys)))
                items[key] = {{"value", item.value}, {"modifiedAt", FormatIsoTime(item.modifiedAtMillis)}};
            return json{{"items", items}};
        }));
        server.Put("/v1/save/items", Route([this](const httplib::Request& req, httplib::Response&) {
            const std::string player = Player(req);
            json body = ParseJsonObject(req.body);
            RequireOnlyFields(body, {"items"});
            auto it = body.find("items");
            if (it == body.end() || !it->is_object())
                throw ApiError(400, ErrorCodes::kInvalidRequest, "\"items\" must be an object of key to value");
            std::map<std::string, json> items;
            for (auto& [key, value] : it->items()) items[key] = value;
            json saved = json::object();
            for (auto& [key, when] : _s.save.Save(player, items)) saved[key] = {{"modifiedAt", FormatIsoTime(when)}};
            return json{{"items", saved}};
        }));

        // Leaderboards.
        const std::string lb = "/v1/leaderboards/([^/]+)";
        server.Get(lb, Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {});
            Player(req);
            const std::string id = req.matches[1];
            _s.leaderboard.CheckLeaderboard(id);
            const int64_t week = _s.leaderboard.CurrentWeekStart();
            json tiers = json::array();
            for (const auto& t : _s.config.tiers) tiers.push_back({{"id", t.id}, {"minScore", t.minScore}});
            return json{{"id", id},
                        {"weekStart", FormatIsoTime(week)},
                        {"nextReset", FormatIsoTime(week + kMillisPerWeek)},
                        {"tiers", tiers}};
        }));
        server.Get(lb + "/scores/player", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {"includeMetadata"});
            const bool withMetadata = QueryBool(req.params, "includeMetadata", false);
            auto entry = _s.leaderboard.GetEntry(req.matches[1], Player(req));
            if (!entry)
                throw ApiError(404, ErrorCodes::kEntryNotFound, "the player has no entry on this leaderboard this week");
            return EntryJson(*entry, withMetadata);
        }));
        server.Post(lb + "/scores/player", Route([this](const httplib::Request& req, httplib::Response& res) {
            const std::string player = Player(req);
            double retryAfter = 0;
            if (!_submits.Take(player, &retryAfter)) {
                WriteRateLimited(res, retryAfter, "too many scores from this player; slow down");
                throw Answered{};
            }
            json body = ParseJsonObject(req.body);
            RequireOnlyFields(body, {"score", "metadata"});
            double score;
            try {
                score = RequireNumber(body, "score");
            } catch (const ApiError& e) {
                throw ApiError(400, ErrorCodes::kInvalidScore, e.what());
            }
            return EntryJson(_s.leaderboard.Submit(req.matches[1], player, score, OptionalString(body, "metadata")), true);
        }));
        server.Get(lb + "/tiers/([^/]+)/scores", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {"offset", "limit", "includeMetadata"});
            Player(req);
            const int64_t offset = QueryInt(req.params, "offset", 0, 0, INT32_MAX);
            const int64_t limit = QueryInt(req.params, "limit", kMaxPageLimit, 1, kMaxPageLimit);
            const bool withMetadata = QueryBool(req.params, "includeMetadata", false);
            json results = json::array();
            for (const auto& e : _s.leaderboard.TierPage(req.matches[1], req.matches[2], offset, limit))
                results.push_back(EntryJson(e, withMetadata));
            return json{{"leaderboardId", std::string(req.matches[1])},
                        {"tierId", std::string(req.matches[2])},
                        {"offset", offset},
                        {"limit", limit},
                        {"results", results}};
        }));
        server.Get(lb + "/archive", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {});
            Player(req);
            json weeks = json::array();
            for (const auto& w : _s.leaderboard.ArchivedWeeks(req.matches[1]))
                weeks.push_back({{"week", FormatIsoDate(w.weekStartMillis)}, {"entries", w.entries}});
            return json{{"weeks", weeks}};
        }));
        server.Get(lb + "/archive/([^/]+)/scores", Route([this](const httplib::Request& req, httplib::Response&) {
            RequireOnlyParams(req.params, {"offset", "limit"});
            Player(req);
            auto week = ParseIsoDate(std::string(req.matches[2]));
            if (!week || WeekStartMillis(*week) != *week)
                throw ApiError(400, ErrorCodes::kInvalidRequest, "the week is the date of its Monday, as 2024-05-06");
            const int64_t offset = QueryInt(req.params, "offset", 0, 0, INT32_MAX);
            const int64_t limit = QueryInt(req.params, "limit", kMaxPageLimit, 1, kMaxPageLimit);
            json results = json::array();
            for (const auto& e : _s.leaderboard.ArchivePage(req.matches[1], *week, offset, limit))
                results.push_back(EntryJson(e, true));
            return json{{"week", FormatIsoDate(*week)}, {"offset", offset}, {"limit", limit}, {"results", results}};
        }));

        // The development issuer stands in for Google's token endpoint.
        if (_s.devIssuer) {
            server.Post("/dev/id-token", Route([this](const httplib::Request& req, httplib::Response&) {
                json body = ParseJsonObject(req.body);
                RequireOnlyFields(body, {"account", "displayName", "audience"});
                const std::string account = RequireString(body, "account");
                if (!IsAccountName(account))
                    throw ApiError(400, ErrorCodes::kInvalidRequest,
                                   "an account is 1 to 254 letters, digits and . _ @ + -");
                std::string displayName = OptionalString(body, "displayName").value_or(account.substr(0, account.find('@')));
                if (displayName.size() > 200) throw ApiError(400, ErrorCodes::kInvalidRequest, "displayName is too long");
                for (unsigned char c : displayName)
                    if (c < 0x20 || c == 0x7f)
                        throw ApiError(400, ErrorCodes::kInvalidRequest, "displayName may not hold control characters");
                const std::string audience = OptionalString(body, "audience").value_or(_s.config.webClientId);
                const int64_t lifetime = int64_t(_s.config.devIdTokenLifetime.count());
                return json{{"idToken", _s.devIssuer->Mint(account, displayName, audience, lifetime)},
                            {"account", account},
                            {"displayName", displayName},
                            {"subject", DevIssuer::SubjectFor(account)},
                            {"expiresIn", lifetime}};
            }));
        }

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
    ApiServices _s;
    RateLimiter _requests;
    RateLimiter _signUps;
    RateLimiter _networkSignUps;
    RateLimiter _submits; // per player
};

HttpApi::HttpApi(ApiServices services) : _impl(std::make_unique<Impl>(services)) {}
HttpApi::~HttpApi() = default;

void HttpApi::Install(HttpServer& server) {
    _impl->Install(server);
}

} // namespace Tolvan::Cloud
