// Editing of the dense mesh: vertex removal and restoring, cropping, area,
// unseen-vertex removal and the moves.
#include "MeshTestSupport.h"

#include "VeskCore/Math/AABB.h"
#include "support/LogCapture.h"

#include <Eigen/Geometry>

using namespace CloudTest;
using namespace MeshTest;

namespace {

// The four-vertex mesh with triangles (0, 1, 2) and (0, 2, 3), colours,
// normals and group indices that tell the vertices apart.
StereoMesh square(bool withColours = true)
{
    Eigen::MatrixXd v(3, 4);
    v << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    StereoMesh::IndexVector t(6);
    t << 0, 1, 2, 0, 2, 3;
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    if (withColours) {
        StereoMesh::ByteMatrix c(3, 4);
        c << 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33;
        mesh.setColors(c);
    }
    Eigen::MatrixXf n(3, 4);
    n << 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0;
    mesh.setNormals(n);
    mesh.vertexGroups() = {0, 1, 2, 3};
    mesh.visibilityGroups() = {{}, {0}, {0}, {0}};
    return mesh;
}

} // namespace

TEST(StereoMeshEditing, RemovalRecordRestoresTheMeshExactly)
{
    StereoMesh mesh = square();
    const StereoMesh original = mesh;
    const StereoMesh::RemovedVertices r = mesh.removeVertices({0, 1, 0, 0});
    ASSERT_EQ(mesh.getNumVertices(), 3u);
    EXPECT_EQ(mesh.vertices().col(1), original.vertices().col(2));
    EXPECT_EQ(mesh.triangles(), (StereoMesh::IndexVector(3) << 0, 1, 2).finished());
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_EQ(r.vertices, original.vertices().col(1));
    EXPECT_EQ(r.triangles, (StereoMesh::IndexVector(3) << 0, 3, 1).finished());
    EXPECT_EQ(r.oldToNew, (StereoMesh::IndexVector(4) << 0, 3, 1, 2).finished());
    EXPECT_EQ(r.newToOld, (StereoMesh::IndexVector(4) << 0, 2, 3, 1).finished());
    EXPECT_EQ(r.vertexGroups, std::vector<std::int32_t>{1});
    mesh.restoreVertices(r);
    EXPECT_EQ(mesh.vertices(), original.vertices());
    EXPECT_EQ(mesh.colors(), original.colors());
    EXPECT_EQ(mesh.normals(), original.normals());
    EXPECT_EQ(mesh.vertexGroups(), original.vertexGroups());
    EXPECT_EQ(mesh.triangles(), (StereoMesh::IndexVector(6) << 0, 2, 3, 0, 1, 2).finished());

    // All and nothing, and a mesh without colours.
    for (const std::vector<std::uint8_t>& mask : {std::vector<std::uint8_t>{1, 1, 1, 1}, std::vector<std::uint8_t>{0, 0, 0, 0}}) {
        StereoMesh m = square(false);
        const auto rec = m.removeVertices(mask);
        EXPECT_EQ(m.colors().cols(), 0);
        EXPECT_EQ(rec.colors.cols(), 0);
        m.restoreVertices(rec);
        EXPECT_EQ(m.vertices(), original.vertices());
        EXPECT_EQ(m.triangles(), original.triangles());
        EXPECT_EQ(m.colors().cols(), 0);
    }
}

TEST(StereoMeshEditing, CropKeepsStrictlyInsideAndAreaSumsTriangles)
{
    StereoMesh mesh = square();
    EXPECT_DOUBLE_EQ(mesh.computeArea(), 1.0);
    // max x equal to vertex 1's and 2's x: both dropped, with every triangle.
    mesh.cropToBox(VeskCore::AABB(Eigen::Vector3d(-1, -1, -1), Eigen::Vector3d(1, 2, 1)));
    EXPECT_EQ(mesh.getNumVertices(), 2u);
    EXPECT_EQ(mesh.triangles().size(), 0);
    EXPECT_EQ(mesh.colors().cast<int>().col(1), Eigen::Vector3i(13, 23, 33));
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{0, 3}));

    StereoMesh kept = square(false);
    kept.cropToBox(VeskCore::AABB(Eigen::Vector3d(-1, -0.5, -1), Eigen::Vector3d(2, 2, 1)));
    EXPECT_EQ(kept.triangles(), (StereoMesh::IndexVector(6) << 0, 1, 2, 0, 2, 3).finished());
    EXPECT_EQ(kept.colors().cols(), 0);

    // Seven index entries count two triangles.
    StereoMesh::IndexVector t(7);
    t << 0, 1, 2, 0, 2, 3, 1;
    StereoMesh seven(square().vertices(), t, {}, nullptr, false, false, false, false);
    EXPECT_DOUBLE_EQ(seven.computeArea(), 1.0);
}

TEST(StereoMeshEditing, InvisibleVerticesAndTheirTrianglesGo)
{
    StereoMesh mesh = square();
    mesh.visibilityGroups() = {{0}, {0}, {}, {0}}; // vertex 2 is seen by no camera
    mesh.removeInvisiblePoints();
    EXPECT_EQ(mesh.getNumVertices(), 3u);
    EXPECT_EQ(mesh.triangles().size(), 0);
    EXPECT_EQ(mesh.normals().row(0), Eigen::RowVector3f(1, 2, 4));
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{0, 1, 3}));

    StereoMesh none(square().vertices(), square().triangles(), {}, nullptr, false, false, false, false);
    VeskTest::LogCapture log;
    none.removeInvisiblePoints();
    EXPECT_TRUE(log.contains("Trying to call the method on a mesh without a valid visibility"));
    EXPECT_EQ(none.getNumVertices(), 4u);
}

TEST(StereoMeshEditing, TrianglesWithoutACommonCameraGoWithTheirLoneVertices)
{
    // Triangles (0, 1, 2) share camera 0, (0, 2, 3) share camera 1, and
    // (1, 2, 4) has corners that each see a camera but no camera in common.
    Eigen::MatrixXd v(3, 5);
    v << 0, 1, 1, 0, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector t(9);
    t << 0, 1, 2, 0, 2, 3, 1, 2, 4;
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0}), lookAt({0, 1, 5}, {0, 0, 0})}, nullptr, false, false, false,
                    false);
    mesh.vertexGroups() = {0, 1, 0, 2, 2};
    mesh.visibilityGroups() = {{0, 1}, {0}, {1}};
    EXPECT_EQ(mesh.removeTrianglesWithoutCommonCamera(), 1u);
    EXPECT_EQ(mesh.triangles(), t.head(6));
    EXPECT_EQ(mesh.getNumVertices(), 4u); // vertex 4 had only the removed triangle
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{0, 1, 0, 2}));

    // A corner without visibility takes its triangles along.
    mesh.vertexGroups()[3] = -1;
    EXPECT_EQ(mesh.removeTrianglesWithoutCommonCamera(), 1u);
    EXPECT_EQ(mesh.getNumVertices(), 3u);
    EXPECT_EQ(mesh.triangles(), t.head(3));
}

TEST(StereoMeshEditing, PinchedFansGoButTheLargestAtEachVertex)
{
    // Four triangles round vertex 0 (1..4 its ring), a triangle (0, 5, 6)
    // that touches them only at vertex 0, vertex 7 used by no triangle, and
    // two lone triangles (8, 9, 10) and (8, 11, 12) that meet only at 8.
    Eigen::MatrixXd v(3, 13);
    v << 0, 1, 0, -1, 0, -1, -1, 5, 3, 4, 4, 2, 2, //
        0, 0, 1, 0, -1, -1, -0.5, 5, 0, 0, 1, 0, -1, //
        0, 0, 0, 0, 0, 1, 1, 5, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector t(21);
    t << 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 0, 5, 6, 8, 9, 10, 8, 11, 12;
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    mesh.vertexGroups() = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(mesh.removePinchedFans(), 2u);
    // The fan of four stays and the first of the two lone triangles; the
    // others' own corners go, the unused vertex 7 stays.
    StereoMesh::IndexVector kept(15);
    kept << 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 6, 7, 8;
    EXPECT_EQ(mesh.triangles(), kept);
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 7, 8, 9, 10}));
    EXPECT_EQ(mesh.removePinchedFans(), 0u);

    // Two fans of two meeting at a vertex: one stays whole.
    Eigen::MatrixXd w(3, 7);
    w << 0, 1, 1, 1, -1, -1, -1, 0, -1, 0, 1, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector u(12);
    u << 0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 6;
    StereoMesh bowtie(w, u, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    EXPECT_EQ(bowtie.removePinchedFans(), 2u);
    EXPECT_EQ(bowtie.triangles(), u.head(6));
    EXPECT_EQ(bowtie.getNumVertices(), 4u);
}

namespace {

// Triangles joined through shared edges into pieces: the size of each piece.
std::vector<int> edgeConnectedPieces(const StereoMesh::IndexVector& t)
{
    const int n = int(t.size() / 3);
    std::vector<int> piece(std::size_t(n), -1), sizes;
    for (int seed = 0; seed < n; ++seed) {
        if (piece[std::size_t(seed)] >= 0)
            continue;
        const int id = int(sizes.size());
        sizes.push_back(0);
        std::vector<int> stack{seed};
        piece[std::size_t(seed)] = id;
        while (!stack.empty()) {
            const int a = stack.back();
            stack.pop_back();
            ++sizes.back();
            for (int b = 0; b < n; ++b) {
                int shared = 0;
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < 3; ++k)
                        shared += t(3 * a + i) == t(3 * b + k);
                if (shared == 2 && piece[std::size_t(b)] < 0) {
                    piece[std::size_t(b)] = id;
                    stack.push_back(b);
                }
            }
        }
    }
    return sizes;
}

} // namespace

TEST(StereoMeshEditing, PinchedFanThatBridgesTwoPatchesStays)
{
    // At vertex 0 a fan of three (0,1,2) (0,2,3) (0,3,4) on one side and a
    // fan of two (0,6,7) (0,8,6) on the other. The patch (3,7,4) (4,7,6)
    // joins the fan of three to the fan of two through edge (6,7), and the
    // strip (8,9,6) (9,10,6) hangs on the fan of two alone: dropping the
    // smaller fan would cut the strip off. The fan of three goes instead.
    Eigen::MatrixXd v(3, 11);
    v << 0, -1, -1.5, -1, 0.5, 0, 2, 1.5, 2, 3, 3, //
        0, 1, 0, -1, -1.5, 0, -1, 0.5, 1.5, 1, -1, //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector t(27);
    t << 0, 1, 2, 0, 2, 3, 0, 3, 4, 3, 7, 4, 4, 7, 6, 0, 6, 7, 0, 8, 6, 8, 9, 6, 9, 10, 6;
    ASSERT_EQ(edgeConnectedPieces(t), std::vector<int>{9});
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    EXPECT_EQ(mesh.removePinchedFans(), 3u);
    EXPECT_EQ(edgeConnectedPieces(mesh.triangles()), std::vector<int>{6});
    EXPECT_EQ(mesh.getNumVertices(), 9u); // vertices 1 and 2 went with their triangles
    EXPECT_EQ(mesh.removePinchedFans(), 0u);
}

TEST(StereoMeshTransforms, MovesOfVerticesAndNormals)
{
    StereoMesh mesh = square();
    mesh.rotate(0, 0, 1, M_PI / 2);
    EXPECT_TRUE(mesh.vertices().col(1).isApprox(Eigen::Vector3d(0, 1, 0)));
    EXPECT_TRUE(mesh.normals().col(0).isApprox(Eigen::Vector3f(0, 1, 0)));

    StereoMesh about = square();
    about.rotateAbout(1, 0, 0, 0, 0, 1, M_PI);
    EXPECT_TRUE(about.vertices().col(0).isApprox(Eigen::Vector3d(2, 0, 0)));

    StereoMesh scaled = square();
    scaled.scale(2, 2, 2);
    scaled.translate(1, 0, 0);
    EXPECT_EQ(scaled.vertices().col(2), Eigen::Vector3d(3, 2, 0));
    EXPECT_EQ(scaled.normals(), square().normals());

    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    M(3, 3) = 2;
    StereoMesh halved = square();
    halved.transform(M);
    EXPECT_EQ(halved.vertices().col(2), Eigen::Vector3d(0.5, 0.5, 0));
    Eigen::Matrix4d S = Eigen::Matrix4d::Identity() * 4;
    S(3, 3) = 1;
    StereoMesh big = square();
    big.transform(S);
    EXPECT_TRUE(big.normals().col(3).isApprox(Eigen::Vector3f(1, 0, 0)));
    EXPECT_TRUE(big.vertices().col(2).isApprox(Eigen::Vector3d(4, 4, 0)));
}
