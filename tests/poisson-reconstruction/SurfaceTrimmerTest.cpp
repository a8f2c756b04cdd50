/*
 * Checks how a polygon mesh is trimmed by a value on each vertex: splitting one polygon, trimming
 * a whole surface, keeping one connected piece and smoothing the values. Polygons refer to a
 * vertex array by index, and cutting appends to that array, so the tests follow its size as
 * closely as the polygons.
 */
#include "poisson-reconstruction/SurfaceTrimmer.h"

#include <gtest/gtest.h>

using namespace Poisson;

namespace {

TrimVertex v(float x, float y, float z, float value)
{
    TrimVertex t;
    t.x = x;
    t.y = y;
    t.z = z;
    t.value = value;
    return t;
}

} // namespace

TEST(SurfaceTrimmer, SplitsAtTheTrimValueAndSharesCutVertices)
{
    // Two triangles sharing the edge (1, 2), which the cut crosses.
    std::vector<TrimVertex> verts = {v(0, 0, 0, 0), v(1, 0, 0, 10), v(0, 1, 0, 10), v(1, 1, 0, 10)};
    PolygonList low, high;
    std::vector<char> lf, hf;
    // Carries the cut vertices from one call to the next; with a fresh map the second triangle
    // would add its own vertex on the shared edge.
    std::unordered_map<std::uint64_t, int> split;
    const int t0[3] = {0, 1, 2}, t1[3] = {0, 2, 3};
    splitPolygon(t0, 3, verts, low, high, lf, hf, split, 5.0);
    ASSERT_EQ(high.size(), 1u);
    ASSERT_EQ(low.size(), 1u);
    // Vertex 0 lies below 5 and vertices 1 and 2 above, so the cut runs through the middles of
    // edges (0, 1) and (0, 2). That leaves a quad above, a triangle below and two new vertices.
    EXPECT_EQ(high.count(0), 4);
    EXPECT_EQ(low.count(0), 3);
    EXPECT_EQ(hf[0], 1);
    EXPECT_EQ(lf[0], 1);
    EXPECT_EQ(verts.size(), 6u);
    EXPECT_FLOAT_EQ(verts[4].value, 5.0f);
    EXPECT_FLOAT_EQ(verts[4].x, 0.5f);
    splitPolygon(t1, 3, verts, low, high, lf, hf, split, 5.0);
    EXPECT_EQ(verts.size(), 7u) << "the cut vertex on edge (0, 2) is shared";
    // A value equal to the trim value counts as below.
    std::vector<TrimVertex> eq = {v(0, 0, 0, 5), v(1, 0, 0, 5), v(0, 1, 0, 5)};
    low.clear();
    high.clear();
    splitPolygon(t0, 3, eq, low, high, lf, hf, split, 5.0);
    EXPECT_EQ(low.size(), 1);
    EXPECT_TRUE(high.empty());
}

TEST(SurfaceTrimmer, KeepsEverythingAboveAndDropsUnreferencedVertices)
{
    std::vector<TrimVertex> verts = {v(0, 0, 0, 9), v(1, 0, 0, 9), v(1, 1, 0, 9), v(0, 1, 0, 9), v(5, 5, 5, 9)};
    PolygonList polys = {{0, 1, 2, 3}};
    // All values are above 1, so nothing is cut. Vertex 4 is in no polygon and goes, and the unit
    // quad comes back as two triangles.
    trimSurface(verts, polys, 1.0, false, 5);
    EXPECT_EQ(verts.size(), 4u);
    ASSERT_EQ(polys.size(), 2);
    double area = 0;
    for (int i = 0; i < polys.size(); ++i)
        area += polygonArea(polys[i], polys.count(i), verts);
    EXPECT_NEAR(area, 1.0, 1e-6);
}

TEST(SurfaceTrimmer, ForceConnectedKeepsTheLargerPiece)
{
    std::vector<TrimVertex> verts;
    PolygonList polys;
    // A strip of three triangles and a lone triangle elsewhere.
    for (int i = 0; i < 5; ++i)
        verts.push_back(v(float(i / 2), float(i % 2), 0, 9));
    // Neighbours in the strip share an edge, which makes one piece of area 1.5 against 0.5 for the
    // lone triangle.
    polys = PolygonList{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}};
    verts.push_back(v(10, 0, 0, 9));
    verts.push_back(v(11, 0, 0, 9));
    verts.push_back(v(10, 1, 0, 9));
    polys.add({5, 6, 7});
    trimSurface(verts, polys, 1.0, true, 0);
    EXPECT_EQ(polys.size(), 3);
    EXPECT_EQ(verts.size(), 5u);
    // A tie keeps the first piece.
    std::vector<TrimVertex> two = {v(0, 0, 0, 9), v(1, 0, 0, 9), v(0, 1, 0, 9), v(5, 0, 0, 9), v(6, 0, 0, 9), v(5, 1, 0, 9)};
    PolygonList tp = {{3, 4, 5}, {0, 1, 2}};
    trimSurface(two, tp, 1.0, true, 0);
    ASSERT_EQ(tp.size(), 1);
    // Dropping vertices renumbers the rest, so the piece is known by its position, not by its old
    // index.
    EXPECT_FLOAT_EQ(two[tp[0][0]].x, 5.0f);
}

TEST(SurfaceTrimmer, SmoothingAveragesAcrossEdges)
{
    std::vector<TrimVertex> verts = {v(0, 0, 0, 0), v(1, 0, 0, 3), v(0, 1, 0, 6)};
    smoothVertexValues(verts, PolygonList{{0, 1, 2}});
    // The mean takes in the vertex itself: (0 + 3 + 6) / 3 = 3, where its neighbours alone would
    // give 4.5.
    EXPECT_FLOAT_EQ(verts[0].value, 3.0f);
    EXPECT_FLOAT_EQ(verts[1].value, 3.0f);
    EXPECT_FLOAT_EQ(verts[2].value, 3.0f);
    // Both ends have the value 2, so 1 is crossed nowhere and interpolation would divide by zero;
    // the midpoint is expected instead.
    const TrimVertex m = interpolateAtValue(v(0, 0, 0, 2), v(2, 0, 0, 2), 1.0);
    EXPECT_FLOAT_EQ(m.x, 1.0f);
}
