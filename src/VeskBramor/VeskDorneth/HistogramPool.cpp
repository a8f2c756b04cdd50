/*
 * Hands out histograms under a mutex, most recently returned first; ownership moves with the
 * pointer both ways.
 */
#include "VeskBramor/VeskDorneth/HistogramPool.h"

#include "VeskBramor/VeskDorneth/DepthHistogram.h"

namespace VeskDorneth {

HistogramPool::HistogramPool() = default;
HistogramPool::~HistogramPool() = default;

std::unique_ptr<DepthHistogram> HistogramPool::take()
{
    {
        const std::lock_guard<std::mutex> guard(mLock);
        if (!mFree.empty()) {
            std::unique_ptr<DepthHistogram> histogram = std::move(mFree.back());
            mFree.pop_back();
            return histogram;
        }
    }
    // Built after the lock is released, so that a construction does not hold up other threads.
    return std::make_unique<DepthHistogram>();
}

void HistogramPool::give(std::unique_ptr<DepthHistogram> histogram)
{
    // A null pointer is dropped, so take never returns one.
    if (!histogram)
        return;
    const std::lock_guard<std::mutex> guard(mLock);
    mFree.push_back(std::move(histogram));
}

} // namespace VeskDorneth
