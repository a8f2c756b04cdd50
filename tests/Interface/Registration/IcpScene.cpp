/*
 * Builds the geometry and the workspace objects on which registration can be checked against a
 * known answer. One height function feeds both samplers, so a regular grid and random samples of
 * the same extent lie on the same surface. A similarity matrix then moves such points, and the
 * angle between two rotations measures how far a result is from the truth. The last two functions
 * wrap points as a dense cloud or a mesh, name the element and then add it to the document.
 */
#include "Interface/Registration/IcpScene.h"

#include <cmath>
#include <random>

#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace IcpTest {

namespace {
// The relief's height at (u, v) in units of the extent: waves of a third
// and a fifth of it, a round hill off the centre and a tilt.
double relief(double u, double v)
{
    const double hill = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) / 0.01);
    return 0.04 * std::sin(6 * M_PI * u) * std::cos(4 * M_PI * v) + 0.1 * hill + 0.03 * std::sin(10 * M_PI * u * v) +
           0.05 * u;
}
} // namespace

Eigen::Matrix3Xd surface(int side, double extent)
{
    // side must be at least 2, since the step divides by side - 1. With side 3 and extent 10 the
    // step is 5, and i = 1, j = 2 fills column 5 at x = 5, y = 10.
    Eigen::Matrix3Xd points(3, side * side);
    const double step = extent / (side - 1);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double u = i * step / extent, v = j * step / extent;
            points.col(i * side + j) << u * extent, v * extent, relief(u, v) * extent;
        }
    return points;
}

Eigen::Matrix3Xd randomSurface(int count, double extent, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Eigen::Matrix3Xd points(3, count);
    for (int i = 0; i < count; ++i) {
        const double u = unit(random), v = unit(random);
        points.col(i) << u * extent, v * extent, relief(u, v) * extent;
    }
    return points;
}

Eigen::Matrix4d similarity(const Eigen::Vector3d& axis, double degrees, const Eigen::Vector3d& translation,
                           double scale)
{
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // The scale sits in the rotation block, whose determinant is therefore scale cubed;
    // rotationDifferenceDegrees takes it out again with a cube root.
    M.topLeftCorner<3, 3>() = scale * Eigen::AngleAxisd(degrees * M_PI / 180, axis.normalized()).toRotationMatrix();
    M.topRightCorner<3, 1>() = translation;
    return M;
}

Eigen::Matrix3Xd moved(const Eigen::Matrix4d& M, const Eigen::Matrix3Xd& points)
{
    return (M.topLeftCorner<3, 3>() * points).colwise() + M.topRightCorner<3, 1>();
}

double rotationDifferenceDegrees(const Eigen::Matrix3d& R, const Eigen::Matrix3d& Q)
{
    const Eigen::Matrix3d D = (R / std::cbrt(R.determinant())).transpose() * (Q / std::cbrt(Q.determinant()));
    // A rotation by angle a has the trace 1 + 2 cos a, so a trace of 1 means 90 degrees. Rounding
    // can push the cosine just past 1, where acos would give NaN, hence the clamp.
    const double c = std::max(-1.0, std::min(1.0, (D.trace() - 1) / 2));
    return std::acos(c) * 180 / M_PI;
}

WorkspaceStereoPointCloudPtr addCloud(WorkspaceDocument& document, const std::string& name,
                                      const Eigen::Matrix3Xd& points, const VeskCore::Pointer0<DozuViD::Camera>& camera)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions() = points;
    if (camera) {
        cloud->cameras() = {camera};
        VeskBramor::StereoPointCloud::VisibilityEntry entry;
        entry.weight = 255;
        // One entry per point, to match the columns of the positions.
        cloud->visibility().assign(static_cast<std::size_t>(points.cols()), {entry});
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, {}));
    element->setName(name);
    addStereoPointCloud(document, element);
    return element;
}

WorkspaceStereoMeshPtr addMesh(WorkspaceDocument& document, const std::string& name, const Eigen::Matrix3Xd& points)
{
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
    mesh->vertices() = points;
    // The triangle joins vertices 0, 1 and 2, so at least three points are needed.
    mesh->triangles() = VeskBramor::StereoMesh::IndexVector::LinSpaced(3, 0, 2);
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
    element->setName(name);
    addStereoMesh(document, element);
    return element;
}

} // namespace IcpTest
