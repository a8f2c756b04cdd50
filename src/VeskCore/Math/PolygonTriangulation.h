#pragma once
// Ear-clipping triangulation of a simple polygon in the plane (the lasso
// outline of the selection tool).
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

using Point2f = Eigen::Vector2f;

// Appends three points per triangle to `result`, each triangle counter-
// clockwise. The contour lists n points in either orientation without
// repeating the first at the end. False for fewer than 3 points or when
// clipping stalls (a self-intersecting or degenerate outline); the
// triangles found until then stay in `result`.
bool triangulatePolygon(const std::vector<Point2f>& contour, std::vector<Point2f>& result);

// Signed area, positive for counter-clockwise contours.
float polygonArea(const std::vector<Point2f>& contour);

// Q inside triangle T1 T2 T3 (counter-clockwise) or on one of its edges.
bool isInsideTriangle(const Point2f& t1, const Point2f& t2, const Point2f& t3, const Point2f& q);

// Corner v of (u, v, w) is an ear of the first n entries of `indices`: a
// convex turn of at least 1e-10 with no other remaining point inside.
bool isEar(int u, int v, int w, int n, const std::vector<std::uint32_t>& indices, const std::vector<Point2f>& contour);

} // namespace VeskCore
