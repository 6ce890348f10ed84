#include "cloud/store/score_buckets.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace Tolvan::Cloud {

int64_t ScoreBucket(double score) {
    if (!(score >= 1.0)) return 0;
    int exponent = 0;
    // score = m * 2^exponent with m in [0.5, 1): the score lies in the doubling [2^(exponent-1), 2^exponent).
    // (2m - 1) is exact, and so is scaling it by a power of two, so the floor cuts exactly.
    const double m = std::frexp(score, &exponent);
    const auto part = int64_t(std::floor((2.0 * m - 1.0) * kScoreBucketsPerDoubling));
    return 1 + int64_t(exponent - 1) * kScoreBucketsPerDoubling + part;
}

double ScoreBucketLow(int64_t bucket) {
    if (bucket <= 0) return 0.0;
    const int64_t doubling = (bucket - 1) / kScoreBucketsPerDoubling;
    const int64_t part = (bucket - 1) % kScoreBucketsPerDoubling;
    return std::ldexp(1.0 + double(part) / kScoreBucketsPerDoubling, int(doubling));
}

void CountScoreBuckets(SqlTransaction& tx) {
    std::map<std::tuple<std::string, int64_t, int64_t>, int64_t> counts;
    for (const SqlRow& row : tx.Query("SELECT leaderboard_id, week_start, score FROM leaderboard_scores"))
        ++counts[{row.Text(0), row.Int(1), ScoreBucket(row.Double(2))}];
    tx.Execute("DELETE FROM leaderboard_score_buckets");
    for (const auto& [key, entries] : counts)
        tx.Execute("INSERT INTO leaderboard_score_buckets (leaderboard_id, week_start, bucket, entries) "
                   "VALUES ($1, $2, $3, $4)",
                   {std::get<0>(key), std::get<1>(key), std::get<2>(key), entries});
}

} // namespace Tolvan::Cloud
