#pragma once
// Removal of triangles whose longest edge is long against the median of the
// surface's longest edges, of triangles marked -1, and of the vertices no
// triangle uses any more.
#include <Eigen/Core>

namespace VeskBramor {

// Triangles: 3 x T vertex indices; vertices: 3 x V. Unused vertices go and
// the indices are renumbered, the remaining vertices keeping their order.
void removeUnreferencedVertices(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices);
// Drops every triangle with a -1 index, then the unused vertices.
void removeInvalidTriangles(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices);
// Drops the triangles whose longest edge exceeds factor x the median
// longest edge, then the unused vertices. A factor of 0 or of 1000 and
// above changes nothing.
void trimLongEdgeTriangles(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices, float factor);
// The same on a list of 3T indices over double vertices, which stay as
// they are.
void trimLongEdgeTriangleList(Eigen::VectorXi& triangles, const Eigen::MatrixXd& vertices, float factor);

} // namespace VeskBramor
