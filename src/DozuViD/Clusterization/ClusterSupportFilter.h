#pragma once
// Removal test of a cluster's track list: a track with fewer than the
// minimum of its keypoints in the cluster's cameras goes.
#include <cstdint>

namespace DozuViD {

class Point;
class ViewCluster;

class ClusterSupportFilter {
public:
    ClusterSupportFilter(const ViewCluster* cluster, std::int32_t minimum) : mCluster(cluster), mMinimum(minimum) {}
    // True: remove the track.
    bool operator()(const Point* track) const;

private:
    const ViewCluster* mCluster;
    std::int32_t mMinimum;
};

} // namespace DozuViD
