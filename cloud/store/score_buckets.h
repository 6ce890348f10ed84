#pragma once
// Scores are counted per bucket so that a rank costs a sum over the buckets above plus a count inside
// one bucket, however long the leaderboard grows. Each doubling of the score from 1 up is cut into
// kScoreBucketsPerDoubling equal parts and [0, 1) is bucket 0. The cuts are exact in binary floating
// point, so a score falls in the same bucket on every machine and ScoreBucketLow(b) <= score <
// ScoreBucketLow(b + 1) holds exactly for b = ScoreBucket(score).
// The bucket numbers are stored (leaderboard_score_buckets), so the cuts belong with the schema.
#include <cstdint>

#include "cloud/store/store.h"

namespace Tolvan::Cloud {

inline constexpr int kScoreBucketsPerDoubling = 128;

// The bucket of a score of 0 or more (anything below 1, and NaN, is bucket 0).
int64_t ScoreBucket(double score);
// The lowest score of a bucket; the bucket ends where the next one starts.
double ScoreBucketLow(int64_t bucket);

// Counts the standing entries into leaderboard_score_buckets afresh (for a store whose entries were
// written before the buckets were kept).
void CountScoreBuckets(SqlTransaction& tx);

} // namespace Tolvan::Cloud
