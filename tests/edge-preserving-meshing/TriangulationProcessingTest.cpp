/*
 * Checks how orientTetrahedra gives the tetrahedra of a mesh one consistent orientation. The tests
 * fill a Triangulation, build its faces with updateConnectivity, and only then orient it, since
 * the spread from a seed to its neighbours goes over shared faces. Small hand-made meshes pin down
 * the choice of seed and the handling of flat input, while large random ones compare runs on one
 * and four threads and compare the resulting faces with a fresh rebuild. Two triangles on a shared
 * face agree in orientation when they run in opposite directions.
 */
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "edge-preserving-meshing/ParallelDelaunay.h"

#include "VeskCore/QHull/QHullInterface.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"
#include "support/LogCapture.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace VeskQuillon;

namespace {

// Six times the signed volume, from the three edges leaving the first vertex. Swapping two
// vertices flips the sign, so it tells the two orientations apart. All four indices must be real
// columns of p.
double orientation(const Tetrahedron& t, const Eigen::Matrix3Xd& p)
{
    Eigen::Matrix3d m;
    m << p.col(t[1]) - p.col(t[0]), p.col(t[2]) - p.col(t[0]), p.col(t[3]) - p.col(t[0]);
    return m.determinant();
}

} // namespace

TEST(TriangulationProcessing, TheLargerTetrahedronSeedsAndTheOtherFollows)
{
    // Tetrahedron (0, 1, 2, 3) has determinant 8 and (0, 1, 2, 4) has -2, because point 4 lies on
    // the other side of z = 0. Their volumes differ by a factor of four, so the choice of seed is
    // clear although the larger one is added second.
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
    // The return value counts the seeded components; the shared triangle makes these two
    // tetrahedra one component.
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(t, p, true), 1);
    // Two tetrahedra have 8 triangles, one of them shared, which leaves 6 on the boundary. Closing
    // it adds one infinite tetrahedron for each.
    ASSERT_EQ(t.getTetrahedraCount(), 2 + 6);
    const Tetrahedron& seed = t.getTetrahedron(1);
    EXPECT_EQ(seed[0], 0);
    EXPECT_EQ(seed[1], 1);
    EXPECT_EQ(seed[2], 2);
    EXPECT_EQ(seed[3], 3);
    // The neighbour is rewritten to the seed's orientation.
    EXPECT_GT(orientation(t.getTetrahedron(0), p), 0.0);
    for (const Face& f : t.getFaces()) {
        // Holds for boundary faces too, because the boundary was closed.
        ASSERT_EQ(f.getSideInfoCount(), 2);
        const Triangle a = t.getTetrahedron(f, 0).getTriangle(f.getTriangleIdx(0));
        const Triangle b = t.getTetrahedron(f, 1).getTriangle(f.getTriangleIdx(1));
        // Opposite directions: b is a reversed, up to rotation.
        const Triangle reversed(a[0], a[2], a[1]);
        bool same = false;
        // The starting vertex of a triangle carries no meaning, so b is compared with the reversed
        // triangle at each of its three rotations.
        for (int r = 0; r < 3; ++r)
            same = same || (b[r] == reversed[0] && b[(r + 1) % 3] == reversed[1] && b[(r + 2) % 3] == reversed[2]);
        EXPECT_TRUE(same);
    }
}

TEST(TriangulationProcessing, FlatComponentsAreNeverSeeded)
{
    // Points 4 to 7 lie on the x axis and share no vertex with the first four, so the second
    // tetrahedron is a component of its own with zero volume.
    Eigen::Matrix3Xd p(3, 8);
    p << 0, 1, 0, 0, 5, 6, 7, 8, //
        0, 0, 1, 0, 0, 0, 0, 0,  //
        0, 0, 0, 1, 0, 0, 0, 0;
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(4, 5, 6, 7)); // on a line: no volume
    t.updateConnectivity(false);
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(t, p, false), 1);
    // The flat tetrahedron keeps its slot but loses its vertices, so indices of other tetrahedra
    // do not shift. Its triangles are gone from the faces, and the 4 left belong to the first
    // tetrahedron.
    EXPECT_EQ(t.getTetrahedron(1)[0], -1);
    EXPECT_EQ(t.getFacesCount(), 4);

    VeskTest::LogCapture log;
    // With no component to seed, the call returns 0, logs the input as invalid and leaves the
    // vertices as they were, unlike the mixed case above.
    Triangulation flat;
    flat.addTetrahedron(Tetrahedron(4, 5, 6, 7));
    flat.updateConnectivity(false);
    EXPECT_EQ(TriangulationProcessing::orientTetrahedra(flat, p, true), 0);
    EXPECT_EQ(flat.getTetrahedron(0)[0], 4);
    EXPECT_TRUE(log.contains("TriangulationProcessing::orientTetrahedra - Invalid input."));
}

// Two separate components, listed in random vertex orders (about half of
// them against their neighbours): each is seeded by its largest tetrahedron,
// which keeps its order, every face then lists its triangle both ways, and
// the tables built on several threads give the result of one.
TEST(TriangulationProcessing, EachComponentFollowsItsLargestTetrahedronOnAnyThreadCount)
{
    const int n = 60000;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::Matrix3Xd p(3, 2 * n);
    for (int i = 0; i < n; ++i)
        p.col(i) << u(random), u(random), u(random);
    // The second one smaller and far away.
    p.rightCols(n) = (0.5 * p.leftCols(n)).colwise() + Eigen::Vector3d(10, 0, 0);
    // One triangulation serves both halves of p: scaling and shifting the points does not change
    // which tetrahedra are Delaunay. Adding n to the indices gives the second component, and with
    // no common vertex the two cannot share a face.
    const std::vector<std::int32_t> simplices = parallelDelaunay(p.leftCols(n), 4);
    ASSERT_FALSE(simplices.empty());
    std::vector<Tetrahedron> tetrahedra;
    for (const int offset : {0, n})
        for (std::size_t k = 0; k < simplices.size(); k += 4) {
            std::int32_t v[4] = {simplices[k] + offset, simplices[k + 1] + offset, simplices[k + 2] + offset,
                                 simplices[k + 3] + offset};
            std::shuffle(v, v + 4, random);
            tetrahedra.emplace_back(v[0], v[1], v[2], v[3]);
        }
    // Indices of the largest tetrahedron of each component, starting at the first of each half.
    // The strict comparison below keeps the earlier one on a tie.
    std::size_t largest[2] = {0, simplices.size() / 4};
    for (std::size_t i = 0; i < tetrahedra.size(); ++i) {
        const int c = i < simplices.size() / 4 ? 0 : 1;
        if (tetrahedra[i].computeVolume(p) > tetrahedra[largest[c]].computeVolume(p))
            largest[c] = i;
    }
    std::vector<Tetrahedron> one;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
        // Orientation rewrites the tetrahedra in place, so each thread count starts from a new
        // triangulation of the same shuffled list.
        Triangulation t;
        t.setTetrahedra(tetrahedra);
        t.updateConnectivity(false);
        ASSERT_EQ(TriangulationProcessing::orientTetrahedra(t, p, true), 2);
        for (const std::size_t seed : largest)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(t.getTetrahedron(int(seed))[k], tetrahedra[seed][k]);
        int sameWay = 0;
        for (const Face& f : t.getFaces()) {
            ASSERT_EQ(f.getSideInfoCount(), 2);
            const Triangle a = t.getTetrahedron(f, 0).getTriangle(f.getTriangleIdx(0));
            const Triangle b = t.getTetrahedron(f, 1).getTriangle(f.getTriangleIdx(1));
            // Both sides hold the same three vertices, so b is either a rotation of a or its
            // reverse. Counting the rotations and expecting none proves that the sides are
            // opposed.
            for (int r = 0; r < 3; ++r)
                sameWay += b[r] == a[0] && b[(r + 1) % 3] == a[1] && b[(r + 2) % 3] == a[2];
        }
        EXPECT_EQ(sameWay, 0);
        // The first pass, on one thread, stores the reference; the pass on four threads is
        // compared with it, infinite tetrahedra included.
        if (one.empty()) {
            one = t.getTetrahedra();
            continue;
        }
        ASSERT_EQ(t.getTetrahedra().size(), one.size());
        int differ = 0;
        for (std::size_t i = 0; i < one.size(); ++i)
            for (int k = 0; k < 4; ++k)
                differ += t.getTetrahedra()[i][k] != one[i][k];
        EXPECT_EQ(differ, 0);
    }
}

namespace {

// The faces side by side: tetrahedron and local triangle of every side.
std::vector<std::int64_t> sidesOf(const Triangulation& t)
{
    std::vector<std::int64_t> sides;
    for (const Face& f : t.getFaces()) {
        // A negative entry opens each face: -2 for one side, -3 for two. Side entries are not
        // negative, so lists with differently grouped sides cannot compare equal. Tetrahedron 5
        // with local triangle 2 becomes 5 * 4 + 2 = 22.
        sides.push_back(-1 - f.getSideInfoCount());
        for (int s = 0; s < f.getSideInfoCount(); ++s)
            sides.push_back(std::int64_t(f.getTetrahedronIdx(s)) << 2 | f.getTriangleIdx(s));
    }
    return sides;
}

} // namespace

// The orientation renumbers the faces' local triangles instead of building
// the faces again: they must be the faces a rebuild of the oriented
// tetrahedra makes, with and without closing the boundary, on tables large
// enough to be filled on every thread.
TEST(TriangulationProcessing, TheOrientedFacesAreTheFacesARebuildMakes)
{
    const int n = 12000;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Eigen::MatrixXd p(3, n);
    for (int i = 0; i < n; ++i)
        p.col(i) << u(random), u(random), u(random);
    VeskCore::QHullInterface qhull(p);
    const std::vector<std::int32_t> s = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
    std::vector<Tetrahedron> tetrahedra;
    for (std::size_t k = 0; k + 3 < s.size(); k += 4) {
        std::int32_t v[4] = {s[k], s[k + 1], s[k + 2], s[k + 3]};
        std::shuffle(v, v + 4, random);
        tetrahedra.emplace_back(v[0], v[1], v[2], v[3]);
    }
    ASSERT_GT(tetrahedra.size(), 60000u);
    const Eigen::Matrix3Xd positions = p;
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close);
        Triangulation t;
        t.setTetrahedra(tetrahedra);
        t.updateConnectivity(false);
        ASSERT_EQ(TriangulationProcessing::orientTetrahedra(t, positions, close), 1);
        Triangulation rebuilt;
        // Only the leading finite tetrahedra are copied. Closing appends the infinite ones behind
        // them, and the rebuild has to create its own for the comparison to mean anything.
        rebuilt.setTetrahedra(std::vector<Tetrahedron>(t.getTetrahedra().begin(),
                                                       t.getTetrahedra().begin() + std::ptrdiff_t(tetrahedra.size())));
        rebuilt.updateConnectivity(close);
        ASSERT_EQ(t.getTetrahedraCount(), rebuilt.getTetrahedraCount());
        int differ = 0;
        for (int i = 0; i < t.getTetrahedraCount(); ++i)
            for (int k = 0; k < 4; ++k)
                differ += t.getTetrahedron(i)[k] != rebuilt.getTetrahedron(i)[k];
        EXPECT_EQ(differ, 0);
        // Compares the order of the faces and of their sides as well, not just the set of faces.
        EXPECT_EQ(sidesOf(t), sidesOf(rebuilt));
        EXPECT_EQ(close, t.getTetrahedraCount() > int(tetrahedra.size()));
    }
}
