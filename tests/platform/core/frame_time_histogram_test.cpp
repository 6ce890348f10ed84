// Frame times as a histogram: exact count, mean and worst frame; percentiles within a bin of the
// exact ones, whatever the spread of the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/frame_time_histogram.h"

using Tolvan::Platform::FrameTimeHistogram;

namespace {

// The percentile as the benchmarks took it from every frame kept.
double ExactPercentile(std::vector<double> ms, double q) {
    std::sort(ms.begin(), ms.end());
    return ms[static_cast<size_t>(q * (ms.size() - 1))];
}

// The width of the bin a time falls in (the last bin reaches to the worst frame).
double BinWidth(double ms) { return ms < 20 ? 0.01 : ms < 200 ? 0.1 : ms < 2000 ? 1.0 : INFINITY; }

TEST(FrameTimeHistogramTest, SummaryIsExactAndPercentilesFallInTheRightBin) {
    struct Case {
        const char* name;
        std::vector<double> frames;
    };
    std::mt19937 random(7);
    std::vector<double> paced, spiky, slow;
    std::normal_distribution<double> around16(16.6, 0.4);
    for (int i = 0; i < 20000; ++i) paced.push_back(std::max(0.01, around16(random)));
    std::exponential_distribution<double> tail(0.8);
    for (int i = 0; i < 20000; ++i) spiky.push_back(0.05 + tail(random) + (i % 997 == 0 ? 180.0 : 0.0));
    for (int i = 0; i < 5000; ++i) slow.push_back(150.0 + i * 0.7); // up to about 3.6 s
    const Case cases[] = {
        {"paced at 60 fps", paced},
        {"quick frames with a long tail", spiky},
        {"slow frames beyond every bin", slow},
        {"one frame", {3.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimeHistogram h;
        double total = 0, worst = 0;
        for (double ms : c.frames) {
            h.Add(ms);
            total += ms;
            worst = std::max(worst, ms);
        }
        EXPECT_EQ(h.Count(), c.frames.size());
        EXPECT_DOUBLE_EQ(h.Mean(), total / c.frames.size());
        EXPECT_EQ(h.Worst(), worst);
        for (double q : {0.0, 0.5, 0.9, 0.99, 0.999, 1.0}) {
            const double exact = ExactPercentile(c.frames, q);
            const double shown = h.Percentile(q);
            EXPECT_GE(shown, exact - 1e-9) << q;
            EXPECT_LE(shown, std::min(worst, exact + BinWidth(exact)) + 1e-9) << q;
        }
        EXPECT_EQ(h.Percentile(1.0), worst);
    }
}

TEST(FrameTimeHistogramTest, FramesOfAtLeastATimeAreCountedFromItsBin) {
    FrameTimeHistogram h;
    for (double ms : {0.5, 1.99, 2.0, 2.004, 2.5, 16.7, 40.0, 5000.0}) h.Add(ms);
    EXPECT_EQ(h.CountAtLeast(2.0), 6u);
    EXPECT_EQ(h.CountAtLeast(16.7), 3u);
    EXPECT_EQ(h.CountAtLeast(1000.0), 1u);
    EXPECT_EQ(h.CountAtLeast(0.0), 8u);
}

TEST(FrameTimeHistogramTest, AnEmptyHistogramAnswersZero) {
    FrameTimeHistogram h;
    EXPECT_EQ(h.Count(), 0u);
    EXPECT_EQ(h.Mean(), 0.0);
    EXPECT_EQ(h.Worst(), 0.0);
    EXPECT_EQ(h.Percentile(0.99), 0.0);
    EXPECT_EQ(h.CountAtLeast(2.0), 0u);
}

} // namespace
