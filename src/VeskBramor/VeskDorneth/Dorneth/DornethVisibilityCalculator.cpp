/*
 * Finds each camera's neighbours with one pool task per camera and counts how many cameras see
 * each point. collectViewPoints later draws on both the stored point lists and the counts, so
 * compute has to run first.
 */
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"

#include <algorithm>
#include <limits>

#include <Eigen/Dense>

#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculatorWorker.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

void DornethVisibilityCalculator::compute(DornethVisibilityCalculator& result, const ProjectionMatrices& ppms,
                                          const Eigen::Matrix3Xd& points,
                                          const std::vector<IndexList>& pointVisibilities, int k)
{
    VESK_THROW_CHECK(ppms.size() == pointVisibilities.size(), "ppms.size() == pointVisibilities.size()");
    // Sized before the pool starts, so each worker appends to its own camera's list and the outer
    // vector never moves under it.
    result.neighbors.resize(ppms.size());
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::uint64_t c = 0; c < ppms.size(); ++c) {
        auto* worker = new DornethVisibilityCalculatorWorker(ppms, pointVisibilities, points, c, k, result);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();
    result.pointVisibilities = pointVisibilities;
    result.cameraCounts.resize(static_cast<std::size_t>(points.cols()), 0);
    for (const IndexList& list : pointVisibilities)
        for (std::uint64_t j : list)
            if (j < result.cameraCounts.size())
                ++result.cameraCounts[j];
}

IndexList DornethVisibilityCalculator::collectViewPoints(std::uint64_t c, IndexList cameraList) const
{
    IndexList out;
    for (std::uint64_t n : cameraList) {
        const IndexList& list = pointVisibilities.at(n);
        out.insert(out.end(), list.begin(), list.end());
    }
    const IndexList& own = pointVisibilities.at(c);
    out.insert(out.end(), own.begin(), own.end());
    // unique drops only adjacent repeats, hence this sort; the stable sort after it keeps
    // ascending index among equal counts. If c sees {2, 5}, its one neighbour {5, 9} and no other
    // camera sees these points, the result is 5, 2, 9.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    auto count = [this](std::uint64_t j) { return j < cameraCounts.size() ? cameraCounts[j] : 0; };
    std::stable_sort(out.begin(), out.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return count(a) > count(b); });
    return out;
}

} // namespace VeskDorneth
