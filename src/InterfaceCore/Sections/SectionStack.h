#pragma once
// A stack of parallel, equally spaced section planes: an un-rotated box
// (x0..x1, y0..y1, first plane at z0, z1 bounding the heights), count
// planes step apart, each depth thick, turned by R = Rx(alpha) Ry(beta)
// Rz(gamma) about the centroid of the un-rotated plane centres.
#include <vector>

#include <Eigen/Core>

#include "Output/SectionPlane.h"

struct SectionStack {
    double x0 = 0, y0 = 0, z0 = 0;
    double x1 = 0, y1 = 0, z1 = 0;
    // Degrees.
    double alpha = 0, beta = 0, gamma = 0;
    int count = 1;
    double depth = 0.1;
    double step = 0;
};

// The planes before rotation: centres ((x0 + x1) / 2, (y0 + y1) / 2, z0 + i step),
// axes x, y, z; width x1 - x0, height y1 - y0.
std::vector<SectionPlane> stackPreviewPlanes(const SectionStack& stack);
// The mean of the preview centres (zero without planes).
Eigen::Vector3d stackCentroid(const std::vector<SectionPlane>& planes);
// The preview planes turned by rotation about pivot.
std::vector<SectionPlane> stackWorldPlanes(const SectionStack& stack, const Eigen::Matrix3d& rotation,
                                           const Eigen::Vector3d& pivot);

Eigen::Matrix3d stackRotation(double alphaDegrees, double betaDegrees, double gammaDegrees);
// The XYZ Euler angles in degrees of R = Rx Ry Rz (gamma 0 when |beta|
// reaches 90 degrees).
Eigen::Vector3d stackAngles(const Eigen::Matrix3d& rotation);

// floor(|z1 - z0| / step) + 1 for a positive step, else 1.
int stackCountForStep(double z0, double z1, double step);
// max(|z1 - z0|, 0.001) / count.
double stackStepForCount(double z0, double z1, int count);
// step / 4 for a positive step, else max(|z1 - z0|, 0.001) / 8.
double stackDepthForStep(double z0, double z1, double step);

// The planes through the line of two points: columns x, d, w with
// d = unit(second - first), w = unit(d x X), x = d x w. Planes of two equal
// points (or along x) keep the horizontal stack.
Eigen::Matrix3d stackRotationThroughPoints(const Eigen::Vector3d& first, const Eigen::Vector3d& second);
// Planes whose normal is v: columns p x v, p, v with p the perpendicular of v.
Eigen::Matrix3d stackRotationForNormal(const Eigen::Vector3d& v);

// The gizmo's change carried into the stack: the box recentred on
// position - centroid(preview) with the given half extents and the angles
// from orientation (the step is the caller's).
void applyStackPlacement(SectionStack& stack, const Eigen::Vector3d& position, const Eigen::Matrix3d& orientation,
                         const Eigen::Vector3d& halfExtents);

// The initial box of a project's bounds: every side below a fifth of the
// largest widened to that about its middle.
void stackLimitsFromBounds(const Eigen::Vector3d& minimum, const Eigen::Vector3d& maximum, Eigen::Vector3d& low,
                           Eigen::Vector3d& high);
