#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "support/LogCapture.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

using namespace VeskQuillon;

namespace {

double orientation(const Tetrahedron& t, const Eigen::Matrix3Xd& p)
{
    Eigen::Matrix3d m;
    m << p.col(t[1]) - p.col(t[0]), p.col(t[2]) - p.col(t[0]), p.col(t[3]) - p.col(t[0]);
    return m.determinant();
}

} // namespace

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
