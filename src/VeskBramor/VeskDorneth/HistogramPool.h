#pragma once
// Depth histograms kept for the views of one depth-map phase: a view's
// computation takes one and gives it back, so that the next view votes into
// buffers already in memory instead of faulting in new ones.
#include <memory>
#include <mutex>
#include <vector>

namespace VeskDorneth {

class DepthHistogram;

class HistogramPool {
public:
    HistogramPool();
    ~HistogramPool();
    HistogramPool(const HistogramPool&) = delete;
    HistogramPool& operator=(const HistogramPool&) = delete;

    // A kept histogram, or a new one when none is free.
    std::unique_ptr<DepthHistogram> take();
    void give(std::unique_ptr<DepthHistogram> histogram);

private:
    std::mutex mLock;
    std::vector<std::unique_ptr<DepthHistogram>> mFree;
};

} // namespace VeskDorneth
