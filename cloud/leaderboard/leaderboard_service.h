#pragma once
// Leaderboards of best scores per player, cut into tiers by score, ranked from 0 for the top, reset
// every Monday 00:00 UTC with the past week's final standings archived.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/config/service_config.h"
#include "cloud/store/store.h"

namespace Tolvan::Cloud {

struct LeaderboardEntry {
    std::string playerId;
    std::string playerName;
    int64_t rank = 0;
    double score = 0;
    std::string tierId;
    int64_t updatedAtMillis = 0;
    std::string metadata;
};

struct ArchivedWeek {
    int64_t weekStartMillis = 0;
    int64_t entries = 0;
};

inline constexpr size_t kMaxMetadataLength = 1024;
inline constexpr int64_t kMaxPageLimit = 50;
// A score whose week has been archived is a late one (a request in flight at midnight, a clock a
// little behind) when it was written this close to the week's end; written earlier, the week was
// archived too soon (a clock that ran ahead) and opens again.
inline constexpr int64_t kLateScoreMillis = 3600 * 1000;

class LeaderboardService {
public:
    LeaderboardService(Store& store, const ServiceConfig& config);
    ~LeaderboardService(); // stops archiving

    // Starts moving finished weeks to the archive in the background (and looking for them again
    // every so often). The service listens first: nothing waits for this.
    void StartArchiving();
    void StopArchiving();

    std::optional<LeaderboardEntry> GetEntry(const std::string& leaderboardId, const std::string& playerId);
    // Keeps the better of the stored and the submitted score; answers the player's entry.
    LeaderboardEntry Submit(const std::string& leaderboardId, const std::string& playerId, double score,
                            const std::optional<std::string>& metadata);
    // Entries of one tier, best first, `offset` entries into the tier.
    std::vector<LeaderboardEntry> TierPage(const std::string& leaderboardId, const std::string& tierId, int64_t offset,
                                           int64_t limit);
    // The archive waits (a bounded time) for finished weeks still on their way to it.
    std::vector<ArchivedWeek> ArchivedWeeks(const std::string& leaderboardId);
    std::vector<LeaderboardEntry> ArchivePage(const std::string& leaderboardId, int64_t weekStartMillis, int64_t offset,
                                              int64_t limit);

    // Start of the running week, by the clock that decides weeks.
    int64_t CurrentWeekStart();
    std::string TierOf(double score) const;
    // Throw ApiError 404 for ids the configuration does not hold.
    void CheckLeaderboard(const std::string& leaderboardId) const;
    size_t TierIndex(const std::string& tierId) const;
    // Moves what is finished to the archive now, on the caller's thread; answers the entries moved.
    int64_t ArchiveFinishedWeeks();

private:
    struct ClosedWeek {
        bool ordered = false, done = false;
        int64_t archived = 0;
        std::optional<double> lastScore;
        int64_t lastUpdatedAt = 0;
        std::string lastPlayerId;
    };

    // "Now" in milliseconds by the clock that decides weeks (inside a transaction: the store's).
    int64_t WeekClockMillis(SqlTransaction& tx) const;
    std::optional<LeaderboardEntry> ReadEntry(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                                              const std::string& playerId);
    std::optional<LeaderboardEntry> ReadArchivedEntry(SqlTransaction& tx, const std::string& leaderboardId,
                                                      int64_t week, const std::string& playerId);
    std::optional<ClosedWeek> ReadClosedWeek(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                                             bool forUpdate);
    // Keeps the better of the standing and the given score of the player in the week, with the buckets in step.
    void WriteStanding(SqlTransaction& tx, const std::string& leaderboardId, int64_t week, const std::string& playerId,
                       double score, const std::string& metadata, int64_t now);
    // Places a score written for a week whose move to the archive has begun: among the archived
    // entries (those after it move down one), or among the standing ones while the move has not
    // reached its place yet.
    void PlaceLateScore(SqlTransaction& tx, const std::string& leaderboardId, int64_t week, const ClosedWeek& closed,
                        const std::string& playerId, double score, const std::string& metadata, int64_t now);
    // One step of archiving the oldest finished week of a leaderboard; false when there is none.
    bool ArchiveStep(const std::string& leaderboardId, int64_t* moved);
    struct WeekToArchive {
        int64_t week = 0;
        std::optional<ClosedWeek> closed; // none: its move has not begun
        bool archiveHolds = false;        // entries of the week are archived already
    };
    std::optional<WeekToArchive> OldestWeekToArchive(const std::string& leaderboardId);
    // Begins the week's move; false while the week is still running by the clock that decides weeks.
    bool CloseWeek(const std::string& leaderboardId, int64_t week, bool archiveHolds);
    // Copies the next batch of the week's standing entries into the archive; answers the rows written.
    int64_t InsertArchiveBatch(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                               const ClosedWeek& closed, int64_t batch);
    // After the last batch: the week ranked again where needed, its buckets gone, marked done.
    void FinishArchivedWeek(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                            const ClosedWeek& closed);
    // Between batches: how many entries are archived and, for an ordered move, the last one moved.
    void RecordArchiveProgress(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                               const ClosedWeek& closed, int64_t archived);
    // The log line of the weekly reset, and fresh table statistics on PostgreSQL.
    void AfterWeekArchived(const std::string& leaderboardId, int64_t week);
    // Whether a finished week of the leaderboard has still to reach the archive.
    bool ArchivePending(const std::string& leaderboardId);
    void WaitForArchive(const std::string& leaderboardId);
    std::string TierCase(SqlParams& params, int firstParam) const;
    // Entries of the week with a score of at least `low`.
    int64_t CountAtLeast(SqlTransaction& tx, const std::string& leaderboardId, int64_t week, double low);
    // Keeps the bucket counts in step with an entry whose score went from `from` (none: a new entry) to `to`.
    void MoveBetweenBuckets(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                            std::optional<double> from, double to);
    void KeepRollOversOut(SqlTransaction& tx) const;
    void LockForArchiving(SqlTransaction& tx) const;
    bool OnPostgres() const;
    // Wakes the archiver when the week has turned since it last looked.
    void NoteWeek(int64_t week);
    void ArchiveLoop();

    Store& _store;
    const ServiceConfig& _config;
    std::atomic<int64_t> _seenWeek{INT64_MIN};

    std::mutex _archiveMutex;
    std::condition_variable _archiveWake;   // the archiver waits on it
    std::condition_variable _archiveMoved;  // readers of the archive wait on it
    bool _stopping = false, _wakeUp = false;
    std::thread _archiver;
    std::mutex _stepMutex; // one archive step of this instance at a time
};

} // namespace Tolvan::Cloud
