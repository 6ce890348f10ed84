/*
 * Fetches and submits leaderboard scores over a ServiceConnection and turns the JSON answers into
 * LeaderboardEntry and LeaderboardPage values. The calls for one entry finish in AnswerEntry, a
 * tier page in its own handler, and both read entries through LeaderboardEntry::FromJson. The
 * requests use the access token, so the player has to be signed in first.
 */
#include "platform/services/leaderboard_client.h"

#include "platform/base64.h"

#include <algorithm>
#include <fmt/format.h>

#include "cloud/wire/wire.h"
#include "platform/services/cloud_save_client.h"

namespace Tolvan::Platform::Services {

using json = nlohmann::ordered_json;

json LeaderboardEntry::ToJson() const {
    return {{"playerId", playerId}, {"playerName", playerName},   {"rank", rank},         {"score", score},
            {"tierId", tierId},     {"updatedTime", updatedTime}, {"metadata", metadata}};
}

// Only playerId, rank and score are required; the other members are texts that fall back when
// missing or of another type.
std::optional<LeaderboardEntry> LeaderboardEntry::FromJson(const json& j) {
    // contains comes before each lookup because operator[] on a const json must not be given a
    // missing key.
    if (!j.is_object() || !j.contains("playerId") || !j["playerId"].is_string() || !j.contains("rank") ||
        !j["rank"].is_number_integer() || !j.contains("score") || !j["score"].is_number())
        return std::nullopt;
    LeaderboardEntry e;
    e.playerId = j["playerId"].get<std::string>();
    e.playerName = TextMember(j, "playerName");
    // Clamped before the cast so that it cannot wrap: a rank of 3000000000 becomes 2147483647 and
    // -5 becomes 0.
    e.rank = static_cast<int>(std::clamp<int64_t>(IntegerMember(j, "rank"), 0, INT32_MAX));
    e.score = j["score"].get<double>();
    e.tierId = TextMember(j, "tierId");
    e.updatedTime = TextMember(j, "updatedTime");
    e.metadata = TextMember(j, "metadata");
    return e;
}

LeaderboardClient::LeaderboardClient(std::shared_ptr<ServiceConnection> connection)
    : _connection(std::move(connection)) {}

static void AnswerEntry(const HttpAnswer& a, const LeaderboardClient::Callback<LeaderboardEntry>& done) {
    // A request with an empty callback is still sent; only its answer is dropped.
    if (!done) return;
    if (!a.Ok()) return done(ServiceResult<LeaderboardEntry>::Failure(a.Error()));
    auto entry = LeaderboardEntry::FromJson(a.body);
    if (!entry)
        return done(ServiceResult<LeaderboardEntry>::Failure({a.status, ServiceErrorCodes::kBadAnswer, "not an entry"}));
    done(ServiceResult<LeaderboardEntry>::Success(std::move(*entry)));
}

void LeaderboardClient::GetPlayerScore(const std::string& leaderboardId, bool includeMetadata,
                                       Callback<LeaderboardEntry> done) {
    const std::string path = Cloud::Paths::PlayerScore(EncodeQueryValue(leaderboardId)) +
                             "?includeMetadata=" + (includeMetadata ? "true" : "false");
    _connection->Send("GET", path, std::nullopt, ServiceConnection::Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) { AnswerEntry(a, done); }));
}

void LeaderboardClient::AddPlayerScore(const std::string& leaderboardId, double score, Callback<LeaderboardEntry> done,
                                       const std::optional<std::string>& metadata,
                                       const std::optional<std::string>& replay) {
    json body = {{"score", score}};
    // Absent options are left out of the body, while an empty text is still sent as a member.
    if (metadata) body["metadata"] = *metadata;
    // Base64 because the replay is raw bytes, and dumping a json string that is not valid UTF-8
    // throws.
    if (replay) body["replay"] = Base64(*replay);
    _connection->Send("POST", Cloud::Paths::PlayerScore(EncodeQueryValue(leaderboardId)),
                      std::move(body), ServiceConnection::Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) { AnswerEntry(a, done); }));
}

void LeaderboardClient::GetScoresByTier(const std::string& leaderboardId, const std::string& tierId, int offset,
                                        int limit, Callback<LeaderboardPage> done) {
    // offset and limit go out as given; 20 and 10 end the path in ?offset=20&limit=10.
    const std::string path =
        fmt::format("{}?offset={}&limit={}",
                    Cloud::Paths::TierScores(EncodeQueryValue(leaderboardId), EncodeQueryValue(tierId)), offset, limit);
    _connection->Send("GET", path, std::nullopt, ServiceConnection::Auth::Access, _lifetime.Wrap([done](HttpAnswer a) {
        using Result = ServiceResult<LeaderboardPage>;
        if (!done) return;
        if (!a.Ok()) return done(Result::Failure(a.Error()));
        if (!a.body.is_object() || !a.body.contains("results") || !a.body["results"].is_array())
            return done(Result::Failure({a.status, ServiceErrorCodes::kBadAnswer, "not a page"}));
        LeaderboardPage page;
        // The ids and the paging numbers are optional in the answer; only results is required.
        page.leaderboardId = TextMember(a.body, "leaderboardId");
        page.tierId = TextMember(a.body, "tierId");
        page.offset = static_cast<int>(IntegerMember(a.body, "offset"));
        page.limit = static_cast<int>(IntegerMember(a.body, "limit"));
        for (const json& r : a.body["results"]) {
            auto e = LeaderboardEntry::FromJson(r);
            // One bad entry fails the whole page, so the caller gets all entries or an error, and
            // done runs once.
            if (!e) return done(Result::Failure({a.status, ServiceErrorCodes::kBadAnswer, "not an entry"}));
            page.results.push_back(std::move(*e));
        }
        done(Result::Success(std::move(page)));
    }));
}

} // namespace Tolvan::Platform::Services
