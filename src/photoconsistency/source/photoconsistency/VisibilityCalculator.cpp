/*
 * Numbers the distinct points of the given cameras, lists for each camera those that more than one
 * camera sees, and hands each camera with enough of them to a worker that picks its neighbours. A
 * point's number is both its column in positions and its entry in the lists, so both are filled in
 * the same loop.
 */
#include "photoconsistency/VisibilityCalculator.h"

#include <algorithm>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "VeskCore/Threads/WorkerThreadPool.h"
#include "photoconsistency/VisibilityCalculatorWorker.h"

void VisibilityCalculator::compute(std::vector<DozuViD::Camera*> cameras, std::uint64_t count)
{
    mCameras = std::move(cameras);
    const std::size_t n = mCameras.size();
    std::vector<Eigen::MatrixXd> matrices;
    std::set<DozuViD::Point*> pointSet;
    for (DozuViD::Camera* c : mCameras) {
        matrices.push_back(c->getProjectionMatrix());
        for (const auto& obs : c->getPoints())
            if (obs.first)
                pointSet.insert(obs.first);
    }
    Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(pointSet.size()));
    std::vector<std::vector<std::uint64_t>> lists(n);
    std::uint64_t i = 0;
    for (DozuViD::Point* p : pointSet) {
        const Eigen::MatrixXd& X = p->getPosition();
        for (int r = 0; r < 3; ++r)
            positions(r, static_cast<Eigen::Index>(i)) = X(r);
        // A point seen by one camera keeps its column but enters no list. As i only grows, each
        // list is ascending, which the worker's merge relies on.
        if (p->getCameras().size() > 1)
            for (std::size_t g = 0; g < n; ++g)
                if (p->hasCamera(mCameras[g]))
                    lists[g].push_back(i);
        ++i;
    }
    mNeighbors.assign(n, {});
    std::vector<double> sizes;
    for (const auto& l : lists)
        sizes.push_back(static_cast<double>(l.size()));
    std::sort(sizes.begin(), sizes.end());
    double median = 0;
    if (!sizes.empty())
        median = sizes.size() % 2 ? sizes[sizes.size() / 2]
                                  : 0.5 * (sizes[sizes.size() / 2 - 1] + sizes[sizes.size() / 2]);
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::size_t j = 0; j < n; ++j) {
        const double s = static_cast<double>(lists[j].size());
        // With list sizes 100, 400, 1000 and 2000 the median is 700; the camera with 100 is
        // neither above 140 nor above 500, so it gets no worker and its neighbour list stays
        // empty.
        if (s > 0.2 * median || s > 500) {
            auto* w = new VisibilityCalculatorWorker(matrices, positions, lists, j, count, &mNeighbors);
            w->setAutoDelete(true);
            pool.add(w);
        }
    }
    pool.run();
}
