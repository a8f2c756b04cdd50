/*
 * Places section planes along a track of points. trackSectionPlanes walks the segments in order
 * and appendSegmentSections adds each one's planes to the shared list, so the result follows the
 * track from start to end.
 */
#include "InterfaceCore/Sections/TrackSections.h"

#include <cmath>

#include <Eigen/Geometry>

namespace {

Eigen::Vector3d trackUnit(const Eigen::Vector3d& v)
{
    const double n = v.norm();
    return n > 0 ? Eigen::Vector3d(v / n) : v;
}

} // namespace

void appendSegmentSections(std::vector<SectionPlane>& planes, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                           int count, const TrackSectionSize& size)
{
    const Eigen::Vector3d d = b - a;
    const Eigen::Vector3d dir = trackUnit(d);
    // A vertical direction crossed with z would be zero and leave no side axis.
    const Eigen::Vector3d up = std::abs(dir.z()) == 1.0 ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ();
    const Eigen::Vector3d side = trackUnit(dir.cross(up));
    const Eigen::Vector3d vertical = trackUnit(side.cross(dir));
    for (int i = 0; i < count; ++i) {
        SectionPlane plane;
        // i / count stays below 1, so b is left to the next segment: from 0 to 10 with count 4 the
        // centres are 0, 2.5, 5 and 7.5.
        plane.centre = a + d * double(i) / double(count);
        plane.normal = dir;
        plane.uAxis = side;
        plane.vAxis = vertical;
        plane.width = size.width;
        plane.height = size.height;
        plane.depth = size.depth;
        planes.push_back(plane);
    }
}

std::vector<SectionPlane> trackSectionPlanes(const std::vector<Eigen::Vector3d>& track, int count,
                                             const TrackSectionSize& size)
{
    std::vector<SectionPlane> planes;
    const std::size_t n = track.size();
    if (n < 2)
        return planes;
    for (std::size_t k = 0; k + 1 < n; ++k)
        appendSegmentSections(planes, track[k], track[k + 1], count, size);
    // The end is the second-last point mirrored through the last one, which repeats the last
    // segment's direction; count 1 puts the only plane on the last point.
    appendSegmentSections(planes, track[n - 1], 2.0 * track[n - 1] - track[n - 2], 1, size);
    return planes;
}
