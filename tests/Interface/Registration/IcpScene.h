#pragma once
// Point sets with known truth for the ICP wizard's tests: a bumpy height
// field sampled on a regular grid, moved by a known similarity, and the
// dense clouds and meshes made of them, with camera visibility (structured)
// or without (imported).
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <string>

#include <QString>

#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class WorkspaceDocument;

namespace IcpTest {

// The name the wizards give the group of every structured object.
inline const QString allStructured = QStringLiteral("All structured objects");

// side x side points over [0, extent]^2 with z a smooth, asymmetric relief;
// the spacing is extent / (side - 1).
Eigen::Matrix3Xd surface(int side, double extent);
// count points of the same relief at random places (seeded): samples that
// share no grid with one another.
Eigen::Matrix3Xd randomSurface(int count, double extent, unsigned seed);
// p -> scale R p + t as a 4 x 4 matrix.
Eigen::Matrix4d similarity(const Eigen::Vector3d& axis, double degrees, const Eigen::Vector3d& translation,
                           double scale = 1.0);
Eigen::Matrix3Xd moved(const Eigen::Matrix4d& M, const Eigen::Matrix3Xd& points);
// The angle of the rotation R^T Q in degrees (R, Q rotations, possibly
// scaled).
double rotationDifferenceDegrees(const Eigen::Matrix3d& R, const Eigen::Matrix3d& Q);

// A dense cloud of the points added to the document under the name; with a
// camera it carries visibility.
WorkspaceStereoPointCloudPtr addCloud(WorkspaceDocument& document, const std::string& name,
                                      const Eigen::Matrix3Xd& points,
                                      const VeskCore::Pointer0<DozuViD::Camera>& camera = {});
// A mesh whose vertices are the points (one triangle), without visibility.
WorkspaceStereoMeshPtr addMesh(WorkspaceDocument& document, const std::string& name, const Eigen::Matrix3Xd& points);

} // namespace IcpTest
