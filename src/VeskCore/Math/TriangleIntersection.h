#pragma once
// Möller's fast triangle-triangle intersection test in its division-free
// form, single precision. Plane distances whose magnitude is below
// 1.17549435e-37 count as 0; coplanar pairs are decided in the plane of the
// dominant normal axis (edge-edge tests, then vertex-in-triangle both ways);
// touching triangles intersect.
#include <Eigen/Core>

namespace VeskCore {

bool trianglesIntersect(const Eigen::Vector3f& v0, const Eigen::Vector3f& v1, const Eigen::Vector3f& v2,
                        const Eigen::Vector3f& u0, const Eigen::Vector3f& u1, const Eigen::Vector3f& u2);

} // namespace VeskCore
