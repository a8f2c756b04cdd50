/*
 * Checks the cube and square numbering, the marching squares and marching cubes tables, the
 * least-area triangulator and the grouping of polygons by shared edges. Corner numbers carry x, y
 * and z in bits 0, 1 and 2, and the other numberings are tested against that. Small cases are
 * compared with literal answers, while whole tables are swept and compared with quantities worked
 * out independently, such as crossed edges or a field gradient. The tests share no state, so they
 * can run in any order.
 */
#include "poisson-reconstruction/CubeAlgebra.h"
#include "poisson-reconstruction/MinimalAreaTriangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>

using namespace Poisson;

TEST(CubeAlgebra, NumberingOfEdgesFacesAndCases)
{
    const int edgeCorners[][3] = {{0, 0, 1}, {4, 0, 2}, {8, 0, 4}, {11, 3, 7}};
    for (const auto& e : edgeCorners) {
        int c1, c2;
        cubeEdgeCorners(e[0], c1, c2);
        EXPECT_EQ(c1, e[1]);
        EXPECT_EQ(c2, e[2]);
    }
    EXPECT_TRUE(cornerOnEdge(3, 11));
    EXPECT_TRUE(cornerOnEdge(7, 11));
    EXPECT_FALSE(cornerOnEdge(0, 11));
    // Edges 0 (corners 0-1) and 4 (corners 0-2) both lie in the plane z = 0, which is face 4.
    // Edges 0 and 3 have no face in common, which is reported as -1.
    EXPECT_EQ(faceOfEdges(0, 4), 4);
    EXPECT_EQ(faceOfEdges(0, 3), -1);
    // Cube case 1 has only corner 0 below. That corner lies on the low-side faces 0, 2 and 4, so
    // these see square case 1 and the odd faces see case 0.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(faceCaseFromCubeCase(1, f), (f % 2 == 0) ? 1 : 0) << f;
    // Every edge of a face joins two of the face's corners.
    for (int e = 0; e < 12; ++e) {
        int f1, f2, c1, c2;
        edgeFaces(e, f1, f2);
        cubeEdgeCorners(e, c1, c2);
        for (int f : {f1, f2}) {
            EXPECT_TRUE(cornerOnFace(c1, f));
            EXPECT_TRUE(cornerOnFace(c2, f));
        }
        // Reflection must be its own inverse, whichever of the edge's two faces it is taken
        // across.
        EXPECT_EQ(reflectEdgeAcrossFace(reflectEdgeAcrossFace(e, f1), f1), e);
    }
    int dx, dy, dz;
    faceDirection(3, dx, dy, dz);
    EXPECT_EQ(faceFromDirection(dx, dy, dz), 3);
    EXPECT_EQ(faceFromDirection(0, 0, 0), -1);
}

TEST(CubeAlgebra, MarchingSquares)
{
    const float values[4] = {0, 1, 0, 1}; // corners 0 and 2 (x = 0) below
    // Case bits go round the square, not in corner order: corner 2 owns bit 3 and corner 3 owns
    // bit 2. Corners 0 and 2 below therefore give 1 + 8 = 9, not 5.
    const int c = squareCaseIndex(values, 0.5f);
    EXPECT_EQ(c, 9);
    int edges[4];
    ASSERT_EQ(squareSegments(c, edges), 1);
    EXPECT_EQ(edges[0], 2);
    EXPECT_EQ(edges[1], 0);
    // Case 5 is the ambiguous one, with the diagonal corners 0 and 3 below. The segments 3-2 and
    // 1-0 cut off corners 2 and 1, so the two corners below stay connected. The order of the ends
    // matters too: the side below lies to the right of each segment.
    ASSERT_EQ(squareSegments(5, edges), 2);
    EXPECT_EQ(edges[0], 3);
    EXPECT_EQ(edges[1], 2);
    EXPECT_EQ(edges[2], 1);
    EXPECT_EQ(edges[3], 0);
    EXPECT_EQ(squareSegments(0, edges), 0);
    EXPECT_EQ(squareSegments(15, edges), 0);
    // The crossed edges of every case are exactly the edges its segments name.
    for (int k = 0; k < 16; ++k) {
        const int n = squareSegments(k, edges);
        int named = 0;
        for (int i = 0; i < 2 * n; ++i)
            named |= 1 << edges[i];
        int crossed = 0;
        for (int e = 0; e < 4; ++e)
            if (squareEdgeCrossed(k, e))
                crossed |= 1 << e;
        EXPECT_EQ(named, crossed) << k;
    }
}

TEST(MinimalAreaTriangulator, LeastAreaAndTies)
{
    MinimalAreaTriangulator t;
    std::vector<TriangleIndices> tri;
    std::vector<Point3f> square(4);
    const float sq[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a)
            square[i][a] = sq[i][a];
    // Both diagonals of the square give a total area of 1, so this pins the tie-break: the cut
    // runs from 0 to 2.
    t.triangulate(square, tri);
    ASSERT_EQ(tri.size(), 2u);
    EXPECT_EQ(tri[0], (TriangleIndices{0, 1, 2}));
    EXPECT_EQ(tri[1], (TriangleIndices{2, 3, 0}));
    // A convex planar polygon: n - 2 triangles covering its area once.
    for (int n : {5, 7, 12}) {
        std::vector<Point3f> poly(n);
        for (int i = 0; i < n; ++i) {
            poly[i][0] = float(std::cos(2 * M_PI * i / n));
            poly[i][1] = float(std::sin(2 * M_PI * i / n));
        }
        t.triangulate(poly, tri);
        ASSERT_EQ(int(tri.size()), n - 2);
        EXPECT_TRUE((tri[0][0] == 0 && tri[0][1] == 1));
        double area = 0;
        for (const auto& k : tri) {
            const double ax = poly[k[1]][0] - poly[k[0]][0], ay = poly[k[1]][1] - poly[k[0]][1];
            const double bx = poly[k[2]][0] - poly[k[0]][0], by = poly[k[2]][1] - poly[k[0]][1];
            area += std::fabs(ax * by - ay * bx) / 2;
        }
        // The polygon consists of n triangles from the centre, each of area sin(2 pi / n) / 2; for
        // n = 12 that makes 3. Absolute areas are summed, so overlapping triangles would push the
        // total above this.
        EXPECT_NEAR(area, n * std::sin(2 * M_PI / n) / 2, 1e-5) << n;
    }
    // tri still holds the ten triangles of the 12-gon here, so an empty result shows that too few
    // points clear the output.
    t.triangulate(std::vector<Point3f>(2), tri);
    EXPECT_TRUE(tri.empty());
}

TEST(EdgeComponents, FacesSharingAnEdgeJoin)
{
    std::vector<std::vector<int>> comps;
    edgeComponents(PolygonList{{4, 9, 1}, {9, 4, 7}}, comps);
    EXPECT_EQ(comps.size(), 1u);
    // These two polygons share only vertex 2, and a common vertex does not join them.
    edgeComponents(PolygonList{{0, 1, 2}, {2, 3, 4}}, comps);
    EXPECT_EQ(comps.size(), 2u);
    // Polygons 0 and 2 share edge 1-2, walked in opposite directions. The order of the components
    // is checked as well: the one holding only polygon 1 comes first.
    edgeComponents(PolygonList{{0, 1, 2}, {5, 6, 7}, {2, 1, 3}}, comps);
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[0], std::vector<int>{1});
    EXPECT_EQ(comps[1], (std::vector<int>{0, 2}));
}

TEST(CubeAlgebra, CrossingPoints)
{
    // Corner 0 alone is below, so the crossed edges are the three that meet there: 0 along x, 4
    // along y and 8 along z.
    EXPECT_EQ(cubeEdgeMask(1), (1 << 0) | (1 << 4) | (1 << 8));
    const double values[4] = {-1, 1, 1, 1};
    double seg[2][2][2];
    ASSERT_EQ(squareSegmentsWithPoints(values, 0.0, seg), 1);
    // Case 1 joins edge 3 (x = 0) to edge 0 (y = 0) at their midpoints.
    EXPECT_DOUBLE_EQ(seg[0][0][0], 0.0);
    EXPECT_DOUBLE_EQ(seg[0][0][1], 0.5);
    EXPECT_DOUBLE_EQ(seg[0][1][0], 0.5);
    EXPECT_DOUBLE_EQ(seg[0][1][1], 0.0);
}

TEST(CubeAlgebra, MarchingCubesTable)
{
    // The rows named in the numbering, and how many triangles each row holds.
    const std::vector<std::vector<int>> telling = {
        {}, {0, 4, 8}, {5, 0, 9}, {8, 9, 5, 8, 5, 4}, {1, 5, 11}, {0, 4, 8, 1, 5, 11}, {9, 11, 1, 9, 1, 0},
        {8, 9, 11, 8, 11, 1, 8, 1, 4}};
    // A triangle may start at any of its corners.
    const auto sameTriangle = [](const int* a, const int* b) {
        // Only rotations are tried, because reversing the corners flips the normal: {4, 8, 0}
        // matches {0, 4, 8}, but {0, 8, 4} does not.
        for (int r = 0; r < 3; ++r)
            if (a[0] == b[r] && a[1] == b[(r + 1) % 3] && a[2] == b[(r + 2) % 3])
                return true;
        return false;
    };
    int rows[16];
    for (int c = 0; c < int(telling.size()); ++c) {
        const int n = cubeTriangles(c, rows);
        ASSERT_EQ(3 * n, int(telling[c].size())) << "case " << c;
        for (int t = 0; t < n; ++t)
            EXPECT_TRUE(sameTriangle(rows + 3 * t, telling[c].data() + 3 * t)) << "case " << c << " triangle " << t;
    }

    int casesWith[6] = {};
    for (int c = 0; c < 256; ++c) {
        const int n = cubeTriangles(c, rows);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 5);
        ++casesWith[n];
        int mask = 0;
        // Five triangles fill 15 of the 16 entries, so even the longest row ends with a negative
        // entry that a reader can stop at.
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(rows[k] >= 0, k < 3 * n) << "case " << c;
        for (int t = 0; t < n; ++t) {
            // With the crossings at the edge midpoints, the normal goes up
            // the gradient, at the centroid, of the trilinear field that is
            // -1 at the corners below and +1 at the others.
            double p[3][3];
            for (int v = 0; v < 3; ++v) {
                const int e = rows[3 * t + v];
                mask |= 1 << e;
                int c1, c2, x1, y1, z1, x2, y2, z2;
                cubeEdgeCorners(e, c1, c2);
                factorCubeCorner(c1, x1, y1, z1);
                factorCubeCorner(c2, x2, y2, z2);
                p[v][0] = 0.5 * (x1 + x2);
                p[v][1] = 0.5 * (y1 + y2);
                p[v][2] = 0.5 * (z1 + z2);
            }
            double centroid[3], gradient[3] = {0, 0, 0};
            for (int a = 0; a < 3; ++a)
                centroid[a] = (p[0][a] + p[1][a] + p[2][a]) / 3.0;
            for (int k = 0; k < 8; ++k) {
                int q[3];
                factorCubeCorner(k, q[0], q[1], q[2]);
                // Maps a corner number to its bit in the case index; corners 2 and 3 swap bits, as
                // do 6 and 7.
                const int bit[8] = {0, 1, 3, 2, 4, 5, 7, 6};
                const double value = ((c >> bit[k]) & 1) ? -1.0 : 1.0;
                for (int a = 0; a < 3; ++a) {
                    // The derivative of a corner's trilinear weight along axis a is +1 or -1, by
                    // the corner's side, times the weights along the other two axes.
                    double w = q[a] ? 1.0 : -1.0;
                    for (int b = 0; b < 3; ++b)
                        if (b != a)
                            w *= q[b] ? centroid[b] : 1.0 - centroid[b];
                    gradient[a] += value * w;
                }
            }
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const double normal[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            // In case 1 the centroid is (1/6, 1/6, 1/6), each gradient component is 2 * (5/6)^2 =
            // 1.39 and each normal component is 0.25, so the product is about 1.04. A triangle
            // wound the other way would give a negative value.
            EXPECT_GT(normal[0] * gradient[0] + normal[1] * gradient[1] + normal[2] * gradient[2], 0.1)
                << "case " << c << " triangle " << t;
        }
        EXPECT_EQ(mask, cubeEdgeMask(c)) << "case " << c;
    }
    // The counts add up to 256. The two cases without triangles are the ones with all corners on
    // one side.
    const int expected[6] = {2, 16, 50, 80, 76, 32};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(casesWith[n], expected[n]) << n << " triangles";

    // A linear function: every crossing point lies on its iso-plane.
    double values[8];
    for (int c = 0; c < 8; ++c) {
        int x, y, z;
        factorCubeCorner(c, x, y, z);
        values[c] = x + 2.0 * y + 0.5 * z;
    }
    double triangles[5][3][3];
    // Interpolation along an edge is exact for a linear function, so the tolerance only has to
    // cover rounding.
    const int n = cubeTrianglesWithPoints(values, 1.2, triangles);
    ASSERT_GT(n, 0);
    for (int t = 0; t < n; ++t)
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(triangles[t][v][0] + 2.0 * triangles[t][v][1] + 0.5 * triangles[t][v][2], 1.2, 1e-12);
}
