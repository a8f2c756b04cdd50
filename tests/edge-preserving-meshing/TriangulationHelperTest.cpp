#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationComponents.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "support/LogCapture.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

using namespace VeskQuillon;

namespace {

std::vector<int> listOf(const IndexLists& lists, std::size_t i)
{
    const auto l = lists[i];
    return std::vector<int>(l.begin(), l.end());
}

double orientation(const Tetrahedron& t, const Eigen::Matrix3Xd& p)
{
    Eigen::Matrix3d m;
    m << p.col(t[1]) - p.col(t[0]), p.col(t[2]) - p.col(t[0]), p.col(t[3]) - p.col(t[0]);
    return m.determinant();
}

} // namespace

TEST(TriangulationHelper, TablesOfOneClosedTetrahedron)
{
    Eigen::Matrix3Xd p(3, 4);
    p << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 2, 1, 3)); // normals out of it
    t.updateConnectivity(true);
    TriangulationHelper h;
    ASSERT_TRUE(h.init(t, p, TriangulationHelper::All));
    EXPECT_EQ(listOf(h.getTetrahedraToFaces(), 0), (std::vector<int>{0, 1, 2, 3}));
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(h.getTetrahedraToFaces()[i].size(), 1u);
    // Vertex 0 is opposite the face (1, 2, 3), the last one in sorted order.
    EXPECT_EQ(listOf(h.getVerticesToFaces(), 0), (std::vector<int>{3}));
    const Eigen::Vector3d centre(0.25, 0.25, 0.25);
    for (int f = 0; f < 4; ++f) {
        const Eigen::Vector3i tri = h.getTriangles().col(f);
        const Eigen::Vector3d n = h.getNormals().col(f);
        EXPECT_NEAR(n.norm(), 1.0, 1e-12);
        EXPECT_GT(n.dot(p.col(tri(0)) - centre), 0.0) << "face " << f << " normal points out";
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
    EXPECT_TRUE(h.getTetrahedraToFaces().empty());
    EXPECT_TRUE(h.getVerticesToFaces().empty());
    EXPECT_EQ(h.getTriangles().cols(), 0);
    EXPECT_EQ(h.getNormals().cols(), 0);
    for (const char* g : {"getTetrahedraToFaces", "getVerticesToFaces", "getTriangles", "getNormals"})
        EXPECT_TRUE(log.contains(std::string("TriangulationHelper::") + g + " - Information not available.")) << g;
}

TEST(TriangulationComponents, LabelsFollowTheIndexOrder)
{
    Eigen::Matrix3Xd p = Eigen::Matrix3Xd::Random(3, 12);
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(4, 5, 6, 7));
    t.addTetrahedron(Tetrahedron(5, 6, 7, 8)); // shares a face with 1
    t.addTetrahedron(Tetrahedron(1, 2, 3, 9)); // shares a face with 0
    t.updateConnectivity(false);
    TriangulationComponents c(t, p);
    EXPECT_EQ(c.compute({0, 1}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3}));
    EXPECT_EQ(c.compute({1, 0}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3}));
    // Tetrahedra outside the list are not entered: 0 and 3 stay apart
    // from 1 and 2 only through the list.
    EXPECT_EQ(c.compute({1, 0, 2}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(c.getLargestComponent(), 2);
    // Labels {2, 3, 3, 2}: a tie, won by the smaller label.
    EXPECT_EQ(c.computeAll(), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3, 3, 2}));
    EXPECT_EQ(c.getLargestComponent(), 2);
    EXPECT_EQ(c.compute({1, 2, 0}), 2);
    EXPECT_EQ(c.getLargestComponent(), 2);

    VeskTest::LogCapture log;
    EXPECT_EQ(c.compute({}), 0);
    EXPECT_EQ(c.getLargestComponent(), 0);
    EXPECT_TRUE(log.contains("TriangulationComponents::compute - Invalid indices."));
}

TEST(TriangulationProcessing, TheLargerTetrahedronSeedsAndTheOtherFollows)
{
    Eigen::Matrix3Xd p(3, 5);
    p << 0, 2, 0, 0, 0.5, //
        0, 0, 2, 0, 0.5,  //
        0, 0, 0, 2, -0.5;
    Triangulation t;
    // The first (smaller) one is listed against the orientation of the
    // second, with which it shares the triangle (0, 1, 2).
    t.addTetrahedron(Tetrahedron(0, 1, 2, 4));
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    ASSERT_LT(orientation(t.getTetrahedron(0), p), 0.0);
    ASSERT_GT(orientation(t.getTetrahedron(1), p), 0.0);
    t.updateConnectivity(false);
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(t, p, true), 1);
    ASSERT_EQ(t.getTetrahedraCount(), 2 + 6);
    const Tetrahedron& seed = t.getTetrahedron(1);
    EXPECT_EQ(seed[0], 0);
    EXPECT_EQ(seed[1], 1);
    EXPECT_EQ(seed[2], 2);
    EXPECT_EQ(seed[3], 3);
    // The neighbour is rewritten to the seed's orientation.
    EXPECT_GT(orientation(t.getTetrahedron(0), p), 0.0);
    for (const Face& f : t.getFaces()) {
        ASSERT_EQ(f.getSideInfoCount(), 2);
        const Triangle a = t.getTetrahedron(f, 0).getTriangle(f.getTriangleIdx(0));
        const Triangle b = t.getTetrahedron(f, 1).getTriangle(f.getTriangleIdx(1));
        // Opposite directions: b is a reversed, up to rotation.
        const Triangle reversed(a[0], a[2], a[1]);
        bool same = false;
        for (int r = 0; r < 3; ++r)
            same = same || (b[r] == reversed[0] && b[(r + 1) % 3] == reversed[1] && b[(r + 2) % 3] == reversed[2]);
        EXPECT_TRUE(same);
    }
}

TEST(TriangulationProcessing, FlatComponentsAreNeverSeeded)
{
    Eigen::Matrix3Xd p(3, 8);
    p << 0, 1, 0, 0, 5, 6, 7, 8, //
        0, 0, 1, 0, 0, 0, 0, 0,  //
        0, 0, 0, 1, 0, 0, 0, 0;
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(4, 5, 6, 7)); // on a line: no volume
    t.updateConnectivity(false);
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(t, p, false), 1);
    EXPECT_EQ(t.getTetrahedron(1)[0], -1);
    EXPECT_EQ(t.getFacesCount(), 4);

    VeskTest::LogCapture log;
    Triangulation flat;
    flat.addTetrahedron(Tetrahedron(4, 5, 6, 7));
    flat.updateConnectivity(false);
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(flat, p, true), 0);
    EXPECT_EQ(flat.getTetrahedron(0)[0], 4);
    EXPECT_TRUE(log.contains("TriangulationProcessing::orientTetrahedra - Invalid input."));
}
