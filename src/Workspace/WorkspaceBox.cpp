#include "Workspace/WorkspaceBox.h"

#include <cmath>

Eigen::Matrix3d worldRotationXYZ(const Eigen::Vector3d& degrees)
{
    const Eigen::Vector3d r = degrees * (M_PI / 180.0);
    return (Eigen::AngleAxisd(r.x(), Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(r.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(r.z(), Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

WorkspaceBox WorkspaceBox::transformed(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees,
                                       const Eigen::Vector3d& s) const
{
    const Eigen::Matrix3d m = worldRotationXYZ(degrees);
    WorkspaceBox box;
    box.centre = s.cwiseProduct(m * centre) + t;
    box.orientation = (Eigen::Quaterniond(m) * orientation).normalized();
    box.halfExtents = halfExtents.cwiseProduct(s);
    return box;
}

WorkspaceBox WorkspaceBox::inverseTransformed(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees,
                                              const Eigen::Vector3d& s) const
{
    const Eigen::Vector3d inverse =
        s.squaredNorm() < 1e-12 ? Eigen::Vector3d::Ones() : Eigen::Vector3d(s.cwiseInverse());
    const Eigen::Matrix3d mt = worldRotationXYZ(degrees).transpose();
    WorkspaceBox box;
    box.centre = mt * inverse.cwiseProduct(centre - t);
    box.orientation = (Eigen::Quaterniond(mt) * orientation).normalized();
    box.halfExtents = halfExtents.cwiseProduct(inverse);
    return box;
}
