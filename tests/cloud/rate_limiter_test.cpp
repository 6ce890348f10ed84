// The per-address token buckets with time let pass by hand: a burst at once, then the average rate;
// an idle spell refills a bucket up to its burst and no further; each address has its own bucket;
// forgotten addresses come back with a full one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cloud/api/rate_limiter.h"

namespace Tolvan::Cloud {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct Limiter : ::testing::Test {
    SteadyClock::time_point now = SteadyClock::time_point() + 1000h;
    RateLimiter::Now clock = [this] { return now; };
    // How many takes in a row succeed right now.
    static int Drain(RateLimiter& limiter, const std::string& key, int atMost = 100000) {
        int n = 0;
        while (n < atMost && limiter.Take(key)) ++n;
        return n;
    }
};

TEST_F(Limiter, ABurstAtOnceThenTheAverageRateWithTheWaitTold) {
    RateLimiter limiter(2, 5, clock); // 2 a second, 5 at once
    EXPECT_EQ(Drain(limiter, "a"), 5);
    double retry = 0;
    EXPECT_FALSE(limiter.Take("a", &retry));
    EXPECT_NEAR(retry, 0.5, 1e-9) << "one token comes in half a second";
    now += 250ms;
    EXPECT_FALSE(limiter.Take("a", &retry));
    EXPECT_NEAR(retry, 0.25, 1e-9);
    now += 250ms;
    EXPECT_TRUE(limiter.Take("a"));
    EXPECT_FALSE(limiter.Take("a"));
    now += 3s;
    EXPECT_EQ(Drain(limiter, "a"), 5) << "3 seconds give 6 tokens, held at the burst of 5";
}

TEST_F(Limiter, AfterAnIdleSpellABucketHoldsItsBurstAndNoMore) {
    struct Case {
        std::chrono::seconds idle;
        int allowed;
    };
    for (const Case& c : {Case{1s, 1}, Case{4s, 4}, Case{10s, 10}, Case{60s, 10}, Case{24h, 10}, Case{24h * 365, 10}}) {
        SCOPED_TRACE(c.idle.count());
        RateLimiter limiter(1, 10, clock);
        ASSERT_EQ(Drain(limiter, "a"), 10);
        now += c.idle;
        EXPECT_EQ(Drain(limiter, "a"), c.allowed);
    }
}

TEST_F(Limiter, EachAddressHasItsOwnBucketAndNoLimitMeansNone) {
    RateLimiter limiter(1, 3, clock);
    EXPECT_EQ(Drain(limiter, "a"), 3);
    EXPECT_EQ(Drain(limiter, "b"), 3) << "a busy address leaves the others their share";
    EXPECT_FALSE(limiter.Take("a"));
    RateLimiter off(0, 3, clock);
    EXPECT_EQ(Drain(off, "a", 1000), 1000);
    EXPECT_EQ(off.Tracked(), 0u);
}

TEST_F(Limiter, AddressesWhoseBucketsRefilledAreForgottenAndComeBackFull) {
    RateLimiter limiter(1, 2, clock);
    for (int i = 0; i < 1100; ++i) ASSERT_TRUE(limiter.Take("client-" + std::to_string(i)));
    ASSERT_EQ(Drain(limiter, "busy"), 2);
    EXPECT_EQ(limiter.Tracked(), 1101u);
    now += 11s; // every bucket has refilled
    ASSERT_TRUE(limiter.Take("client-0"));
    EXPECT_LE(limiter.Tracked(), 2u) << "the table shrinks to the busy set";
    EXPECT_EQ(Drain(limiter, "client-0"), 1) << "one token of its fresh burst was taken";
    EXPECT_EQ(Drain(limiter, "busy"), 2) << "a forgotten address starts with a full bucket";

    // Buckets still refilling are kept: forgetting them would hand out a fresh burst.
    RateLimiter slow(0.1, 2, clock);
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(Drain(slow, "hot-" + std::to_string(i)), 2);
    now += 11s; // 1.1 tokens each: not full
    ASSERT_TRUE(slow.Take("other"));
    EXPECT_EQ(slow.Tracked(), 1101u);
    EXPECT_EQ(Drain(slow, "hot-0"), 1);
}

} // namespace
} // namespace Tolvan::Cloud
