/*
 * Scores a pair of clusters for merging by turning shared evidence into a distance that shrinks as
 * support grows. A calibration conflict decides first, then the cluster sizes choose between a
 * stored pair match and counts over common tracks.
 */
#include "DozuViD/Clusterization/ClusterDistance.h"

#include <limits>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/MergeSupport.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"

namespace DozuViD {

double computeClusterDistance(const ViewCluster& a, PairMatches& pairMatches, const ViewCluster& b,
                              bool checkCalibrations, double conflictDistance)
{
    const double none = std::numeric_limits<double>::max();
    if (checkCalibrations && !a.getCameras().empty()) {
        // Only the first camera stands for a, while b's cameras are checked one by one; a null
        // source on either side counts as no conflict.
        const auto sourceA = a.getSourceCalibration(a.getCameras().front()->getCalibration());
        for (const auto& c : b.getCameras()) {
            const auto sourceB = b.getSourceCalibration(c->getCalibration());
            if (sourceA && sourceB && sourceA.get() != sourceB.get())
                return conflictDistance;
        }
    }
    ViewCluster* keyA = const_cast<ViewCluster*>(&a);
    ViewCluster* keyB = const_cast<ViewCluster*>(&b);
    if (a.size() == 1 && b.size() == 1) {
        // The key is ordered, so (a, b) and (b, a) are separate entries.
        ViewMatch*& match = pairMatches[std::make_pair(a.getCameras().front().get(), b.getCameras().front().get())];
        if (!match)
            return none;
        return match->getDistance() + (match->isFundamentalPreferred() ? 0.0 : 1.0);
    }
    const ViewCluster::PointList common = MergeSupport::commonTracks(a.getPoints(), b.getPoints());
    if (a.size() == 1 || b.size() == 1) {
        ViewCluster* larger = a.size() == 1 ? keyB : keyA;
        int n = 0;
        for (const Point* t : common)
            n += t->hasClusterPosition(larger);
        // Ten positioned tracks give 1/30; five give no evidence.
        return n >= 6 ? 1.0 / (3.0 * n) : none;
    }
    auto seenBy = [](const Point* t, const ViewCluster& cluster) {
        for (const auto& c : cluster.getCameras())
            if (t->hasObservation(c.get()))
                return true;
        return false;
    };
    int e = 0;
    for (const Point* t : common) {
        // A track can count twice, once per direction: four tracks positioned and seen on both
        // sides give e = 8 and 1/12, three give 6 and fail.
        if (t->hasClusterPosition(keyA) && seenBy(t, b))
            ++e;
        if (t->hasClusterPosition(keyB) && seenBy(t, a))
            ++e;
    }
    return e >= 7 ? 1.0 / (1.5 * e) : none;
}

} // namespace DozuViD
