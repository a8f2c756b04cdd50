#pragma once
// Elements with known measures for the measurement tests: the closed
// 2 x 3 x 4 box and the unit icosphere as meshes, and points of the box as
// a dense cloud, each seen by 26 cameras about it.
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "VeskBramor/CloudTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/MeshShapes.h"

namespace MeasurementFixtures {

using VeskBramor::StereoMesh;

// Cameras on a sphere of radius 12 about the centre of the box [0, size].
inline StereoMesh::CameraList measurementCameras(const Eigen::Vector3d& centre)
{
    StereoMesh::CameraList cameras;
    const Eigen::Matrix3Xd eyes = CloudTest::spherePoints(26, 12.0);
    for (Eigen::Index c = 0; c < eyes.cols(); ++c)
        cameras.push_back(CloudTest::lookAt(centre + eyes.col(c), centre, 500));
    return cameras;
}

// A closed mesh whose every vertex is seen by the cameras well in front of
// one of the faces through it (a sharp box has no single outward normal).
inline WorkspaceStereoMeshPtr measuredMesh(const VeskTest::Shape& shape, const Eigen::Vector3d& centre, bool box,
                                    const Eigen::Vector3d& size)
{
    const Eigen::MatrixXd vertices = shape.vertices.cast<double>();
    StereoMesh::IndexVector triangles(shape.triangles.size());
    for (Eigen::Index i = 0; i < shape.triangles.size(); ++i)
        triangles(i) = shape.triangles.data()[i];
    VeskCore::Pointer0<StereoMesh> mesh(
        new StereoMesh(vertices, triangles, measurementCameras(centre), nullptr, false, false, false, true));
    mesh->visibilityGroups().clear();
    mesh->vertexGroups().assign(mesh->getNumVertices(), 0);
    for (std::uint32_t i = 0; i < mesh->getNumVertices(); ++i) {
        const Eigen::Vector3d p = vertices.col(i);
        std::vector<Eigen::Vector3d> normals;
        if (box) {
            for (int a = 0; a < 3; ++a) {
                if (std::abs(p(a)) < 1e-6)
                    normals.push_back(-Eigen::Vector3d::Unit(a));
                if (std::abs(p(a) - size(a)) < 1e-6)
                    normals.push_back(Eigen::Vector3d::Unit(a));
            }
        } else {
            normals.push_back((p - centre).normalized());
        }
        StereoMesh::VisibilityGroup group;
        for (std::size_t c = 0; c < mesh->getCameras().size(); ++c) {
            const Eigen::Vector3d ray = (mesh->getCameras()[c]->getCenter().head<3>() - p).normalized();
            for (const Eigen::Vector3d& n : normals)
                if (ray.dot(n) > 0.3) {
                    group.push_back(static_cast<std::uint16_t>(c));
                    break;
                }
        }
        mesh->visibilityGroups().push_back(group);
        mesh->vertexGroups()[i] = static_cast<std::int32_t>(i);
    }
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
    element->setName("Mesh 1");
    return element;
}

inline WorkspaceStereoMeshPtr measuredBox()
{
    const Eigen::Vector3d size(2, 3, 4);
    return measuredMesh(VeskTest::box(size.cast<float>(), 24), size / 2, true, size);
}

// Points sampled from the box's faces with visibility from the cameras.
inline WorkspaceStereoPointCloudPtr measuredCloud(bool withVisibility)
{
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape shape = VeskTest::box(size.cast<float>(), 40);
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions() = shape.vertices.cast<double>();
    cloud->cameras() = measurementCameras(size / 2);
    if (withVisibility)
        cloud->computeVisibility(false);
    else
        cloud->visibility().resize(static_cast<std::size_t>(cloud->positions().cols()));
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName("Cloud 1");
    return element;
}

// Points spread at random over the surface of the 2 x 3 x 4 box, about
// 250 per unit of area (a regular grid would put many of them on common
// spheres, which the tetrahedralization handles poorly).
inline Eigen::MatrixXd boxSurfacePoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const Eigen::Vector3d size(2, 3, 4);
    std::vector<Eigen::Vector3d> points;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const int count = static_cast<int>(250 * size(u) * size(v));
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < count; ++k) {
                Eigen::Vector3d p;
                p(axis) = side * size(axis);
                p(u) = unit(random) * size(u);
                p(v) = unit(random) * size(v);
                points.push_back(p);
            }
    }
    Eigen::MatrixXd matrix(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        matrix.col(static_cast<Eigen::Index>(i)) = points[i];
    return matrix;
}

} // namespace MeasurementFixtures
