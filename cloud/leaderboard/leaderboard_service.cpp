#include "cloud/leaderboard/leaderboard_service.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cloud/api/api_error.h"
#include "cloud/identity/player_names.h"
#include "cloud/leaderboard/score_buckets.h"

namespace Tolvan::Cloud {

// One order everywhere: higher score first, then whoever got there earlier, then player id.
static constexpr const char* kRankOrder = "s.score DESC, s.updated_at ASC, s.player_id ASC";

// The entries of a week (leaderboard $1, week $2) in the score buckets above bucket $3, and those
// of bucket $3 scoring from $4 up to the bucket's end, $5 (a count of entries scoring at least $4).
static const std::string kEntriesFromScore =
    "CAST(COALESCE((SELECT SUM(entries) FROM leaderboard_score_buckets "
    "WHERE leaderboard_id = $1 AND week_start = $2 AND bucket > $3), 0) AS BIGINT)"
    " + (SELECT COUNT(*) FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2"
    " AND score >= $4 AND score < $5)";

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

bool LeaderboardService::OnPostgres() const {
    return _store.Kind() == "postgresql";
}

void LeaderboardService::KeepRollOversOut(SqlTransaction& tx) const {
    // Score writers take a lock that only a weekly reset's lock conflicts with: they run side by side,
    // and a reset waits for those in flight, then holds new ones back until its move is done. On
    // SQLite every write already holds the one database lock.
    if (OnPostgres()) tx.Execute("LOCK TABLE leaderboard_scores IN ROW EXCLUSIVE MODE");
}

void LeaderboardService::LockForArchiving(SqlTransaction& tx) const {
    // Waits for the score writers in flight and holds new ones (and other archivers) back. On SQLite
    // the write transaction already is the one writer.
    if (OnPostgres()) {
        tx.Execute("LOCK TABLE leaderboard_scores IN SHARE ROW EXCLUSIVE MODE");
        tx.Execute("LOCK TABLE leaderboard_archive IN SHARE ROW EXCLUSIVE MODE");
    }
}

int64_t LeaderboardService::ArchiveWeeksBefore(SqlTransaction& tx, const std::string& leaderboard, int64_t week) {
    LockForArchiving(tx);
    auto weeks = tx.Query("SELECT DISTINCT week_start FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start < $2",
                          {leaderboard, week});
    if (weeks.empty()) return 0;

    // The tier of each archived entry is frozen with it: CASE WHEN score >= cut-off THEN tier ... END.
    SqlParams params{leaderboard, int64_t(0)};
    std::string tierCase = "CASE";
    int n = 3;
    for (size_t i = 0; i + 1 < _config.tiers.size(); ++i) {
        tierCase += fmt::format(" WHEN s.score >= ${} THEN ${}", n, n + 1);
        n += 2;
        params.emplace_back(_config.tiers[i].minScore);
        params.emplace_back(_config.tiers[i].id);
    }
    tierCase += fmt::format(" ELSE ${} END", n);
    params.emplace_back(_config.tiers.back().id);
    // A week archived before may get a late entry (a score written just as the week ended): the better
    // score stays, and the week's ranks are counted again below.
    const std::string mergeSql = fmt::format(
        "INSERT INTO leaderboard_archive (leaderboard_id, week_start, player_id, player_name, player_rank, score, "
        "tier_id, metadata, updated_at) "
        "SELECT s.leaderboard_id, s.week_start, s.player_id, COALESCE(p.name, ''), 0, s.score, {}, s.metadata, "
        "s.updated_at FROM leaderboard_scores s JOIN players p ON p.id = s.player_id "
        "WHERE s.leaderboard_id = $1 AND s.week_start = $2 "
        "ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET player_name = excluded.player_name, "
        "score = excluded.score, tier_id = excluded.tier_id, metadata = excluded.metadata, "
        "updated_at = excluded.updated_at WHERE excluded.score > leaderboard_archive.score",
        tierCase);
    int64_t moved = 0;
    for (const auto& row : weeks) {
        const int64_t w = row.Int(0);
        params[1] = w;
        moved += tx.Execute(mergeSql, params);
        tx.Execute("DELETE FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2", {leaderboard, w});
        tx.Execute("DELETE FROM leaderboard_score_buckets WHERE leaderboard_id = $1 AND week_start = $2",
                   {leaderboard, w});
        tx.Execute("UPDATE leaderboard_archive SET player_rank = r.new_rank FROM ("
                   "SELECT player_id, ROW_NUMBER() OVER (ORDER BY score DESC, updated_at ASC, player_id ASC) - 1 AS new_rank "
                   "FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2) r "
                   "WHERE leaderboard_archive.leaderboard_id = $1 AND leaderboard_archive.week_start = $2 "
                   "AND leaderboard_archive.player_id = r.player_id AND leaderboard_archive.player_rank <> r.new_rank",
                   {leaderboard, w});
    }
    return moved;
}

void LeaderboardService::RollOver() {
    const int64_t week = CurrentWeekStart();
    if (_rolledWeek.load() >= week) return;
    std::lock_guard lock(_rollMutex);
    if (_rolledWeek.load() >= week) return;

    int64_t rolledTo = week;
    for (const auto& leaderboard : _config.leaderboards) {
        int64_t archived = 0;
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            // The week is decided inside the transaction, after the locks: whatever was written before
            // belongs to the weeks moved here, whatever is written after sees the new week.
            rolledTo = CurrentWeekStart();
            archived = ArchiveWeeksBefore(tx, leaderboard, rolledTo);
        });
        if (archived > 0)
            spdlog::info("Leaderboard {}: weekly reset, {} entries archived before {}", leaderboard, archived,
                         FormatIsoDate(rolledTo));
    }
    _rolledWeek.store(rolledTo);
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
    // Ahead of the entry: every entry scoring at least as much, less the ties that got there later
    // and the entry itself.
    static const std::string rankSql =
        "SELECT " + kEntriesFromScore +
        " - (SELECT COUNT(*) FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 AND score = $4"
        " AND (updated_at > $6 OR (updated_at = $6 AND player_id >= $7)))";
    const int64_t bucket = ScoreBucket(e.score);
    auto rank = tx.Query(rankSql, {leaderboardId, week, bucket, e.score, ScoreBucketLow(bucket + 1),
                                   e.updatedAtMillis, playerId});
    e.rank = rank.at(0).Int(0);
    return e;
}

int64_t LeaderboardService::CountAtLeast(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                                         double low) {
    static const std::string countSql = "SELECT " + kEntriesFromScore;
    const int64_t bucket = ScoreBucket(low);
    return tx.Query(countSql, {leaderboardId, week, bucket, low, ScoreBucketLow(bucket + 1)}).at(0).Int(0);
}

void LeaderboardService::MoveBetweenBuckets(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                                            std::optional<double> from, double to) {
    const int64_t toBucket = ScoreBucket(to);
    // A score only rises, so the old bucket is never above the new one: every writer touches bucket
    // rows in rising order, and two of them cannot wait for each other.
    if (from) {
        const int64_t fromBucket = ScoreBucket(*from);
        if (fromBucket == toBucket) return;
        tx.Execute("UPDATE leaderboard_score_buckets SET entries = entries - 1 "
                   "WHERE leaderboard_id = $1 AND week_start = $2 AND bucket = $3",
                   {leaderboardId, week, fromBucket});
    }
    tx.Execute("INSERT INTO leaderboard_score_buckets (leaderboard_id, week_start, bucket, entries) "
               "VALUES ($1, $2, $3, 1) ON CONFLICT (leaderboard_id, week_start, bucket) "
               "DO UPDATE SET entries = leaderboard_score_buckets.entries + 1",
               {leaderboardId, week, toBucket});
}

std::optional<LeaderboardEntry> LeaderboardService::ReadArchivedEntry(SqlTransaction& tx,
                                                                      const std::string& leaderboardId, int64_t week,
                                                                      const std::string& playerId) {
    auto rows = tx.Query("SELECT player_name, player_rank, score, tier_id, metadata, updated_at FROM leaderboard_archive "
                         "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                         {leaderboardId, week, playerId});
    if (rows.empty()) return std::nullopt;
    const SqlRow& r = rows[0];
    return LeaderboardEntry{playerId, r.Text(0), r.Int(1), r.Double(2), r.Text(3), r.Int(5), r.Text(4)};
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
    int64_t week = 0;
    bool late = false;
    std::optional<LeaderboardEntry> entry;
    // A score for a week already archived takes the archiving locks. Taking them after the writers'
    // lock would deadlock two such scores against each other, so a submit that finds itself late
    // starts over with the archiving locks first.
    struct StartOverLate {};
    bool archivingLocks = false;
    for (;;) {
        try {
            _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
                if (archivingLocks) LockForArchiving(tx);
                else KeepRollOversOut(tx);
                // Read inside the transaction: a reset that ran before this point has seen every earlier write.
                const int64_t now = ToMillis(_config.clock());
                week = WeekStartMillis(now);
                // A clock behind the instance that already reset this week: the score joins the archived
                // week rather than waiting in a week nobody will archive again.
                auto archived = tx.Query("SELECT MAX(week_start) FROM leaderboard_archive WHERE leaderboard_id = $1",
                                         {leaderboardId});
                late = !archived.at(0).IsNull(0) && archived[0].Int(0) >= week;
                if (late && OnPostgres() && !archivingLocks) throw StartOverLate{};
                // One submit of a player at a time (on SQLite the write lock already is that), so that
                // the score read here is still the one replaced below.
                if (OnPostgres()) tx.Query("SELECT 1 FROM players WHERE id = $1 FOR NO KEY UPDATE", {playerId});
                EnsureName(tx, playerId, now);
                auto before = tx.Query("SELECT score FROM leaderboard_scores "
                                       "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                                       {leaderboardId, week, playerId});
                const int64_t changed = tx.Execute(
                    "INSERT INTO leaderboard_scores (leaderboard_id, week_start, player_id, score, metadata, "
                    "updated_at) VALUES ($1, $2, $3, $4, $5, $6) "
                    "ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET score = excluded.score, "
                    "metadata = excluded.metadata, updated_at = excluded.updated_at "
                    "WHERE excluded.score > leaderboard_scores.score",
                    {leaderboardId, week, playerId, score, metadata.value_or(""), now});
                if (changed > 0)
                    MoveBetweenBuckets(tx, leaderboardId, week,
                                       before.empty() ? std::nullopt : std::optional(before[0].Double(0)), score);
                if (late) ArchiveWeeksBefore(tx, leaderboardId, week + kMillisPerWeek);
            });
            break;
        } catch (const StartOverLate&) {
            archivingLocks = true;
        }
    }
    if (late) spdlog::warn("Leaderboard {}: a score for the archived week {} was archived late", leaderboardId,
                           FormatIsoDate(week));
    // The rank is counted in a read of its own: counting is the slow part and need not hold up writers.
    // A reset may have moved the entry to the archive since, with its final rank.
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        entry = ReadEntry(tx, leaderboardId, week, playerId);
        if (!entry) entry = ReadArchivedEntry(tx, leaderboardId, week, playerId);
    });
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
            above = CountAtLeast(tx, leaderboardId, week, high);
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
