#pragma once
// A candidate pair of the hierarchical clustering: two clusters and their
// distance (smaller is closer; the largest finite double means no evidence
// for a merge). A pair whose clusters are cleared is retired.
#include <map>
#include <utility>

#include "DozuViD/Clusterization/ViewCluster.h"

namespace DozuViD {

class Camera;
class ViewMatch;

class ClusterDistance {
public:
    ClusterDistance() = default;
    ClusterDistance(ViewCluster* first, ViewCluster* second, double value)
        : mFirst(first), mSecond(second), mValue(value)
    {
    }
    virtual ~ClusterDistance() = default;

    ViewCluster* getFirst() const { return mFirst; }
    ViewCluster* getSecond() const { return mSecond; }
    double getValue() const { return mValue; }
    void setFirst(ViewCluster* cluster) { mFirst = cluster; }
    void setSecond(ViewCluster* cluster) { mSecond = cluster; }
    void setValue(double value) { mValue = value; }
    // Sort order: ascending values (false when either is not a number).
    bool operator()(const ClusterDistance* a, const ClusterDistance* b) const { return a->mValue < b->mValue; }

private:
    ViewCluster* mFirst = nullptr;
    ViewCluster* mSecond = nullptr;
    double mValue = 0.0;
};

// The view match of each ordered camera pair; a lookup of a missing pair
// enters an empty one.
using PairMatches = std::map<std::pair<const Camera*, const Camera*>, ViewMatch*>;

// Two single views: their match's distance (plus 1 when it prefers the
// homography); a view and a cluster: 1 / (3 n) over the n common tracks the
// cluster positions (n >= 6); two clusters: 1 / (1.5 e) over the e
// positions of common tracks seen by the other side (e >= 7). With
// checkCalibrations, clusters whose copies come from different sources get
// conflictDistance.
double computeClusterDistance(const ViewCluster& a, PairMatches& pairMatches, const ViewCluster& b,
                              bool checkCalibrations, double conflictDistance);

} // namespace DozuViD
