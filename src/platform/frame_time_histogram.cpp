/*
 * Sorts frame times into bins of growing width and answers percentile and threshold questions by
 * walking the counts. BinOf and UpperEdge mirror each other, so a change to one range must be made
 * in both. The total and the worst time are kept beside the bins.
 */
#include "platform/frame_time_histogram.h"

#include <algorithm>
#include <cmath>

namespace Tolvan::Platform {

// 25.37 ms gives 2000 + 53 = bin 2053, whose upper edge is 20 + 54 / 10 = 25.4 ms. The negated
// test also sends NaN to bin 0.
size_t FrameTimeHistogram::BinOf(double ms) {
    if (!(ms > 0)) return 0;
    if (ms < 20) return static_cast<size_t>(ms * 100);
    if (ms < 200) return kFine + static_cast<size_t>((ms - 20) * 10);
    if (ms < 2000) return kFine + kMedium + static_cast<size_t>(ms - 200);
    return kBins - 1;
}

double FrameTimeHistogram::UpperEdge(size_t bin) {
    if (bin < kFine) return static_cast<double>(bin + 1) / 100;
    if (bin < kFine + kMedium) return 20 + static_cast<double>(bin - kFine + 1) / 10;
    if (bin < kBins - 1) return 200 + static_cast<double>(bin - kFine - kMedium + 1);
    return INFINITY;
}

void FrameTimeHistogram::Add(double ms) {
    ++_bins[std::min(BinOf(ms), kBins - 1)];
    ++_count;
    _totalMs += ms;
    _worstMs = std::max(_worstMs, ms);
}

double FrameTimeHistogram::Percentile(double q) const {
    if (_count == 0) return 0;
    // Ranks count from 0: with 100 frames and q = 0.99 the rank is 98, so the walk stops at the
    // bin where the running count reaches 99.
    const uint64_t rank = static_cast<uint64_t>(std::clamp(q, 0.0, 1.0) * static_cast<double>(_count - 1));
    uint64_t seen = 0;
    for (size_t bin = 0; bin < kBins; ++bin) {
        seen += _bins[bin];
        // The last bin has an infinite edge, so the cap at the worst frame also keeps the result
        // finite.
        if (seen > rank) return std::min(UpperEdge(bin), _worstMs);
    }
    return _worstMs;
}

uint64_t FrameTimeHistogram::CountAtLeast(double ms) const {
    uint64_t n = 0;
    for (size_t bin = BinOf(ms); bin < kBins; ++bin) n += _bins[bin];
    return n;
}

} // namespace Tolvan::Platform
