// The dense mesh on the mesh core's working mesh: the normalised round trip,
// smoothing and resampling with their attributes carried over and pruned.
#include "MeshTestSupport.h"

#include "VeskCore/DataTypes/Mesh.h"
#include "support/LogCapture.h"

using namespace CloudTest;
using namespace MeshTest;

namespace {

// A closed box mesh with colours, seen by the six axis cameras.
StereoMesh seenBox(int n)
{
    const BoxMesh box = boxMesh(n, 1.0);
    StereoMesh::CameraList cams;
    for (int face = 0; face < 6; ++face) {
        Eigen::Vector3d c = Eigen::Vector3d::Zero();
        c(face / 2) = face % 2 == 0 ? 5 : -5;
        cams.push_back(lookAt(c, Eigen::Vector3d::Zero()));
    }
    StereoMesh mesh(box.vertices, box.triangles, cams, nullptr, true, false, false, true);
    StereoMesh::ByteMatrix colours(3, box.vertices.cols());
    for (Eigen::Index i = 0; i < colours.cols(); ++i)
        colours.col(i).setConstant(static_cast<std::uint8_t>(40 * box.vertexFace[static_cast<std::size_t>(i)] + 40));
    mesh.setColors(colours);
    return mesh;
}

} // namespace

TEST(StereoMeshFilters, WorkingMeshRoundTripKeepsGeometryAndOrientation)
{
    StereoMesh mesh = seenBox(3);
    const StereoMesh before = mesh;
    VeskCore::Mesh working;
    Eigen::Vector3d c;
    double s = 0;
    mesh.toWorkingMesh(working, c, s);
    EXPECT_TRUE(c.isZero(1e-12));
    const Eigen::MatrixXf p = VeskCore::meshVertices(working);
    EXPECT_NEAR(std::sqrt(p.colwise().squaredNorm().mean()), 1.0, 1e-5); // unit RMS distance
    mesh.fromWorkingMesh(working, s, c);
    EXPECT_LT((mesh.vertices() - before.vertices()).cwiseAbs().maxCoeff(), 1e-6);
    ASSERT_EQ(mesh.triangles().size(), before.triangles().size());
    for (Eigen::Index k = 0; k < mesh.triangles().size(); k += 3) {
        // Same corners in the same cyclic order.
        const Eigen::Matrix<std::uint32_t, 3, 1> a = mesh.triangles().segment<3>(k), b = before.triangles().segment<3>(k);
        const bool rotated = (a(0) == b(0) && a(1) == b(1) && a(2) == b(2)) ||
                             (a(0) == b(1) && a(1) == b(2) && a(2) == b(0)) ||
                             (a(0) == b(2) && a(1) == b(0) && a(2) == b(1));
        EXPECT_TRUE(rotated) << k;
    }
}

TEST(StereoMeshFilters, SmoothingCarriesVisibilityAndColoursOver)
{
    StereoMesh mesh = seenBox(6);
    ASSERT_TRUE(mesh.hasVisibility());
    const std::size_t groups = mesh.visibilityGroups().size();
    mesh.filterLaplacian(2, false);
    ASSERT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    EXPECT_EQ(mesh.normals().cols(), mesh.vertices().cols());
    EXPECT_LE(mesh.visibilityGroups().size(), groups + 1);
    // A face's middle vertex keeps its face's camera and colour.
    const BoxMesh box = boxMesh(6, 1.0);
    for (Eigen::Index i = 0; i < box.vertices.cols(); ++i)
        if (box.vertexFace[static_cast<std::size_t>(i)] == 2 && box.vertices.col(i).cwiseAbs().maxCoeff() == 1.0 &&
            std::abs(box.vertices(0, i)) < 0.01 && std::abs(box.vertices(2, i)) < 0.01) {
            EXPECT_EQ(mesh.getVertexVisibility(static_cast<std::uint32_t>(i)), StereoMesh::VisibilityGroup{2});
            EXPECT_EQ(mesh.colors()(0, i), 120);
        }
}

TEST(StereoMeshFilters, CarryOverDropsCamerasThatNoLongerSeeAVertex)
{
    // A wide and a narrow camera above a small patch; after the move,
    // vertex 0 lies outside the narrow camera's picture only.
    Eigen::MatrixXd v(3, 3);
    v << 3, 3.1, 3, 0, 0, 0.1, 0, 0, 0;
    StereoMesh::IndexVector t(3);
    t << 0, 1, 2;
    const StereoMesh::CameraList cams = {lookAt({0, 0, 5}, {0, 0, 0}, 100), lookAt({3, 0, 5}, {3, 0, 0}, 1000)};
    Pointer0<StereoMesh> before(new StereoMesh(v, t, cams, nullptr, false, false, false, false));
    before->visibilityGroups() = {{0, 1}};
    before->vertexGroups() = {0, 0, 0};
    StereoMesh after(*before);
    after.vertices()(0, 0) = 1.0;
    after.transferAttributes(before);
    EXPECT_EQ(after.getVertexVisibility(0), StereoMesh::VisibilityGroup{0});
    EXPECT_EQ(after.getVertexVisibility(1), (StereoMesh::VisibilityGroup{0, 1}));

    // From a mesh without colours and with stale normals: neither is carried.
    before->colors().resize(3, 0);
    before->normals().resize(3, 2);
    StereoMesh bare(*before);
    bare.transferAttributes(before);
    EXPECT_EQ(bare.colors().cols(), 0);
    EXPECT_EQ(bare.normals().cols(), 0);
}

TEST(StereoMeshFilters, ResamplingReachesTheTargetAndKeepsAttributes)
{
    StereoMesh mesh = seenBox(8);
    const std::uint32_t n = mesh.getNumVertices();
    mesh.resample(n / 2, -5, true, false);
    EXPECT_LE(mesh.getNumVertices(), n / 2 + n / 20);
    EXPECT_LT(mesh.getNumVertices(), n);
    EXPECT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    EXPECT_EQ(mesh.vertexGroups().size(), mesh.getNumVertices());

    StereoMesh same = seenBox(3);
    const StereoMesh copy = same;
    same.resample(same.getNumVertices(), 30, false, false);
    EXPECT_EQ(same.getNumVertices(), copy.getNumVertices());
    EXPECT_LT((same.vertices() - copy.vertices()).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_EQ(same.colors(), copy.colors());
}
