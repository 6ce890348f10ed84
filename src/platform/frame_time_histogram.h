#pragma once
// Frame times kept as counts per bin, so that a run of any length takes the same memory: 0.01 ms
// bins below 20 ms, 0.1 ms bins below 200 ms, 1 ms bins below 2 s, and one bin above. The count,
// the mean and the worst frame are exact; a percentile is the upper edge of the bin it falls in
// (never above the worst frame).
#include <array>
#include <cstddef>
#include <cstdint>

namespace Tolvan::Platform {

class FrameTimeHistogram {
public:
    void Add(double ms);

    uint64_t Count() const { return _count; }
    double Mean() const { return _count ? _totalMs / static_cast<double>(_count) : 0.0; }
    double Worst() const { return _worstMs; }
    // The time that the frame at rank q (0 the quickest, 1 the slowest) of the sorted frames does
    // not exceed; 0 without frames.
    double Percentile(double q) const;
    // Frames of `ms` or more, `ms` taken down to the edge of its bin.
    uint64_t CountAtLeast(double ms) const;

private:
    static constexpr size_t kFine = 2000, kMedium = 1800, kCoarse = 1800;
    static constexpr size_t kBins = kFine + kMedium + kCoarse + 1;
    static size_t BinOf(double ms);
    static double UpperEdge(size_t bin);

    std::array<uint64_t, kBins> _bins{};
    uint64_t _count = 0;
    double _totalMs = 0, _worstMs = 0;
};

} // namespace Tolvan::Platform
