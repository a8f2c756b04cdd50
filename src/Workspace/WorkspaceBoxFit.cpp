#include "Workspace/WorkspaceBoxFit.h"

#include "DozuViD/PointCloud.h"

namespace WorkspaceBoxFit {

bool fitToCloud(DozuViD::PointCloud& cloud, const Eigen::Quaterniond& frame, WorkspaceBox& box)
{
    if (cloud.size() == 0)
        return false;
    const Eigen::MatrixXd rotation = frame.toRotationMatrix();
    cloud.computeBoundingBox(rotation, 1, 0.05f);
    const VeskCore::AABB& bounds = cloud.getBoundingBox();
    if (bounds.min.size() != 3 || bounds.max.size() != 3 || !bounds.min.allFinite() || !bounds.max.allFinite() ||
        (bounds.max.array() < bounds.min.array()).any())
        return false;
    const Eigen::Vector3d minimum = bounds.min.topRows<3>().col(0), maximum = bounds.max.topRows<3>().col(0);
    // The cloud keeps its box in its own coordinates, which its readers
    // (the mesher crops to it) take it in.
    if (!frame.toRotationMatrix().isIdentity(1e-12))
        cloud.computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    const Eigen::Vector3d centre = 0.5 * (maximum + minimum);
    const Eigen::Vector3d half = 0.5 * (maximum - minimum);
    const double norm = frame.squaredNorm();
    const Eigen::Quaterniond inverse = norm > 0.0 ? Eigen::Quaterniond(frame.conjugate().coeffs() / norm)
                                                  : Eigen::Quaterniond(0.0, 0.0, 0.0, 0.0);
    const Eigen::Vector3d position = inverse.toRotationMatrix() * centre;
    box.centre = position;
    box.halfExtents = half;
    box.orientation = inverse;
    return true;
}

} // namespace WorkspaceBoxFit
