// Leaderboards: a board's weeks and tiers, the player's entry and score submits, tier pages and the
// archive of finished weeks.
#include <cstdint>

#include <httplib.h>

#include "cloud/api/json_input.h"
#include "cloud/api/rate_limiter.h"
#include "cloud/api/routes.h"
#include "cloud/config/clock.h"
#include "cloud/config/service_config.h"
#include "cloud/leaderboard/leaderboard_service.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

// One path segment: a leaderboard, tier or week id, in Request::matches.
constexpr const char* kSegment = "([^/]+)";

json EntryJson(const LeaderboardEntry& e, bool withMetadata) {
    json j = {{"playerId", e.playerId},  {"playerName", e.playerName}, {"rank", e.rank},
              {"score", e.score},        {"tierId", e.tierId},         {"updatedTime", FormatIsoTime(e.updatedAtMillis)}};
    // Without the flag the member is missing, not null.
    if (withMetadata) j["metadata"] = e.metadata;
    return j;
}

json GetLeaderboard(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {});
    // The player id is not needed; the call is made because it throws when the token belongs to
    // nobody.
    AuthenticatedPlayer(api, req);
    const std::string id = req.matches[1];
    api.services.leaderboard.CheckLeaderboard(id);
    // Read once, so "weekStart" and "nextReset" are exactly one week apart even if the week turns
    // while the answer is built.
    const int64_t week = api.services.leaderboard.CurrentWeekStart();
    json tiers = json::array();
    for (const auto& t : api.services.config.tiers) tiers.push_back({{"id", t.id}, {"minScore", t.minScore}});
    return json{{"id", id},
                {"weekStart", FormatIsoTime(week)},
                {"nextReset", FormatIsoTime(week + kMillisPerWeek)},
                {"tiers", tiers}};
}

json GetPlayerScore(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {"includeMetadata"});
    const bool withMetadata = QueryBool(req.params, "includeMetadata", false);
    // matches[0] is the whole path; the captured segments start at 1.
    auto entry = api.services.leaderboard.GetEntry(req.matches[1], AuthenticatedPlayer(api, req));
    if (!entry)
        throw ApiError(404, ErrorCodes::kEntryNotFound, "the player has no entry on this leaderboard this week");
    return EntryJson(*entry, withMetadata);
}

json SubmitScore(const ApiContext& api, const httplib::Request& req, httplib::Response& res) {
    const std::string player = AuthenticatedPlayer(api, req);
    double retryAfter = 0;
    // Taken before the body is parsed, so malformed submits count against the player as well. The
    // key is the player, so changing address gives no new allowance.
    if (!api.submits.Take(player, &retryAfter)) {
        WriteRateLimited(res, retryAfter, "too many scores from this player; slow down");
        throw Answered{};
    }
    json body = ParseJsonObject(req.body);
    // "replay": the run's replay, which the game sends with every score.
    RequireOnlyFields(body, {"score", "metadata", "replay"});
    double score;
    // Only the score is read inside the try: its errors keep their message but get the score's own
    // code, while a bad "metadata" or an unknown field keeps the general one.
    try {
        score = RequireNumber(body, "score");
    } catch (const ApiError& e) {
        throw ApiError(400, ErrorCodes::kInvalidScore, e.what());
    }
    // The answer is the entry the service returns, and it includes the metadata without being
    // asked.
    return EntryJson(api.services.leaderboard.Submit(req.matches[1], player, score, OptionalString(body, "metadata")),
                     true);
}

json GetTierScores(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {"offset", "limit", "includeMetadata"});
    AuthenticatedPlayer(api, req);
    // Values out of range are refused, not clamped: a limit of 0 or one above the page maximum is
    // a 400. Leaving the limit out asks for the largest page.
    const int64_t offset = QueryInt(req.params, "offset", 0, 0, INT32_MAX);
    const int64_t limit = QueryInt(req.params, "limit", kMaxPageLimit, 1, kMaxPageLimit);
    const bool withMetadata = QueryBool(req.params, "includeMetadata", false);
    json results = json::array();
    // The first segment is the leaderboard, the second the tier, in the order LeaderboardRoutes
    // passes them to the path.
    for (const auto& e : api.services.leaderboard.TierPage(req.matches[1], req.matches[2], offset, limit))
        results.push_back(EntryJson(e, withMetadata));
    // A regex match is a pair of iterators into the path, so it is turned into text before it goes
    // into the JSON.
    return json{{"leaderboardId", std::string(req.matches[1])},
                {"tierId", std::string(req.matches[2])},
                {"offset", offset},
                {"limit", limit},
                {"results", results}};
}

json GetArchive(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {});
    AuthenticatedPlayer(api, req);
    json weeks = json::array();
    for (const auto& w : api.services.leaderboard.ArchivedWeeks(req.matches[1]))
        weeks.push_back({{"week", FormatIsoDate(w.weekStartMillis)}, {"entries", w.entries}});
    return json{{"weeks", weeks}};
}

json GetArchiveScores(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {"offset", "limit"});
    AuthenticatedPlayer(api, req);
    auto week = ParseIsoDate(std::string(req.matches[2]));
    // An unreadable date stops at the first test, before the value is used. A day other than the
    // week's first differs from its own week start: 2024-05-08 leads back to 2024-05-06, so it is
    // refused.
    if (!week || WeekStartMillis(*week) != *week)
        throw ApiError(400, ErrorCodes::kInvalidRequest, "the week is the date of its Monday, as 2024-05-06");
    const int64_t offset = QueryInt(req.params, "offset", 0, 0, INT32_MAX);
    const int64_t limit = QueryInt(req.params, "limit", kMaxPageLimit, 1, kMaxPageLimit);
    json results = json::array();
    // Archive pages take no "includeMetadata" parameter; each entry carries its metadata.
    for (const auto& e : api.services.leaderboard.ArchivePage(req.matches[1], *week, offset, limit))
        results.push_back(EntryJson(e, true));
    // The date is written from the parsed value, not echoed from the path.
    return json{{"week", FormatIsoDate(*week)}, {"offset", offset}, {"limit", limit}, {"results", results}};
}

} // namespace

// The segment pattern takes no '/', so each capture stays within one part of the path. The same
// score path serves GET and POST, told apart by method.
std::vector<Route> LeaderboardRoutes() {
    return {
        {RouteMethod::Get, Paths::Leaderboard(kSegment), GetLeaderboard},
        {RouteMethod::Get, Paths::PlayerScore(kSegment), GetPlayerScore},
        {RouteMethod::Post, Paths::PlayerScore(kSegment), SubmitScore},
        {RouteMethod::Get, Paths::TierScores(kSegment, kSegment), GetTierScores},
        {RouteMethod::Get, Paths::Archive(kSegment), GetArchive},
        {RouteMethod::Get, Paths::ArchiveScores(kSegment, kSegment), GetArchiveScores},
    };
}

} // namespace Tolvan::Cloud
