#pragma once
// The cross-section planes along a track of points: each segment gets count
// equally spaced planes perpendicular to it, starting at its first point,
// and the last point one more, oriented along the last segment.
#include <vector>

#include <Eigen/Core>

#include "Output/SectionPlane.h"

struct TrackSectionSize {
    double width = 4.0;
    double height = 4.0;
    double depth = 0.2;
};

// count planes from a towards b (centres a + (b - a) i / count). The normal
// is the unit direction; uAxis = unit(dir x up), vAxis = unit(uAxis x dir)
// with up = z, or y for a segment exactly along z (a left-handed frame).
void appendSegmentSections(std::vector<SectionPlane>& planes, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                           int count, const TrackSectionSize& size);

// Empty with fewer than two points.
std::vector<SectionPlane> trackSectionPlanes(const std::vector<Eigen::Vector3d>& track, int count,
                                             const TrackSectionSize& size);
