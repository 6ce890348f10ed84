#include "cloud/leaderboard/leaderboard_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cloud/wire/wire.h"
#include "cloud/identity/player_names.h"
#include "cloud/store/score_buckets.h"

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

LeaderboardService::~LeaderboardService() {
    StopArchiving();
}

int64_t LeaderboardService::WeekClockMillis(SqlTransaction& tx) const {
    if (!_config.weekFromStoreClock) return ToMillis(_config.clock());
    const char* sql = OnPostgres() ? "SELECT CAST(FLOOR(EXTRACT(EPOCH FROM clock_timestamp()) * 1000) AS BIGINT)"
                                   : "SELECT CAST(ROUND((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER)";
    return tx.Query(sql).at(0).Int(0);
}

int64_t LeaderboardService::CurrentWeekStart() {
    int64_t now = 0;
    if (_config.weekFromStoreClock) _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) { now = WeekClockMillis(tx); });
    else now = ToMillis(_config.clock());
    const int64_t week = WeekStartMillis(now);
    NoteWeek(week);
    return week;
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
    // Score writers take a lock that only the start of a week's move to the archive conflicts with:
    // they run side by side, and the move's start waits for those in flight. On SQLite every write
    // already holds the one database lock.
    if (OnPostgres()) tx.Execute("LOCK TABLE leaderboard_scores IN ROW EXCLUSIVE MODE");
}

void LeaderboardService::LockForArchiving(SqlTransaction& tx) const {
    // Waits for the score writers in flight and holds new ones back for as long as it takes to mark
    // a week closed. On SQLite the write transaction already is the one writer.
    if (OnPostgres()) tx.Execute("LOCK TABLE leaderboard_scores IN SHARE ROW EXCLUSIVE MODE");
}

std::string LeaderboardService::TierCase(SqlParams& params, int n) const {
    // The tier of each archived entry is frozen with it: CASE WHEN score >= cut-off THEN tier ... END.
    std::string tierCase = "CASE";
    for (size_t i = 0; i + 1 < _config.tiers.size(); ++i) {
        tierCase += fmt::format(" WHEN s.score >= ${} THEN ${}", n, n + 1);
        n += 2;
        params.emplace_back(_config.tiers[i].minScore);
        params.emplace_back(_config.tiers[i].id);
    }
    tierCase += fmt::format(" ELSE ${} END", n);
    params.emplace_back(_config.tiers.back().id);
    return tierCase;
}

std::optional<LeaderboardService::ClosedWeek> LeaderboardService::ReadClosedWeek(SqlTransaction& tx,
                                                                                const std::string& leaderboardId,
                                                                                int64_t week, bool forUpdate) {
    auto rows = tx.Query(std::string("SELECT ordered, done, archived, last_score, last_updated_at, last_player_id "
                                     "FROM leaderboard_closed_weeks WHERE leaderboard_id = $1 AND week_start = $2") +
                             (forUpdate && OnPostgres() ? " FOR UPDATE" : ""),
                         {leaderboardId, week});
    if (rows.empty()) return std::nullopt;
    const SqlRow& r = rows[0];
    ClosedWeek c;
    c.ordered = r.Int(0) != 0;
    c.done = r.Int(1) != 0;
    c.archived = r.Int(2);
    if (!r.IsNull(3)) {
        c.lastScore = r.Double(3);
        c.lastUpdatedAt = r.Int(4);
        c.lastPlayerId = r.Text(5);
    }
    return c;
}

// The standing entries of a week, best first: the next batch to move (read from the rank index,
// which is where every statement of a batch starts).
static const std::string kNextBatch =
    "SELECT leaderboard_id, week_start, player_id, score, metadata, updated_at FROM leaderboard_scores "
    "WHERE leaderboard_id = $1 AND week_start = $2 ORDER BY score DESC, updated_at ASC, player_id ASC LIMIT $3";
static const std::string kNextBatchIds =
    "SELECT player_id FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 "
    "ORDER BY score DESC, updated_at ASC, player_id ASC LIMIT $3";

// The oldest finished week of the leaderboard that has still to reach the archive.
std::optional<LeaderboardService::WeekToArchive> LeaderboardService::OldestWeekToArchive(
    const std::string& leaderboard) {
    std::optional<int64_t> week;
    std::optional<ClosedWeek> closed;
    bool archiveHolds = false; // entries of the week are archived already
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        const int64_t present = WeekStartMillis(WeekClockMillis(tx));
        // Only weeks before the present: a week written while a clock ran ahead waits for its time.
        for (const char* sql : {"SELECT MIN(week_start) FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start < $2",
                                "SELECT MIN(week_start) FROM leaderboard_closed_weeks WHERE leaderboard_id = $1 "
                                "AND done = 0 AND week_start < $2"}) {
            auto rows = tx.Query(sql, {leaderboard, present});
            if (!rows.at(0).IsNull(0)) week = std::min(week.value_or(INT64_MAX), rows[0].Int(0));
        }
        if (!week) return;
        closed = ReadClosedWeek(tx, leaderboard, *week, false);
        archiveHolds = !tx.Query("SELECT 1 FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2 LIMIT 1",
                                 {leaderboard, *week})
                            .empty();
    });
    if (!week) return std::nullopt;
    return WeekToArchive{*week, closed, archiveHolds};
}

bool LeaderboardService::CloseWeek(const std::string& leaderboard, int64_t w, bool archiveHolds) {
    // Close the week: from here on a score for it is placed among the archived entries. The lock
    // waits for the writers in flight, which may still be writing the week.
    bool stillRunning = false;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        LockForArchiving(tx);
        if (WeekStartMillis(WeekClockMillis(tx)) <= w) {
            stillRunning = true;
            return;
        }
        // Until the week is closed nothing but its move writes its archive, so what was read above holds.
        tx.Execute("INSERT INTO leaderboard_closed_weeks (leaderboard_id, week_start, ordered, done, archived) "
                   "VALUES ($1, $2, $3, 0, 0) ON CONFLICT (leaderboard_id, week_start) DO NOTHING",
                   {leaderboard, w, int64_t(archiveHolds ? 0 : 1)});
    });
    return !stillRunning;
}

int64_t LeaderboardService::InsertArchiveBatch(SqlTransaction& tx, const std::string& leaderboard, int64_t w,
                                               const ClosedWeek& closed, int64_t batch) {
    SqlParams params{leaderboard, w, batch, closed.archived};
    const std::string tierCase = TierCase(params, 5);
    int64_t n = 0;
    if (closed.ordered) {
        // Best first, each entry taking the next rank: the archive stays a prefix of the week's order.
        n = tx.Execute(fmt::format(
                           "INSERT INTO leaderboard_archive (leaderboard_id, week_start, player_id, player_name, "
                           "player_rank, score, tier_id, metadata, updated_at) "
                           "SELECT s.leaderboard_id, s.week_start, s.player_id, COALESCE(p.name, ''), "
                           "CAST($4 AS BIGINT) + ROW_NUMBER() OVER (ORDER BY {}) - 1, s.score, {}, s.metadata, s.updated_at "
                           "FROM ({}) s JOIN players p ON p.id = s.player_id",
                           kRankOrder, tierCase, kNextBatch),
                       params);
    } else {
        // The week has archived entries already (it was archived before, then opened again): the
        // better score of each player stays, and the week is ranked again once all are moved.
        n = tx.Execute(fmt::format(
                           "INSERT INTO leaderboard_archive (leaderboard_id, week_start, player_id, player_name, "
                           "player_rank, score, tier_id, metadata, updated_at) "
                           "SELECT s.leaderboard_id, s.week_start, s.player_id, COALESCE(p.name, ''), CAST($4 AS BIGINT), "
                           "s.score, {}, s.metadata, s.updated_at "
                           "FROM ({}) s JOIN players p ON p.id = s.player_id WHERE 1 = 1 "
                           "ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET "
                           "player_name = excluded.player_name, score = excluded.score, tier_id = excluded.tier_id, "
                           "metadata = excluded.metadata, updated_at = excluded.updated_at "
                           "WHERE excluded.score > leaderboard_archive.score",
                           tierCase, kNextBatch),
                       params);
    }
    return n;
}

void LeaderboardService::FinishArchivedWeek(SqlTransaction& tx, const std::string& leaderboard, int64_t w,
                                            const ClosedWeek& closed) {
    if (!closed.ordered)
        tx.Execute("UPDATE leaderboard_archive SET player_rank = r.new_rank FROM ("
                   "SELECT player_id, ROW_NUMBER() OVER (ORDER BY score DESC, updated_at ASC, player_id ASC) - 1 "
                   "AS new_rank FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2) r "
                   "WHERE leaderboard_archive.leaderboard_id = $1 AND leaderboard_archive.week_start = $2 "
                   "AND leaderboard_archive.player_id = r.player_id AND leaderboard_archive.player_rank <> r.new_rank",
                   {leaderboard, w});
    tx.Execute("DELETE FROM leaderboard_score_buckets WHERE leaderboard_id = $1 AND week_start = $2",
               {leaderboard, w});
    tx.Execute("UPDATE leaderboard_closed_weeks SET done = 1, archived = (SELECT COUNT(*) FROM leaderboard_archive "
               "WHERE leaderboard_id = $1 AND week_start = $2) WHERE leaderboard_id = $1 AND week_start = $2",
               {leaderboard, w});
}

void LeaderboardService::RecordArchiveProgress(SqlTransaction& tx, const std::string& leaderboard, int64_t w,
                                               const ClosedWeek& closed, int64_t archived) {
    auto last = tx.Query("SELECT score, updated_at, player_id FROM leaderboard_archive "
                         "WHERE leaderboard_id = $1 AND week_start = $2 AND player_rank = $3",
                         {leaderboard, w, archived - 1});
    SqlParams update{leaderboard, w, archived};
    std::string lastSql = ", last_score = NULL, last_updated_at = NULL, last_player_id = NULL";
    if (closed.ordered && !last.empty()) {
        lastSql = ", last_score = $4, last_updated_at = $5, last_player_id = $6";
        update.insert(update.end(), {last[0].Double(0), last[0].Int(1), last[0].Text(2)});
    }
    tx.Execute("UPDATE leaderboard_closed_weeks SET archived = $3" + lastSql +
                   " WHERE leaderboard_id = $1 AND week_start = $2",
               update);
}

void LeaderboardService::AfterWeekArchived(const std::string& leaderboard, int64_t w) {
    int64_t entries = 0;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        entries = tx.Query("SELECT archived FROM leaderboard_closed_weeks WHERE leaderboard_id = $1 AND week_start = $2",
                           {leaderboard, w})
                      .at(0)
                      .Int(0);
    });
    spdlog::info("Leaderboard {}: weekly reset, the week of {} archived with {} entries", leaderboard,
                 FormatIsoDate(w), entries);
    // After a bulk move the planner's picture of both tables is out of date; a rank counted with
    // a plan made from it can take seconds instead of milliseconds.
    if (OnPostgres()) {
        try {
            _store.Run(Store::Mode::Write, [](SqlTransaction& tx) {
                tx.Execute("ANALYZE leaderboard_scores");
                tx.Execute("ANALYZE leaderboard_archive");
            });
        } catch (const std::exception& e) {
            spdlog::warn("Leaderboard {}: refreshing the table statistics failed: {}", leaderboard, e.what());
        }
    }
}

bool LeaderboardService::ArchiveStep(const std::string& leaderboard, int64_t* moved) {
    std::lock_guard stepLock(_stepMutex);
    const auto next = OldestWeekToArchive(leaderboard);
    if (!next) return false;
    const int64_t w = next->week;
    if (!next->closed) return CloseWeek(leaderboard, w, next->archiveHolds);

    const int64_t batch = int64_t(_config.archiveBatchEntries);
    bool finished = false, stillRunning = false;
    int64_t total = 0;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        KeepRollOversOut(tx);
        auto c = ReadClosedWeek(tx, leaderboard, w, true);
        if (!c || c->done) return; // another instance finished it
        if (WeekStartMillis(WeekClockMillis(tx)) <= w) {
            stillRunning = true; // the clock went back: the week is not over
            return;
        }
        const int64_t n = InsertArchiveBatch(tx, leaderboard, w, *c, batch);
        const int64_t taken = tx.Execute("DELETE FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 "
                                         "AND player_id IN (" + kNextBatchIds + ")",
                                         {leaderboard, w, batch});
        total = taken;
        if (taken < batch) {
            FinishArchivedWeek(tx, leaderboard, w, *c);
            finished = true;
            return;
        }
        RecordArchiveProgress(tx, leaderboard, w, *c, c->archived + n);
    });
    if (moved) *moved += total;
    if (stillRunning) return false;
    if (finished) AfterWeekArchived(leaderboard, w);
    return true;
}

int64_t LeaderboardService::ArchiveFinishedWeeks() {
    int64_t moved = 0;
    for (const auto& leaderboard : _config.leaderboards)
        while (ArchiveStep(leaderboard, &moved)) {
        }
    _archiveMoved.notify_all();
    return moved;
}

void LeaderboardService::ArchiveLoop() {
    std::unique_lock lock(_archiveMutex);
    while (!_stopping) {
        _wakeUp = false;
        lock.unlock();
        for (const auto& leaderboard : _config.leaderboards) {
            try {
                int64_t moved = 0;
                while (ArchiveStep(leaderboard, &moved)) {
                    _archiveMoved.notify_all();
                    // Room for the writers between batches (SQLite has one writer at a time).
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    std::lock_guard check(_archiveMutex);
                    if (_stopping) break;
                }
            } catch (const std::exception& e) {
                spdlog::warn("Leaderboard {}: archiving failed, tried again soon: {}", leaderboard, e.what());
            }
        }
        _archiveMoved.notify_all();
        lock.lock();
        _archiveWake.wait_for(lock, std::chrono::seconds(1), [&] { return _stopping || _wakeUp; });
    }
}

void LeaderboardService::StartArchiving() {
    std::lock_guard lock(_archiveMutex);
    if (_archiver.joinable()) return;
    _stopping = false;
    _archiver = std::thread([this] { ArchiveLoop(); });
}

void LeaderboardService::StopArchiving() {
    {
        std::lock_guard lock(_archiveMutex);
        _stopping = true;
    }
    _archiveWake.notify_all();
    if (_archiver.joinable()) _archiver.join();
}

void LeaderboardService::NoteWeek(int64_t week) {
    if (_seenWeek.load() == week) return;
    _seenWeek.store(week);
    {
        std::lock_guard lock(_archiveMutex);
        _wakeUp = true;
    }
    _archiveWake.notify_all();
}

bool LeaderboardService::ArchivePending(const std::string& leaderboard) {
    bool pending = false;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        const int64_t present = WeekStartMillis(WeekClockMillis(tx));
        NoteWeek(present);
        pending = !tx.Query("SELECT 1 FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start < $2 LIMIT 1",
                            {leaderboard, present})
                       .empty() ||
                  !tx.Query("SELECT 1 FROM leaderboard_closed_weeks WHERE leaderboard_id = $1 AND done = 0 "
                            "AND week_start < $2 LIMIT 1",
                            {leaderboard, present})
                       .empty();
    });
    return pending;
}

void LeaderboardService::WaitForArchive(const std::string& leaderboard) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (ArchivePending(leaderboard)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw ApiError(503, ErrorCodes::kStoreUnavailable,
                           "the past week is still on its way to the archive; try again shortly");
        {
            std::lock_guard lock(_archiveMutex);
            _wakeUp = true;
        }
        _archiveWake.notify_all();
        std::unique_lock lock(_archiveMutex);
        _archiveMoved.wait_for(lock, std::chrono::milliseconds(50));
    }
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
    std::optional<LeaderboardEntry> entry;
    int64_t week = 0;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        week = WeekStartMillis(WeekClockMillis(tx));
        entry = ReadEntry(tx, leaderboardId, week, playerId);
    });
    NoteWeek(week);
    return entry;
}

void LeaderboardService::WriteStanding(SqlTransaction& tx, const std::string& lb, int64_t week,
                                       const std::string& playerId, double score, const std::string& metadata,
                                       int64_t now) {
    auto before = tx.Query("SELECT score FROM leaderboard_scores "
                           "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                           {lb, week, playerId});
    const int64_t changed = tx.Execute(
        "INSERT INTO leaderboard_scores (leaderboard_id, week_start, player_id, score, metadata, updated_at) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET "
        "score = excluded.score, metadata = excluded.metadata, updated_at = excluded.updated_at "
        "WHERE excluded.score > leaderboard_scores.score",
        {lb, week, playerId, score, metadata, now});
    if (changed > 0)
        MoveBetweenBuckets(tx, lb, week, before.empty() ? std::nullopt : std::optional(before[0].Double(0)), score);
}

// Whether an entry (score, time, player) comes after another in the rank order.
static bool RanksAfter(double score, int64_t time, const std::string& player, double otherScore, int64_t otherTime,
                       const std::string& otherPlayer) {
    if (score != otherScore) return score < otherScore;
    if (time != otherTime) return time > otherTime;
    return player > otherPlayer;
}

void LeaderboardService::PlaceLateScore(SqlTransaction& tx, const std::string& lb, int64_t week, const ClosedWeek& closed,
                                        const std::string& playerId, double score, const std::string& metadata,
                                        int64_t now) {
    const SqlParams key{lb, week, playerId};
    // A move that merges with archived entries ranks the whole week at its end: the score waits among
    // the standing entries.
    if (!closed.ordered && !closed.done) {
        WriteStanding(tx, lb, week, playerId, score, metadata, now);
        return;
    }
    auto archived = tx.Query("SELECT score, player_rank FROM leaderboard_archive "
                             "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                             key);
    auto standing = tx.Query("SELECT score FROM leaderboard_scores "
                             "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                             key);
    if (!archived.empty() && score <= archived[0].Double(0)) return;
    if (!standing.empty() && score <= standing[0].Double(0)) return;

    int64_t count = closed.archived;
    if (!archived.empty()) {
        // The entry leaves its place; those after it move up one.
        const int64_t rank = archived[0].Int(1);
        tx.Execute("DELETE FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3", key);
        tx.Execute("UPDATE leaderboard_archive SET player_rank = player_rank - 1 "
                   "WHERE leaderboard_id = $1 AND week_start = $2 AND player_rank > $3",
                   {lb, week, rank});
        --count;
    }
    // While the week is still moving, an entry that ranks after the last one moved waits for the move.
    const bool afterMoved = !closed.done && (!closed.lastScore || RanksAfter(score, now, playerId, *closed.lastScore,
                                                                            closed.lastUpdatedAt, closed.lastPlayerId));
    if (afterMoved) {
        WriteStanding(tx, lb, week, playerId, score, metadata, now);
    } else {
        if (!standing.empty()) {
            tx.Execute("DELETE FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2 AND player_id = $3",
                       key);
            if (!closed.done)
                tx.Execute("UPDATE leaderboard_score_buckets SET entries = entries - 1 "
                           "WHERE leaderboard_id = $1 AND week_start = $2 AND bucket = $3",
                           {lb, week, ScoreBucket(standing[0].Double(0))});
        }
        // The place of the first archived entry that ranks after the score; those from it on move down one.
        auto next = tx.Query("SELECT player_rank FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2 "
                             "AND score <= $3 AND (score < $3 OR updated_at > $4 OR (updated_at = $4 AND player_id > $5)) "
                             "ORDER BY score DESC, updated_at ASC, player_id ASC LIMIT 1",
                             {lb, week, score, now, playerId});
        const int64_t rank = next.empty() ? count : next[0].Int(0);
        tx.Execute("UPDATE leaderboard_archive SET player_rank = player_rank + 1 "
                   "WHERE leaderboard_id = $1 AND week_start = $2 AND player_rank >= $3",
                   {lb, week, rank});
        auto name = tx.Query("SELECT COALESCE(name, '') FROM players WHERE id = $1", {playerId});
        tx.Execute("INSERT INTO leaderboard_archive (leaderboard_id, week_start, player_id, player_name, player_rank, "
                   "score, tier_id, metadata, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                   {lb, week, playerId, name.at(0).Text(0), rank, score, TierOf(score), metadata, now});
        ++count;
    }
    tx.Execute("UPDATE leaderboard_closed_weeks SET archived = $3 WHERE leaderboard_id = $1 AND week_start = $2",
               {lb, week, count});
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
    if (metadata && !IsPrintableText(*metadata))
        throw ApiError(400, ErrorCodes::kInvalidRequest,
                       "metadata must be printable text: no control, format or private-use characters, no markup");
    int64_t week = 0;
    bool late = false, reopened = false;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        late = reopened = false;
        KeepRollOversOut(tx);
        // Read inside the transaction: a week's move that started before this point has seen every
        // earlier write.
        const int64_t now = WeekClockMillis(tx);
        week = WeekStartMillis(now);
        // One submit of a player at a time (on SQLite the write lock already is that), so that
        // the score read here is still the one replaced below.
        if (OnPostgres()) tx.Query("SELECT 1 FROM players WHERE id = $1 FOR NO KEY UPDATE", {playerId});
        EnsureName(tx, playerId, now);
        if (auto closed = ReadClosedWeek(tx, leaderboardId, week, true)) {
            if (now >= week + kMillisPerWeek - kLateScoreMillis) {
                // Written just before the week ended, by a clock a little behind: the score joins the
                // archived week in its place, and no other entry is ranked again.
                late = true;
                PlaceLateScore(tx, leaderboardId, week, *closed, playerId, score, metadata.value_or(""), now);
                return;
            }
            // The week was archived days before its end (a clock that ran ahead): it opens again with
            // its entries, and is archived again when it really ends.
            reopened = true;
            tx.Execute("INSERT INTO leaderboard_scores (leaderboard_id, week_start, player_id, score, metadata, updated_at) "
                       "SELECT leaderboard_id, week_start, player_id, score, metadata, updated_at FROM leaderboard_archive "
                       "WHERE leaderboard_id = $1 AND week_start = $2 AND player_id IN (SELECT id FROM players) "
                       "ON CONFLICT (leaderboard_id, week_start, player_id) DO UPDATE SET score = excluded.score, "
                       "metadata = excluded.metadata, updated_at = excluded.updated_at "
                       "WHERE excluded.score > leaderboard_scores.score",
                       {leaderboardId, week});
            tx.Execute("DELETE FROM leaderboard_archive WHERE leaderboard_id = $1 AND week_start = $2", {leaderboardId, week});
            tx.Execute("DELETE FROM leaderboard_closed_weeks WHERE leaderboard_id = $1 AND week_start = $2",
                       {leaderboardId, week});
            tx.Execute("DELETE FROM leaderboard_score_buckets WHERE leaderboard_id = $1 AND week_start = $2",
                       {leaderboardId, week});
            std::map<int64_t, int64_t> buckets;
            for (const SqlRow& row : tx.Query("SELECT score FROM leaderboard_scores WHERE leaderboard_id = $1 AND week_start = $2",
                                              {leaderboardId, week}))
                ++buckets[ScoreBucket(row.Double(0))];
            for (const auto& [bucket, entries] : buckets)
                tx.Execute("INSERT INTO leaderboard_score_buckets (leaderboard_id, week_start, bucket, entries) "
                           "VALUES ($1, $2, $3, $4)",
                           {leaderboardId, week, bucket, entries});
        }
        WriteStanding(tx, leaderboardId, week, playerId, score, metadata.value_or(""), now);
    });
    NoteWeek(week);
    if (late) spdlog::warn("Leaderboard {}: a score for the archived week {} was archived late", leaderboardId,
                           FormatIsoDate(week));
    if (reopened)
        spdlog::warn("Leaderboard {}: the week {} had been archived before its end (a clock ahead of time); "
                     "it is open again", leaderboardId, FormatIsoDate(week));
    // The rank is counted in a read of its own: counting is the slow part and need not hold up writers.
    // A reset may have moved the entry to the archive since, with its final rank.
    std::optional<LeaderboardEntry> entry;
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
    const double low = _config.tiers[tier].minScore;
    std::vector<LeaderboardEntry> page;
    int64_t week = 0;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        week = WeekStartMillis(WeekClockMillis(tx));
        const int64_t above = tier == 0 ? 0 : CountAtLeast(tx, leaderboardId, week, _config.tiers[tier - 1].minScore);
        // The page starts at the entry ranked `above + offset` of the whole week. Whole buckets are
        // counted off from the top; inside the bucket that holds the start, the entries before it are
        // stepped over on the rank index alone.
        const int64_t start = above + offset;
        int64_t counted = 0;
        std::optional<int64_t> startBucket;
        for (const SqlRow& row : tx.Query("SELECT bucket, entries FROM leaderboard_score_buckets "
                                          "WHERE leaderboard_id = $1 AND week_start = $2 AND entries > 0 "
                                          "ORDER BY bucket DESC",
                                          {leaderboardId, week})) {
            if (counted + row.Int(1) > start) {
                startBucket = row.Int(0);
                break;
            }
            counted += row.Int(1);
        }
        if (!startBucket) return; // past the last entry
        const int64_t inside = start - counted;
        if (inside > _config.maxStepsInsideScoreBucket)
            throw ApiError(400, ErrorCodes::kInvalidRequest,
                           fmt::format("this offset lies too deep among entries of nearly equal score; "
                                       "at most {} such entries can be stepped over",
                                       _config.maxStepsInsideScoreBucket));
        auto rows = tx.Query(
            // The entries stepped over are read from the rank index alone; only the page's own rows
            // are looked up.
            fmt::format("SELECT s.player_id, COALESCE(p.name, ''), s.score, s.metadata, s.updated_at "
                        "FROM (SELECT player_id FROM leaderboard_scores "
                        "WHERE leaderboard_id = $1 AND week_start = $2 AND score >= $3 AND score < $4 "
                        "ORDER BY score DESC, updated_at ASC, player_id ASC LIMIT $5 OFFSET $6) k "
                        "JOIN leaderboard_scores s ON s.leaderboard_id = $1 AND s.week_start = $2 "
                        "AND s.player_id = k.player_id JOIN players p ON p.id = s.player_id ORDER BY {}",
                        kRankOrder),
            {leaderboardId, week, low, ScoreBucketLow(*startBucket + 1), limit, inside});
        for (size_t i = 0; i < rows.size(); ++i) {
            LeaderboardEntry e;
            e.playerId = rows[i].Text(0);
            e.playerName = rows[i].Text(1);
            e.score = rows[i].Double(2);
            e.metadata = rows[i].Text(3);
            e.updatedAtMillis = rows[i].Int(4);
            e.rank = start + int64_t(i);
            e.tierId = _config.tiers[tier].id;
            page.push_back(std::move(e));
        }
    });
    NoteWeek(week);
    return page;
}

std::vector<ArchivedWeek> LeaderboardService::ArchivedWeeks(const std::string& leaderboardId) {
    CheckLeaderboard(leaderboardId);
    WaitForArchive(leaderboardId);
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
    WaitForArchive(leaderboardId);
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
