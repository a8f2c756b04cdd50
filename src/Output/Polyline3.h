#pragma once
// A 3-D polyline of the map outputs: points in order, doubles. A closed
// outline repeats its first point at the end.
#include <vector>

#include <Eigen/Core>

using Polyline3 = std::vector<Eigen::Vector3d>;
