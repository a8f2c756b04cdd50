/*
 * Checks the lookup tables that TriangulationHelper::init derives from a Triangulation and its
 * points. A single closed tetrahedron gives results small enough to verify by hand, an unconnected
 * one must make init fail and leave the tables empty, and a large Delaunay triangulation is
 * compared with lists built serially in the test. The triangulation needs updateConnectivity
 * before init, because the tables are built from its faces.
 */
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "support/LogCapture.h"

#include "VeskCore/QHull/QHullInterface.h"

#include <Eigen/Dense>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace VeskQuillon;

namespace {

std::vector<int> listOf(const IndexLists& lists, std::size_t i)
{
    const auto l = lists[i];
    return std::vector<int>(l.begin(), l.end());
}

} // namespace

TEST(TriangulationHelper, TablesOfOneClosedTetrahedron)
{
    Eigen::Matrix3Xd p(3, 4);
    p << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    Triangulation t;
    // With points 1, 2 and 3 on the x, y and z axes, the order 0, 2, 1, 3 gives the edge vectors a
    // determinant of -1, the sign that goes with outward normals.
    t.addTetrahedron(Tetrahedron(0, 2, 1, 3)); // normals out of it
    t.updateConnectivity(true);
    TriangulationHelper h;
    ASSERT_TRUE(h.init(t, p, TriangulationHelper::All));
    EXPECT_EQ(listOf(h.getTetrahedraToFaces(), 0), (std::vector<int>{0, 1, 2, 3}));
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(h.getTetrahedraToFaces()[i].size(), 1u);
    // Vertex 0 is opposite the face (1, 2, 3), the last one in sorted order.
    EXPECT_EQ(listOf(h.getVerticesToFaces(), 0), (std::vector<int>{3}));
    // The centroid lies inside, so an outward normal has a positive dot product with the vector
    // from it to any corner of the face. For the face (1, 2, 3), (1, 1, 1) / sqrt(3) times (0.75,
    // -0.25, -0.25) is about 0.14.
    const Eigen::Vector3d centre(0.25, 0.25, 0.25);
    for (int f = 0; f < 4; ++f) {
        const Eigen::Vector3i tri = h.getTriangles().col(f);
        const Eigen::Vector3d n = h.getNormals().col(f);
        EXPECT_NEAR(n.norm(), 1.0, 1e-12);
        EXPECT_GT(n.dot(p.col(tri(0)) - centre), 0.0) << "face " << f << " normal points out";
    }
    // Local triangle k of every tetrahedron is the face with its corners;
    // the infinite ones have triangle 0 alone.
    const auto& local = h.getLocalFaces();
    ASSERT_EQ(local.cols(), 5);
    for (int tet = 0; tet < 5; ++tet)
        for (int k = 0; k < 4; ++k) {
            const int f = local(k, tet);
            if (tet > 0 && k > 0) {
                EXPECT_EQ(f, -1);
                continue;
            }
            ASSERT_GE(f, 0);
            const Triangle expected = t.getTetrahedron(tet).getTriangle(k);
            const Eigen::Vector3i tri = h.getTriangles().col(f);
            // The two tetrahedra beside a face list its corners in opposite directions, so only
            // the sorted corners can be compared.
            std::vector<int> a{expected[0], expected[1], expected[2]}, b{tri(0), tri(1), tri(2)};
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << "tetrahedron " << tet << " triangle " << k;
        }
}

TEST(TriangulationHelper, UnconnectedTriangulationGivesNoTables)
{
    VeskTest::LogCapture log;
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    TriangulationHelper h;
    EXPECT_FALSE(h.init(t, Eigen::Matrix3Xd::Zero(3, 4), TriangulationHelper::All));
    EXPECT_TRUE(log.contains("TriangulationHelper::init - Invalid triangulation."));
    // After a failed init the getters must still return usable empty tables, and each of them logs
    // its own message, checked in the loop below.
    EXPECT_TRUE(h.getTetrahedraToFaces().empty());
    EXPECT_TRUE(h.getVerticesToFaces().empty());
    EXPECT_EQ(h.getTriangles().cols(), 0);
    EXPECT_EQ(h.getNormals().cols(), 0);
    EXPECT_EQ(h.getLocalFaces().cols(), 0);
    for (const char* g : {"getTetrahedraToFaces", "getVerticesToFaces", "getTriangles", "getNormals", "getLocalFaces"})
        EXPECT_TRUE(log.contains(std::string("TriangulationHelper::") + g + " - Information not available.")) << g;
}

// Above the parallel threshold the lists are filled on every thread: each
// list still holds its faces in ascending order, as a fill in face order.
TEST(TriangulationHelper, ListsOfALargeTriangulationHoldTheirFacesInOrder)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::Matrix3Xd p(3, 12000);
    for (Eigen::Index i = 0; i < p.cols(); ++i)
        p.col(i) << u(random), u(random), u(random);
    // The braces matter: with parentheses around Eigen::MatrixXd(p) this line would declare a
    // function named qhull instead of an object.
    VeskCore::QHullInterface qhull{Eigen::MatrixXd(p)};
    const std::vector<std::int32_t> s = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
    ASSERT_FALSE(s.empty());
    std::vector<Tetrahedron> tets;
    for (std::size_t k = 0; k + 3 < s.size(); k += 4)
        tets.emplace_back(s[k], s[k + 1], s[k + 2], s[k + 3]);
    Triangulation t;
    t.setTetrahedra(std::move(tets));
    t.updateConnectivity(true);
    // Guards the purpose of the test: with fewer points the lists could be filled without threads,
    // and the comparison would no longer cover the parallel fill.
    ASSERT_GT(t.getFacesCount(), 100000);
    TriangulationHelper h;
    ASSERT_TRUE(h.init(t, p, TriangulationHelper::All));

    // The reference lists come from one pass over the faces, so they ascend by construction. An
    // infinite tetrahedron enters byTetrahedron but not byVertex, since it has no vertex opposite
    // its triangle. A face between two finite tetrahedra therefore lands in two vertex lists, a
    // hull face in one.
    std::vector<std::vector<int>> byTetrahedron(std::size_t(t.getTetrahedraCount())), byVertex(std::size_t(p.cols()));
    const std::vector<Face>& faces = t.getFaces();
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int side = 0; side < faces[f].getSideInfoCount(); ++side) {
            const Tetrahedron& tet = t.getTetrahedron(faces[f].getTetrahedronIdx(side));
            byTetrahedron[std::size_t(faces[f].getTetrahedronIdx(side))].push_back(int(f));
            if (!tet.isInfinite())
                byVertex[std::size_t(tet.getIdxOppositeToTriangle(faces[f].getTriangleIdx(side)))].push_back(int(f));
        }
    for (std::size_t i = 0; i < byTetrahedron.size(); ++i)
        ASSERT_EQ(listOf(h.getTetrahedraToFaces(), i), byTetrahedron[i]) << "tetrahedron " << i;
    for (std::size_t i = 0; i < byVertex.size(); ++i)
        ASSERT_EQ(listOf(h.getVerticesToFaces(), i), byVertex[i]) << "vertex " << i;
}
