#include "cloud/leaderboard/leaderboard_service.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cloud/api/api_error.h"
#include "cloud/identity/player_names.h"

namespace Tolvan::Cloud {

// One order everywhere: higher score first, then whoever got there earlier, then player id.
static constexpr const char* kRankOrder = "s.score DESC, s.updated_at ASC, s.player_id ASC";

LeaderboardService::LeaderboardService(Store& store, const ServiceConfig& config) : _store(store), _config(config) {}

int64_t LeaderboardService::CurrentWeekStart() const {
    return WeekStartMillis(ToMillis(_config.clock()));
}

std::string LeaderboardService::TierOf(double score) const {
    for (const auto& t : _config.tiers)
        if (score >= t.minScore) return t.id;
    return _config.tiers.back().id;
}

void LeaderboardService::CheckLeaderboard(const std::string& id) const {
    if (std::find(_config.leaderboards.begin(), _config.leaderboards.end(), id) == _config.leaderboards.end())
        throw ApiError(404, ErrorCodes::kUnknownLeaderboard, fmt::format("there is no leaderboard \"{}\"", id));
}

size_t LeaderboardService::TierIndex(const std::string& tierId) const {
    for (size_t i = 0; i < _config.tiers.size(); ++i)
        if (_config.tiers[i].id == tierId) return i;
    throw ApiError(404, ErrorCodes::kUnknownTier, fmt::format("there is no tier \"{}\"", tierId));
}

void LeaderboardService::RollOver() {
    const int64_t week = CurrentWeekStart();
    if (_rolledWeek.load() >= week) return;
    std::lock_guard lock(_rollMutex);
    if (_rolledWeek.load() >= week) return;

    // The tier of each archived entry is frozen with it: CASE WHEN score >= cut-off THEN tier ... END.
    SqlParams tierParams;
    std::string tierCase = "CASE";
    int n = 3;
    for (size_t i = 0; i + 1 < _config.tiers.size(); ++i) {
        tierCase += fmt::format(" WHEN s.score >= ${} THEN ${}", n, n + 1);
        n += 2;
        tierParams.emplace_back(_config.tiers[i].minScore);
        tierParams.emplace_back(_config.tiers[i].id);
    }
    tierCase += fmt::format(" ELSE ${} END", n);
    tierParams.emplace_back(_config.tiers.back().id);
    const std::string archiveSql = fmt::format(
        "INSERT INTO leaderboard_archive (leaderboard_id, week_start, player_id, player_name, player_rank, score, "
        "tier_id, metadata, updated_at) "
        "SELECT s.leaderboard_id, s.week_start, s.player_id, COALESCE(p.name, ''), "
        "ROW_NUMBER() OVER (PARTITION BY s.week_start ORDER BY {}) - 1, s.score, {}, s.metadata, s.updated_at "
        "FROM leaderboard_scores s JOIN players p ON p.id = s.player_id "
        "WHERE s.leaderboard_id = $1 AND s.week_start < $2 "
        "ON CONFLICT (leaderboard_id, week_start, player_id) DO NOTHING",
        kRankOrder, tierCase);

    for (const auto& leaderboard : _config.leaderboards) {
        int64_t archived = 0;
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            SqlParams params{leaderboard, week};
            params.insert(params.end(), tierParams.begin(), tierParams.end());
            archived = tx.Execute(archiveSql, params);
            tx.Execute("DELETE FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start < $2",
                       {leaderboard, week});
        });
        if (archived > 0)
            spdlog::info("Leaderboard {}: weekly reset, {} entries archived before {}", leaderboard, archived,
                         FormatIsoDate(week));
    }
    _rolledWeek.store(week);
}

std::optional<LeaderboardEntry> LeaderboardService::ReadEntry(SqlTransaction& tx, const std::string& leaderboardId,
                                                              int64_t week, const std::string& playerId) {
    auto rows = tx.Query("SELECT s.score, s.metadata, s.updated_at, COALESCE(p.name, '') "
                         "FROM leaderboard_scores s JOIN players p ON p.id = s.player_id "
                         "WHERE s.leaderboard_id = $1 AND s.week_start = $2 AND s.player_id = $3",
                         {leaderboardId, week, playerId});
    if (rows.empty()) return std::nullopt;
    LeaderboardEntry e;
    e.playerId = playerId;
    e.score = rows[0].Double(0);
    e.metadata = rows[0].Text(1);
    e.updatedAtMillis = rows[0].Int(2);
    e.playerName = rows[0].Text(3);
    e.tierId = TierOf(e.score);
    auto rank = tx.Query(
        "SELECT (SELECT COUNT(*) FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 AND score > $3)"
        " + (SELECT COUNT(*) FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 AND score = $3"
        " AND (updated_at < $4 OR (updated_at = $4 AND player_id < $5)))",
        {leaderboardId, week, e.score, e.updatedAtMillis, playerId});
    e.rank = rank.at(0).Int(0);
    return e;
}

std::optional<LeaderboardEntry> LeaderboardService::GetEntry(const std::string& leaderboardId,
                                                             const std::string& playerId) {
    CheckLeaderboard(leaderboardId);
    RollOver();
    const int64_t week = CurrentWeekStart();
    std::optional<LeaderboardEntry> entry;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) { entry = ReadEntry(tx, leaderboardId, week, playerId); });
    return entry;
}

LeaderboardEntry LeaderboardService::Submit(const std::string& leaderboardId, const std::string& playerId, double score,
                                            const std::optional<std::string>& metadata) {
    CheckLeaderboard(leaderboardId);
    if (!std::isfinite(score) || score < 0 || score > _config.maxScore)
        throw ApiError(400, ErrorCodes::kInvalidScore,
                       fmt::format("a score is a number from 0 to {}", _config.maxScore));
    if (metadata && metadata->size() > kMaxMetadataLength)
        throw ApiError(400, ErrorCodes::kInvalidRequest,
                       fmt::format("metadata may have at most {} bytes", kMaxMetadataLength));
    RollOver();
    const int64_t now = ToMillis(_config.clock());
    const int64_t week = WeekStartMillis(now);
    std::optional<LeaderboardEntry> entry;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        EnsureName(tx, playerId, now);
        tx.Execute("INSERT INTO leaderboard_scores (leaderboard_id, week_start, player_id, score, metadata, updated_at) "
                   "VALUES ($1, $2, $3, $4, $5, $6) "
                   "ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET score = excluded.score, "
                   "metadata = excluded.metadata, updated_at = excluded.updated_at "
                   "WHERE excluded.score > leaderboard_scores.score",
                   {leaderboardId, week, playerId, score, metadata.value_or(""), now});
    });
    // The rank is counted in a read of its own: counting is the slow part and need not hold up writers.
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) { entry = ReadEntry(tx, leaderboardId, week, playerId); });
    if (!entry) throw StoreError("the submitted score could not be read back");
    return *entry;
}

std::vector<LeaderboardEntry> LeaderboardService::TierPage(const std::string& leaderboardId, const std::string& tierId,
                                                           int64_t offset, int64_t limit) {
    CheckLeaderboard(leaderboardId);
    const size_t tier = TierIndex(tierId);
    if (offset < 0) throw ApiError(400, ErrorCodes::kInvalidRequest, "offset may not be negative");
    if (limit < 1 || limit > kMaxPageLimit)
        throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("limit must be from 1 to {}", kMaxPageLimit));
    RollOver();
    const int64_t week = CurrentWeekStart();
    const double low = _config.tiers[tier].minScore;
    std::vector<LeaderboardEntry> page;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        int64_t above = 0;
        std::vector<SqlRow> rows;
        const std::string select = "SELECT s.player_id, COALESCE(p.name, ''), s.score, s.metadata, s.updated_at "
                                   "FROM leaderboard_scores s JOIN players p ON p.id = s.player_id "
                                   "WHERE s.leaderboard_id = $1 AND s.week_start = $2 AND s.score >= $3 ";
        if (tier == 0) {
            rows = tx.Query(select + fmt::format("ORDER BY {} LIMIT $4 OFFSET $5", kRankOrder),
                            {leaderboardId, week, low, limit, offset});
        } else {
            const double high = _config.tiers[tier - 1].minScore;
            above = tx.Query("SELECT COUNT(*) FROM leaderboard_scores "
                             "WHERE leaderboard_id = $1 AND week_start = $2 AND score >= $3",
                             {leaderboardId, week, high})
                        .at(0)
                        .Int(0);
            rows = tx.Query(select + fmt::format("AND s.score < $4 ORDER BY {} LIMIT $5 OFFSET $6", kRankOrder),
                            {leaderboardId, week, low, high, limit, offset});
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            LeaderboardEntry e;
            e.playerId = rows[i].Text(0);
            e.playerName = rows[i].Text(1);
            e.score = rows[i].Double(2);
            e.metadata = rows[i].Text(3);
            e.updatedAtMillis = rows[i].Int(4);
            e.rank = above + offset + int64_t(i);
            e.tierId = _config.tiers[tier].id;
            page.push_back(std::move(e));
        }
    });
    return page;
}

std::vector<ArchivedWeek> LeaderboardService::ArchivedWeeks(const std::string& leaderboardId) {
    CheckLeaderboard(leaderboardId);
    RollOver();
    std::vector<ArchivedWeek> weeks;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        for (const auto& row : tx.Query("SELECT week_start, COUNT(*) FROM leaderboard_archive WHERE leaderboard_id = $1 "
                                        "GROUP BY week_start ORDER BY week_start DESC",
                                        {leaderboardId}))
            weeks.push_back(ArchivedWeek{row.Int(0), row.Int(1)});
    });
    return weeks;
}

std::vector<LeaderboardEntry> LeaderboardService::ArchivePage(const std::string& leaderboardId, int64_t weekStartMillis,
                                                              int64_t offset, int64_t limit) {
    CheckLeaderboard(leaderboardId);
    if (offset < 0) throw ApiError(400, ErrorCodes::kInvalidRequest, "offset may not be negative");
    if (limit < 1 || limit > kMaxPageLimit)
        throw ApiError(400, ErrorCodes::kInvalidRequest, fmt::format("limit must be from 1 to {}", kMaxPageLimit));
    RollOver();
    std::vector<LeaderboardEntry> page;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        for (const auto& row :
             tx.Query("SELECT player_id, player_name, player_rank, score, tier_id, metadata, updated_at "
                      "FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2 "
                      "ORDER BY player_rank LIMIT $3 OFFSET $4",
                      {leaderboardId, weekStartMillis, limit, offset}))
            page.push_back(LeaderboardEntry{row.Text(0), row.Text(1), row.Int(2), row.Double(3), row.Text(4), row.Int(6),
                                            row.Text(5)});
    });
    return page;
}

} // namespace Tolvan::Cloud
