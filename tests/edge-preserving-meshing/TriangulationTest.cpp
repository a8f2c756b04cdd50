/*
 * Pins down the basic mesh types: the numbering of a tetrahedron's local triangles, the measures
 * of triangles and tetrahedra, and the faces a Triangulation builds from them. Tetrahedra are
 * added first, and updateConnectivity then derives the faces, on request closing the boundary with
 * infinite tetrahedra. A Face refers back to its one or two tetrahedra by index and local
 * triangle. Bad indices and degenerate shapes are expected to give defaults or zeros, in many
 * cases with a log message that the tests look for.
 */
#include "edge-preserving-meshing/Triangulation.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace VeskQuillon;

namespace {

// The origin, the three unit points on the axes and (1, 1, 1), one per column. Tetrahedron (0, 1,
// 2, 3) is the corner of the unit cube, with volume 1/6.
Eigen::Matrix3Xd corner()
{
    Eigen::Matrix3Xd p(3, 5);
    p << 0, 1, 0, 0, 1, //
        0, 0, 1, 0, 1,  //
        0, 0, 0, 1, 1;
    return p;
}

// Tetrahedra of a face in the order in which its sides were pushed, so a comparison also checks
// that order.
std::vector<int> sideTets(const Face& f)
{
    std::vector<int> out;
    for (int s = 0; s < f.getSideInfoCount(); ++s)
        out.push_back(f.getTetrahedronIdx(s));
    return out;
}

} // namespace

TEST(Tetrahedron, LocalTrianglesAndOppositeVertices)
{
    const Tetrahedron t(5, 6, 7, 8);
    // Row k holds local triangle k and then the vertex opposite to it, which is the one at local
    // position 3 - k: triangle 1 is (5, 8, 6), and 7 at position 2 is left over. Stored faces
    // refer to triangles by this number, so a change to the table changes their meaning.
    const int expected[4][4] = {{5, 6, 7, 8}, {5, 8, 6, 7}, {5, 7, 8, 6}, {6, 8, 7, 5}};
    for (int k = 0; k < 4; ++k) {
        const Triangle tri = t.getTriangle(k);
        EXPECT_EQ(tri[0], expected[k][0]);
        EXPECT_EQ(tri[1], expected[k][1]);
        EXPECT_EQ(tri[2], expected[k][2]);
        EXPECT_EQ(t.getIdxOppositeToTriangle(k), expected[k][3]);
    }
    // Looking up by triangle compares the vertices in any order: triangle 2 is listed as (5, 7,
    // 8), here given backwards.
    EXPECT_EQ(t.getIdxOppositeToTriangle(Triangle(8, 7, 5)), 6);

    VeskTest::LogCapture log;
    EXPECT_FALSE(t.getTriangle(4).isValid());
    EXPECT_EQ(t.getIdxOppositeToTriangle(-1), -1);
    EXPECT_EQ(t.getIdxOppositeToTriangle(Triangle(5, 6, 9)), -1);
    EXPECT_TRUE(log.contains("Tetrahedron::getTriangle - Invalid index."));
    EXPECT_TRUE(log.contains("Tetrahedron::getIdxOppositeToTriangle - Invalid index."));
    EXPECT_TRUE(log.contains("Tetrahedron::getIdxOppositeToTriangle - Invalid triangle."));

    // An infinite tetrahedron has triangle 0 only, no volume, and is valid.
    log.clear();
    // Asking for one of the absent triangles gives an invalid one silently, whereas index 4 above
    // was logged as an error.
    const Tetrahedron inf(Triangle(0, 1, 2));
    EXPECT_TRUE(inf.isInfinite());
    EXPECT_TRUE(inf.isValid());
    EXPECT_FALSE(inf.getTriangle(1).isValid());
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(inf.computeVolume(corner()), 0.0);
    EXPECT_FALSE(Tetrahedron(0, 1, 1, 2).isValid());
}

TEST(Tetrahedron, MeasuresAndCircumsphere)
{
    const Eigen::Matrix3Xd p = corner();
    const Tetrahedron t(0, 1, 2, 3);
    EXPECT_NEAR(t.computeVolume(p), 1.0 / 6.0, 1e-15);
    // The corner has three sides of length 1 along the axes and three diagonals of length sqrt(2).
    EXPECT_NEAR(t.computeMaxLengthSide(p), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(t.computeMinLengthSide(p), 1.0, 1e-15);
    EXPECT_NEAR(t.computeSumLengthSides(p), 3.0 + 3.0 * std::sqrt(2.0), 1e-14);
    // The first three entries are the centre and the fourth is the radius. The centre (0.5, 0.5,
    // 0.5) is sqrt(0.75) away from each of the four points.
    const Eigen::Vector4d s = t.computeCircumsphere(p);
    EXPECT_NEAR((s.head<3>() - Eigen::Vector3d(0.5, 0.5, 0.5)).norm(), 0.0, 1e-14);
    EXPECT_NEAR(s(3), std::sqrt(3.0) / 2.0, 1e-14);
    // Infinite tetrahedra measure their triangle.
    EXPECT_NEAR(Tetrahedron(Triangle(0, 1, 2)).computeSumLengthSides(p), 2.0 + std::sqrt(2.0), 1e-14);
    // A flat tetrahedron has no sphere.
    Eigen::Matrix3Xd flat = p;
    // Point 3 moves to (0.3, 0, 0), into the plane of the other three, where no finite sphere has
    // to exist. The zero vector marks that case.
    flat(2, 3) = 0.0;
    flat(0, 3) = 0.3;
    EXPECT_EQ(t.computeCircumsphere(flat), Eigen::Vector4d::Zero());
}

TEST(Triangle, NormalAreaAndCollinearPoints)
{
    const Eigen::Matrix3Xd p = corner();
    const Triangle t(0, 1, 2);
    EXPECT_EQ(t.computeNormal(p), Eigen::Vector3d(0, 0, 1));
    EXPECT_DOUBLE_EQ(t.computeArea(p), 0.5);
    // Triangles are equal under rotation, so the starting vertex does not matter.
    EXPECT_TRUE(Triangle(2, 0, 1) == t);
    Eigen::Matrix3Xd line(3, 3);
    line << 0, 1, 2, 0, 1, 2, 0, 1, 2;
    // The cross product of collinear sides is zero and has no direction; the result is then a
    // plain zero vector.
    EXPECT_EQ(Triangle(0, 1, 2).computeNormal(line), Eigen::Vector3d::Zero());
}

TEST(Face, ThirdSideAndMissingSidesAreRefused)
{
    VeskTest::LogCapture log;
    Face f;
    // The arguments are the tetrahedron and its local triangle. A side not yet pushed reads as -1
    // for both.
    EXPECT_TRUE(f.pushSideInfo(3, 1));
    EXPECT_EQ(f.getTetrahedronIdx(1), -1);
    EXPECT_EQ(f.getTriangleIdx(1), -1);
    EXPECT_TRUE(f.pushSideInfo(4, 2));
    // A face separates at most two cells, so the third push fails and leaves the first two sides
    // untouched.
    EXPECT_FALSE(f.pushSideInfo(5, 0));
    EXPECT_EQ(f.getSideInfoCount(), 2);
    EXPECT_EQ(f.getTetrahedronIdx(1), 4);
    EXPECT_TRUE(log.contains("Face::getTetrahedronIdx - Invalid index."));
    EXPECT_TRUE(log.contains("Face::getTriangleIdx - Invalid index."));
    EXPECT_TRUE(log.contains("Face::pushSideInfo - Complex face."));
}

TEST(Triangulation, EmptyTriangulationHasNoFacesAndNoMeasures)
{
    VeskTest::LogCapture log;
    Triangulation t;
    t.updateConnectivity(true);
    EXPECT_EQ(t.getFacesCount(), 0);
    const Eigen::Matrix3Xd p = corner();
    EXPECT_EQ(t.computeMaxLengthSide(p), 0.0);
    EXPECT_EQ(t.computeMinLengthSide(p), 0.0);
    EXPECT_EQ(t.computeMeanLengthSide(p), 0.0);
    EXPECT_EQ(t.computeVolume(p), 0.0);
    for (const char* m : {"computeMaxLengthSide", "computeMinLengthSide", "computeMeanLengthSide", "computeVolume"})
        EXPECT_TRUE(log.contains(std::string("Triangulation::") + m + " - Invalid triangulation.")) << m;
    // Out-of-range access gives the shared defaults.
    EXPECT_EQ(t.getTetrahedron(0)[3], -1);
    EXPECT_EQ(t.getFace(3).getSideInfoCount(), 0);
    // Setting never grows the list: an index past the end is logged and dropped.
    t.setTetrahedron(0, Tetrahedron(0, 1, 2, 3));
    EXPECT_EQ(t.getTetrahedraCount(), 0);
    EXPECT_TRUE(log.contains("Triangulation::getTetrahedron - Invalid index."));
    EXPECT_TRUE(log.contains("Triangulation::getFace - Invalid index."));
    EXPECT_TRUE(log.contains("Triangulation::setTetrahedron - Invalid index."));
}

TEST(Triangulation, OneTetrahedronWithAndWithoutClosedBoundary)
{
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.updateConnectivity(false);
    ASSERT_EQ(t.getFacesCount(), 4);
    // Sorted by vertex triple: 012, 013, 023, 123 are local triangles 0, 1, 2, 3.
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(t.getFace(f).getSideInfoCount(), 1);
        EXPECT_EQ(t.getFace(f).getTriangleIdx(0), f);
    }

    t.updateConnectivity(true);
    ASSERT_EQ(t.getTetrahedraCount(), 5);
    ASSERT_EQ(t.getFacesCount(), 4);
    for (int f = 0; f < 4; ++f) {
        const Face& face = t.getFace(f);
        ASSERT_EQ(face.getSideInfoCount(), 2);
        EXPECT_EQ(face.getTetrahedronIdx(0), 0);
        const Tetrahedron& inf = t.getTetrahedron(face, 1);
        EXPECT_TRUE(inf.isInfinite());
        // Infinite tetrahedra are appended behind the finite ones in the order of the faces, so
        // face f gets tetrahedron 1 + f.
        EXPECT_EQ(face.getTetrahedronIdx(1), 1 + f);
        // The infinite tetrahedron lists the triangle reversed.
        const Triangle mine = t.getTetrahedron(0).getTriangle(f);
        EXPECT_EQ(inf[0], mine[0]);
        EXPECT_EQ(inf[1], mine[2]);
        EXPECT_EQ(inf[2], mine[1]);
    }
    // Closing again adds nothing.
    t.updateConnectivity(true);
    EXPECT_EQ(t.getTetrahedraCount(), 5);
    // The four infinite tetrahedra contribute no volume.
    EXPECT_NEAR(t.computeVolume(corner()), 1.0 / 6.0, 1e-15);
}

// A reordering keeps the faces and renumbers their local triangles as a
// rebuild would; other vertices, a repeated vertex or another count are
// refused and change nothing.
TEST(Triangulation, ReorderedTetrahedraKeepTheirFaces)
{
    Triangulation t;
    t.addTetrahedron(Tetrahedron(1, 2, 3, 4));
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.updateConnectivity(false);
    // In turn: vertex 5 in place of 4, vertex 3 twice, and one tetrahedron instead of two.
    for (const std::vector<Tetrahedron>& refused :
         {std::vector<Tetrahedron>{Tetrahedron(1, 2, 3, 5), Tetrahedron(0, 1, 2, 3)},
          std::vector<Tetrahedron>{Tetrahedron(1, 2, 3, 3), Tetrahedron(0, 1, 2, 3)},
          std::vector<Tetrahedron>{Tetrahedron(1, 2, 3, 4)}}) {
        std::vector<Tetrahedron> copy = refused;
        EXPECT_FALSE(t.reorderTetrahedra(copy, true));
        EXPECT_EQ(t.getTetrahedraCount(), 2);
        EXPECT_EQ(t.getTetrahedron(0)[3], 4);
        // Seven faces are the 8 triangles of two tetrahedra with (1, 2, 3) counted once.
        EXPECT_EQ(t.getFacesCount(), 7);
    }
    // Same vertices per slot, new order. The shared triangle (1, 2, 3) moves from local triangle 0
    // to 3 in the first tetrahedron and from 3 to 2 in the second, so stale numbers would show up
    // below.
    std::vector<Tetrahedron> reordered = {Tetrahedron(4, 3, 2, 1), Tetrahedron(1, 0, 3, 2)};
    ASSERT_TRUE(t.reorderTetrahedra(reordered, true));
    Triangulation rebuilt;
    rebuilt.addTetrahedron(Tetrahedron(4, 3, 2, 1));
    rebuilt.addTetrahedron(Tetrahedron(1, 0, 3, 2));
    rebuilt.updateConnectivity(true);
    ASSERT_EQ(t.getTetrahedraCount(), rebuilt.getTetrahedraCount());
    for (int i = 0; i < t.getTetrahedraCount(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(t.getTetrahedron(i)[k], rebuilt.getTetrahedron(i)[k]);
    ASSERT_EQ(t.getFacesCount(), rebuilt.getFacesCount());
    for (int f = 0; f < t.getFacesCount(); ++f) {
        ASSERT_EQ(t.getFace(f).getSideInfoCount(), rebuilt.getFace(f).getSideInfoCount());
        for (int s = 0; s < t.getFace(f).getSideInfoCount(); ++s) {
            EXPECT_EQ(t.getFace(f).getTetrahedronIdx(s), rebuilt.getFace(f).getTetrahedronIdx(s));
            EXPECT_EQ(t.getFace(f).getTriangleIdx(s), rebuilt.getFace(f).getTriangleIdx(s));
        }
    }
}

TEST(Triangulation, SharedAndComplexFaces)
{
    Triangulation two;
    two.addTetrahedron(Tetrahedron(1, 2, 3, 4));
    two.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    two.updateConnectivity(false);
    ASSERT_EQ(two.getFacesCount(), 7);
    int shared = 0;
    for (const Face& f : two.getFaces()) {
        if (f.getSideInfoCount() == 2) {
            ++shared;
            // Sides follow the order of the tetrahedra in the list.
            EXPECT_EQ(sideTets(f), (std::vector<int>{0, 1}));
        }
    }
    EXPECT_EQ(shared, 1);

    VeskTest::LogCapture log;
    Triangulation three;
    // All three contain the triangle (2, 5, 7), each from another starting vertex or direction, so
    // matching must not depend on the order. The third finds both sides taken: it is reported
    // once, with sorted vertices, and the face keeps the first two.
    three.addTetrahedron(Tetrahedron(7, 2, 5, 0));
    three.addTetrahedron(Tetrahedron(2, 5, 7, 1));
    three.addTetrahedron(Tetrahedron(5, 7, 2, 3));
    three.updateConnectivity(false);
    EXPECT_EQ(log.count("Triangulation::updateConnectivity - Invalid face [2, 5, 7]"), 1);
    for (const Face& f : three.getFaces()) {
        if (f.getSideInfoCount() == 2) {
            EXPECT_EQ(sideTets(f), (std::vector<int>{0, 1}));
        }
    }
}
