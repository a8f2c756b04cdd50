// Closed surfaces around the dense mesh: the enclosed volume with the
// origins of its vertices, the watertight rebuild and its refusals.
#include "MeshTestSupport.h"

#include "support/LogCapture.h"


using namespace CloudTest;
using namespace MeshTest;

namespace {

StereoMesh::CameraList ringCameras()
{
    StereoMesh::CameraList cams;
    const Eigen::Matrix3Xd centres = spherePoints(14, 4.0);
    for (Eigen::Index c = 0; c < centres.cols(); ++c)
        cams.push_back(lookAt(centres.col(c), Eigen::Vector3d::Zero()));
    return cams;
}

// 300 points spread over the unit sphere, as a mesh without triangles:
// the closed surfaces take only the vertices and their visibility.
StereoMesh spherePointsMesh(const StereoMesh::CameraList& cameras)
{
    return StereoMesh(Eigen::MatrixXd(spherePoints(300)), StereoMesh::IndexVector(), cameras, nullptr, false, false,
                      false, false);
}

// Every vertex seen by the cameras well in front of its tangent plane.
// Grazing rays (the depth buffers' tolerance keeps cameras just past the
// silhouette) make the mesher's inside labelling of so few points depend
// on its thread count.
void seenFromOutside(StereoMesh& mesh)
{
    mesh.visibilityGroups().clear();
    mesh.vertexGroups().assign(mesh.getNumVertices(), 0);
    for (std::uint32_t i = 0; i < mesh.getNumVertices(); ++i) {
        StereoMesh::VisibilityGroup g;
        const Eigen::Vector3d p = mesh.vertices().col(i);
        for (std::size_t c = 0; c < mesh.getCameras().size(); ++c)
            if ((mesh.getCameras()[c]->getCenter().head<3>() - p).normalized().dot(p) > 0.3)
                g.push_back(static_cast<std::uint16_t>(c));
        mesh.visibilityGroups().push_back(g);
        mesh.vertexGroups()[i] = static_cast<std::int32_t>(i);
    }
}

} // namespace

TEST(StereoMeshVolume, VolumeOfASeenSphereAndTheOriginsOfItsVertices)
{
    StereoMesh mesh = spherePointsMesh(ringCameras());
    seenFromOutside(mesh);
    ASSERT_TRUE(mesh.hasVisibility());
    mesh.vertexGroups()[5] = -1; // never enters the reconstruction
    Eigen::MatrixXd vertices;
    StereoMesh::IndexVector triangles;
    std::vector<std::uint32_t> origins;
    const double volume = mesh.computeVolume(vertices, triangles, false, 200000, origins);
    EXPECT_NEAR(volume, 4.0 / 3.0 * M_PI, 0.2);
    ASSERT_GT(triangles.size(), 0);
    EXPECT_EQ(triangles.size() % 3, 0);
    EXPECT_EQ(origins.size(), static_cast<std::size_t>(vertices.cols()));
    for (std::size_t k = 0; k < origins.size(); ++k) {
        const std::uint32_t o = origins[k];
        EXPECT_TRUE(o == 2147483647u || (o < mesh.getNumVertices() && o != 5u)) << o;
        if (o != 2147483647u && o < mesh.getNumVertices())
            EXPECT_TRUE(vertices.col(static_cast<Eigen::Index>(k)).isApprox(mesh.vertices().col(o), 1e-9));
    }
}

TEST(StereoMeshVolume, WatertightRebuildReplacesTheMeshOrKeepsIt)
{
    const BoxMesh box = boxMesh(6, 1.0);
    StereoMesh mesh = spherePointsMesh(ringCameras());
    seenFromOutside(mesh);
    ASSERT_TRUE(mesh.makeWatertight(true, false, false));
    // A closed surface through the points, with its visibility and normals.
    EXPECT_EQ(mesh.getNumTriangles(), 2 * mesh.getNumVertices() - 4);
    EXPECT_NEAR(mesh.computeArea(), 4 * M_PI, 0.5);
    EXPECT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.normals().cols(), mesh.vertices().cols());

    // Without visibility, and without a surface (one camera only), the
    // mesh stays as it was and the call says so.
    VeskTest::LogCapture log;
    StereoMesh bare(box.vertices, box.triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix());
    Eigen::MatrixXd v;
    StereoMesh::IndexVector t;
    std::vector<std::uint32_t> o;
    EXPECT_EQ(bare.computeVolume(v, t, false, 1000, o), 0.0);
    EXPECT_FALSE(bare.makeWatertight(true, true, false));
    EXPECT_TRUE(log.contains("Trying to call the method on a mesh without a valid visibility"));
    EXPECT_EQ(bare.vertices(), box.vertices);

    StereoMesh lonely(box.vertices, box.triangles, {ringCameras()[0]}, nullptr, true, false, false, true);
    ASSERT_TRUE(lonely.hasVisibility());
    const StereoMesh copy = lonely;
    EXPECT_FALSE(lonely.makeWatertight(true, true, false));
    EXPECT_EQ(lonely.vertices(), copy.vertices());
    EXPECT_EQ(lonely.triangles(), copy.triangles());
}
