// The score buckets that ranks are counted by: every score lies inside its own bucket, exactly, and a
// higher score never falls in a lower bucket.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/store/score_buckets.h"

namespace Tolvan::Cloud {
namespace {

void ExpectInsideItsBucket(double score) {
    const int64_t b = ScoreBucket(score);
    EXPECT_LE(ScoreBucketLow(b), score) << "score " << score << " bucket " << b;
    EXPECT_LT(score, ScoreBucketLow(b + 1)) << "score " << score << " bucket " << b;
}

TEST(ScoreBuckets, EveryScoreLiesInsideItsBucketAtTheEdgesToo) {
    const double below = std::numeric_limits<double>::lowest();
    std::vector<double> scores = {0.0, 1e-300, 0.5, std::nextafter(1.0, 0.0), 1.0, 1.0078125, 49999.5, 50000.0,
                                  2499.99, 2500.0, 8000.0, 20000.0, 60000.0, 1e9, 1e15, 0.1 + 0.2};
    // Each power of two and each bucket start, with the neighbours on either side.
    for (int64_t b = 1; b < 40 * kScoreBucketsPerDoubling; b += 7) {
        const double low = ScoreBucketLow(b);
        scores.insert(scores.end(), {low, std::nextafter(low, below), std::nextafter(low, -below)});
        EXPECT_EQ(ScoreBucket(low), b) << "a bucket's own start belongs to it";
        EXPECT_EQ(ScoreBucket(std::nextafter(low, below)), b - 1) << "the score just below belongs to the one before";
    }
    for (double s : scores) ExpectInsideItsBucket(s);
}

TEST(ScoreBuckets, AHigherScoreNeverFallsInALowerBucket) {
    std::mt19937_64 rng(20261224);
    std::uniform_real_distribution<double> exponent(-3.0, 12.0);
    std::vector<double> scores;
    for (int i = 0; i < 20000; ++i) scores.push_back(std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 2000; ++i) scores.push_back(double(rng() % 6'000'000) / 100.0); // as a game sends them
    std::sort(scores.begin(), scores.end());
    for (size_t i = 0; i < scores.size(); ++i) {
        ExpectInsideItsBucket(scores[i]);
        if (i > 0) {
            ASSERT_LE(ScoreBucket(scores[i - 1]), ScoreBucket(scores[i])) << scores[i - 1] << " then " << scores[i];
        }
    }
    EXPECT_EQ(ScoreBucket(0.0), 0);
    EXPECT_EQ(ScoreBucket(std::nan("")), 0);
    EXPECT_EQ(ScoreBucket(1.0), 1);
    EXPECT_EQ(ScoreBucket(2.0), 1 + kScoreBucketsPerDoubling);
}

} // namespace
} // namespace Tolvan::Cloud
