#pragma once
// Leaderboards of best scores per player, cut into tiers by score, ranked from 0 for the top, reset
// every Monday 00:00 UTC with the past week's final standings archived.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/service_config.h"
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

class LeaderboardService {
public:
    LeaderboardService(Store& store, const ServiceConfig& config);

    std::optional<LeaderboardEntry> GetEntry(const std::string& leaderboardId, const std::string& playerId);
    // Keeps the better of the stored and the submitted score; answers the player's entry.
    LeaderboardEntry Submit(const std::string& leaderboardId, const std::string& playerId, double score,
                            const std::optional<std::string>& metadata);
    // Entries of one tier, best first, `offset` entries into the tier.
    std::vector<LeaderboardEntry> TierPage(const std::string& leaderboardId, const std::string& tierId, int64_t offset,
                                           int64_t limit);
    std::vector<ArchivedWeek> ArchivedWeeks(const std::string& leaderboardId);
    std::vector<LeaderboardEntry> ArchivePage(const std::string& leaderboardId, int64_t weekStartMillis, int64_t offset,
                                              int64_t limit);

    int64_t CurrentWeekStart() const;
    std::string TierOf(double score) const;
    // Throw ApiError 404 for ids the configuration does not hold.
    void CheckLeaderboard(const std::string& leaderboardId) const;
    size_t TierIndex(const std::string& tierId) const;
    // Archives every finished week's standings; cheap once the running week is known to be clean.
    void RollOver();

private:
    std::optional<LeaderboardEntry> ReadEntry(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                                              const std::string& playerId);
    std::optional<LeaderboardEntry> ReadArchivedEntry(SqlTransaction& tx, const std::string& leaderboardId,
                                                      int64_t week, const std::string& playerId);
    // Moves every entry of the weeks before `week` into the archive (merging with what a week has
    // there already) and ranks those weeks again; answers the entries moved.
    int64_t ArchiveWeeksBefore(SqlTransaction& tx, const std::string& leaderboard, int64_t week);
    // Entries of the week with a score of at least `low`.
    int64_t CountAtLeast(SqlTransaction& tx, const std::string& leaderboardId, int64_t week, double low);
    // Keeps the bucket counts in step with an entry whose score went from `from` (none: a new entry) to `to`.
    void MoveBetweenBuckets(SqlTransaction& tx, const std::string& leaderboardId, int64_t week,
                            std::optional<double> from, double to);
    void KeepRollOversOut(SqlTransaction& tx) const;
    void LockForArchiving(SqlTransaction& tx) const;
    bool OnPostgres() const;

    Store& _store;
    const ServiceConfig& _config;
    std::mutex _rollMutex;
    std::atomic<int64_t> _rolledWeek{INT64_MIN};
};

} // namespace Tolvan::Cloud
