// Normals of the dense mesh from its triangles and colours from the
// photographs: a textured plane against its truth, and photographs that
// cannot be read.
#include "MeshTestSupport.h"

#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <filesystem>

using namespace CloudTest;
using namespace MeshTest;

namespace {

} // namespace

TEST(StereoMeshAttributes, NormalsAndTheVisibilityOfDegenerateVertices)
{
    // A unit right triangle and a vertex used only by a zero-area triangle.
    Eigen::MatrixXd v(3, 5);
    v << 0, 1, 0, 2, 3, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector t(6);
    t << 0, 1, 2, 3, 4, 4;
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    mesh.visibilityGroups() = {{0}};
    mesh.vertexGroups().assign(5, 0);
    mesh.computeNormals();
    EXPECT_TRUE(mesh.normals().col(0).isApprox(Eigen::Vector3f(0, 0, 1)));
    EXPECT_EQ(mesh.normals().col(3), Eigen::Vector3f::Zero());
    EXPECT_EQ(mesh.getVertexVisibility(0), StereoMesh::VisibilityGroup{0});
    EXPECT_TRUE(mesh.getVertexVisibility(3).empty());
    EXPECT_TRUE(mesh.getVertexVisibility(4).empty());
    EXPECT_EQ(mesh.visibilityGroups().size(), 2u); // one empty group added, none compressed away
}

TEST(StereoMeshAttributes, ColoursOfATexturedPlaneMatchTheTruth)
{
    VeskTest::TempFolder dir("mesh-colours");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    StereoMesh mesh = planeMesh({photoCamera(dir.path("ramp.png"), true)}, &settings);
    mesh.computeColors();
    ASSERT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    double worst = 0;
    for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i) {
        const Eigen::Vector3d p = mesh.vertices().col(i);
        const double u = p.x() / p.z() * 100 + 20, w = p.y() / p.z() * 100 + 15;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(mesh.colors()(c, i) - truthAt(u, w)));
        EXPECT_FALSE(mesh.getVertexVisibility(static_cast<std::uint32_t>(i)).empty());
    }
    EXPECT_LE(worst, 2.0);
}

TEST(StereoMeshAttributes, AnUnreadablePhotographLeavesVisibilityAndAddsNoDetail)
{
    VeskTest::TempFolder dir("mesh-unreadable");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    // Both cameras share a centre, so the unreadable one ranks first and
    // would give the detail.
    Pointer0<DozuViD::Camera> lost = photoCamera(dir.path("lost.png"), false, 9, 9, 9);
    std::filesystem::remove(dir.path("lost.png"));
    Pointer0<DozuViD::Camera> good = photoCamera(dir.path("good.png"), false, 100, 50, 0);

    VeskTest::LogCapture log;
    StereoMesh both = planeMesh({lost, good}, &settings);
    both.computeColors();
    // The blurred colour alone (within its rounding); a -1 detail would
    // take a further grey level off.
    const Eigen::Vector3i expected(100, 50, 0);
    for (Eigen::Index i = 0; i < both.vertices().cols(); ++i)
        EXPECT_LE((both.colors().cast<int>().col(i) - expected).cwiseAbs().maxCoeff(), 1) << i;
    EXPECT_TRUE(log.contains("could not be read"));

    StereoMesh alone = planeMesh({lost}, &settings);
    alone.setColors(StereoMesh::ByteMatrix::Constant(3, alone.vertices().cols(), 77));
    alone.computeColors();
    for (Eigen::Index i = 0; i < alone.vertices().cols(); ++i) {
        EXPECT_EQ(alone.getVertexVisibility(static_cast<std::uint32_t>(i)), StereoMesh::VisibilityGroup{0});
        EXPECT_EQ(alone.colors()(0, i), 77);
    }
}
