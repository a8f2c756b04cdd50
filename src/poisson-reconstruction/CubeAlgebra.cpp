/*
 * Numbers the corners, edges and faces of a square and a cube, and turns corner values into
 * iso-line segments and iso-surface triangles. Values become a case index with one bit per corner
 * below the iso value; the case selects crossed edges, and tables join those edges into segments
 * or triangles. The variants with points then place a point on each crossed edge and replace edge
 * numbers by coordinates in the unit cell. The triangle table is computed from the same numbering,
 * so corner, edge and bit order must change together.
 */
#include "poisson-reconstruction/CubeAlgebra.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Poisson {

namespace {
// Corner indices count x first, while case bits go round the square: corner 3 at (1, 1) has bit 2
// and corner 2 at (0, 1) has bit 3.
const int kSquareBit[4] = {0, 1, 3, 2};
const int kCubeBit[8] = {0, 1, 3, 2, 4, 5, 7, 6};
// Up to two edge pairs per square case, -1 where unused. With x to the right and y up, each
// segment has the corners below the iso value on its right: case 1 runs from the left edge 3 to
// the bottom edge 0.
const int kSegments[16][4] = {{-1, -1, -1, -1}, {3, 0, -1, -1}, {0, 1, -1, -1}, {3, 1, -1, -1},
                              {1, 2, -1, -1},   {3, 2, 1, 0},   {0, 2, -1, -1}, {3, 2, -1, -1},
                              {2, 3, -1, -1},   {2, 0, -1, -1}, {2, 3, 0, 1},   {2, 1, -1, -1},
                              {1, 3, -1, -1},   {1, 0, -1, -1}, {0, 3, -1, -1}, {-1, -1, -1, -1}};
} // namespace

int cubeCornerIndex(int x, int y, int z) { return x | (y << 1) | (z << 2); }
void factorCubeCorner(int c, int& x, int& y, int& z)
{
    x = c & 1;
    y = (c >> 1) & 1;
    z = (c >> 2) & 1;
}
int antipodalCubeCorner(int c) { return 7 - c; }
// Edges 0 .. 3 run along x, 4 .. 7 along y and 8 .. 11 along z; i and j are the fixed coordinates
// on the other two axes in axis order. Edge 5 is the y edge at x = 1, z = 0.
int cubeEdgeIndex(int o, int i, int j) { return 4 * o + i + 2 * j; }
void factorCubeEdge(int e, int& o, int& i, int& j)
{
    o = e >> 2;
    i = e & 1;
    j = (e >> 1) & 1;
}
void cubeEdgeCorners(int e, int& c1, int& c2)
{
    int o, i, j;
    factorCubeEdge(e, o, i, j);
    // c1 is the end with coordinate 0 on the edge's axis, which lets a fraction measured from c1
    // serve directly as a coordinate.
    switch (o) {
    case 0: c1 = 2 * (i + 2 * j); c2 = c1 + 1; break;
    case 1: c1 = i | (4 * j); c2 = c1 + 2; break;
    default: c1 = i | (2 * j); c2 = c1 + 4; break;
    }
}
int cubeFaceIndex(int d, int s) { return 2 * d + s; }
void factorCubeFace(int f, int& d, int& s)
{
    d = f >> 1;
    s = f & 1;
}
void faceDirection(int f, int& dx, int& dy, int& dz)
{
    dx = dy = dz = 0;
    // An invalid face leaves the direction zero.
    if (f < 0 || f > 5)
        return;
    const int v = (f & 1) ? 1 : -1;
    (f >> 1 == 0 ? dx : (f >> 1 == 1 ? dy : dz)) = v;
}
// The first non-zero axis decides and its size is ignored, so (0, -3, 1) gives face 2; the zero
// vector gives -1.
int faceFromDirection(int dx, int dy, int dz)
{
    if (dx)
        return dx < 0 ? 0 : 1;
    if (dy)
        return dy < 0 ? 2 : 3;
    if (dz)
        return dz < 0 ? 4 : 5;
    return -1;
}
// The corners come in index order, not round the face.
void faceCorners(int f, int c[4])
{
    const int d = f >> 1, s = f & 1;
    if (d == 0) {
        c[0] = s; c[1] = s | 2; c[2] = s | 4; c[3] = s | 6;
    } else if (d == 1) {
        c[0] = 2 * s; c[1] = 2 * s + 1; c[2] = 2 * s + 4; c[3] = 2 * s + 5;
    } else {
        c[0] = 4 * s; c[1] = 4 * s + 1; c[2] = 4 * s + 2; c[3] = 4 * s + 3;
    }
}
void edgeFaces(int e, int& f1, int& f2)
{
    int o, i, j;
    factorCubeEdge(e, o, i, j);
    switch (o) {
    case 0: f1 = 2 + i; f2 = 4 + j; break;
    case 1: f1 = i; f2 = 4 + j; break;
    default: f1 = i; f2 = 2 + j; break;
    }
}
// Two different edges share at most one face. The same edge given twice yields its first face.
int faceOfEdges(int e1, int e2)
{
    int a1, a2, b1, b2;
    edgeFaces(e1, a1, a2);
    edgeFaces(e2, b1, b2);
    if (a1 == b1 || a1 == b2)
        return a1;
    if (a2 == b1 || a2 == b2)
        return a2;
    return -1;
}

int reflectCornerAcrossFace(int c, int f) { return c ^ (1 << (f >> 1)); }
int reflectEdgeAcrossFace(int e, int f)
{
    int o, i, j;
    factorCubeEdge(e, o, i, j);
    const int axis = f >> 1;
    // Reflection along the edge's own axis only swaps its two ends.
    if (axis == o)
        return e;
    // The fixed coordinates are the other two axes in axis order.
    const int first = o == 0 ? 1 : 0;
    if (axis == first)
        i ^= 1;
    else
        j ^= 1;
    return cubeEdgeIndex(o, i, j);
}
int reflectFaceAcrossFace(int f, int g) { return (f >> 1) == (g >> 1) ? f ^ 1 : f; }
// Flips the two axes across the edge and keeps the one along it, so only the edge's direction
// matters: corner 0 across a z edge becomes 3.
int reflectCornerAcrossEdge(int c, int e) { return c ^ (7 & ~(1 << (e >> 2))); }
int oppositeParallelEdge(int e)
{
    int o, i, j;
    factorCubeEdge(e, o, i, j);
    return 4 * o + 3 - (i + 2 * j);
}
bool cornerOnFace(int c, int f) { return ((c >> (f >> 1)) & 1) == (f & 1); }
bool cornerOnEdge(int c, int e)
{
    int c1, c2;
    cubeEdgeCorners(e, c1, c2);
    return c == c1 || c == c2;
}

int squareCornerIndex(int x, int y) { return x | (y << 1); }
void factorSquareCorner(int c, int& x, int& y)
{
    x = c & 1;
    y = (c >> 1) & 1;
}
int antipodalSquareCorner(int c) { return c ^ 3; }
// Edges are numbered round the square: 0 at y = 0, 1 at x = 1, 2 at y = 1, 3 at x = 0. The parity
// is therefore the orientation.
int squareEdgeIndex(int orientation, int position)
{
    if (orientation == 0)
        return position ? 2 : 0;
    return position ? 1 : 3;
}
void factorSquareEdge(int e, int& orientation, int& position)
{
    orientation = e & 1;
    position = (e == 1 || e == 2) ? 1 : 0;
}
void squareEdgeCorners(int e, int& c1, int& c2)
{
    switch (e) {
    case 0: c1 = 0; c2 = 1; break;
    case 1: c1 = 1; c2 = 3; break;
    case 2: c1 = 2; c2 = 3; break;
    default: c1 = 0; c2 = 2; break;
    }
}
int reflectSquareCorner(int c, int k)
{
    if (k < 0)
        return -1;
    return (k % 2 == 0) ? c ^ 1 : c ^ 2;
}
int reflectSquareEdge(int e, int k)
{
    int o, p;
    factorSquareEdge(e, o, p);
    if ((k & 1) == o)
        return squareEdgeIndex(o, 1 - p);
    return e;
}

template <class T>
static int squareCase(const T v[4], T iso)
{
    int index = 0;
    // The comparison is strict, so a value equal to iso counts as not below. The two ends of a
    // crossed edge thus always have different values.
    for (int c = 0; c < 4; ++c)
        if (v[c] < iso)
            index |= 1 << kSquareBit[c];
    return index;
}
int squareCaseIndex(const float v[4], float iso) { return squareCase(v, iso); }
int squareCaseIndex(const double v[4], double iso) { return squareCase(v, iso); }

template <class T>
static int cubeCase(const T v[8], T iso)
{
    int index = 0;
    for (int c = 0; c < 8; ++c)
        if (v[c] < iso)
            index |= 1 << kCubeBit[c];
    return index;
}
int cubeCaseIndex(const float v[8], float iso) { return cubeCase(v, iso); }
int cubeCaseIndex(const double v[8], double iso) { return cubeCase(v, iso); }

// Reads the face's four corners with u and v on the remaining axes in axis order, and moves their
// bits into square order. Cube case 1 gives case 1 on faces 0, 2 and 4 and case 0 on the others.
int faceCaseFromCubeCase(int cubeCase, int f)
{
    const int d = f >> 1, s = f & 1;
    int index = 0;
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 2; ++u) {
            int x, y, z;
            if (d == 0) {
                x = s; y = u; z = v;
            } else if (d == 1) {
                x = u; y = s; z = v;
            } else {
                x = u; y = v; z = s;
            }
            if ((cubeCase >> kCubeBit[cubeCornerIndex(x, y, z)]) & 1)
                index |= 1 << kSquareBit[squareCornerIndex(u, v)];
        }
    return index;
}
int faceCaseFromValues(const float v[8], float iso, int f) { return faceCaseFromCubeCase(cubeCaseIndex(v, iso), f); }
int faceCaseFromValues(const double v[8], double iso, int f) { return faceCaseFromCubeCase(cubeCaseIndex(v, iso), f); }

// Entries of edges beyond the returned number of segments are not written.
int squareSegments(int squareCase, int edges[4])
{
    int n = 0;
    for (int k = 0; k < 4; k += 2)
        if (kSegments[squareCase][k] >= 0) {
            edges[k] = kSegments[squareCase][k];
            edges[k + 1] = kSegments[squareCase][k + 1];
            ++n;
        }
    return n;
}

bool cubeEdgeCrossed(int cubeCase, int e)
{
    if (e < 0 || e > 11)
        return false;
    int c1, c2;
    cubeEdgeCorners(e, c1, c2);
    return ((cubeCase >> kCubeBit[c1]) & 1) != ((cubeCase >> kCubeBit[c2]) & 1);
}

bool squareEdgeCrossed(int squareCase, int e)
{
    if (e < 0 || e > 3)
        return false;
    int c1, c2;
    squareEdgeCorners(e, c1, c2);
    return ((squareCase >> kSquareBit[c1]) & 1) != ((squareCase >> kSquareBit[c2]) & 1);
}

// Cube case 1 has only corner 0 below, which crosses edges 0, 4 and 8 and gives the mask 1 + 16 +
// 256 = 273.
int cubeEdgeMask(int cubeCase)
{
    int mask = 0;
    for (int e = 0; e < 12; ++e)
        if (cubeEdgeCrossed(cubeCase, e))
            mask |= 1 << e;
    return mask;
}

namespace {

// Scratch points by edge, shared by successive calls. Uncrossed edges keep old entries, but the
// segments name crossed edges only.
double gSquarePoints[4][2];

} // namespace

int squareSegmentsWithPoints(const double values[4], double iso, double segments[2][2][2])
{
    const int k = squareCaseIndex(values, iso);
    for (int e = 0; e < 4; ++e) {
        if (!squareEdgeCrossed(k, e))
            continue;
        int o, p, c1, c2;
        factorSquareEdge(e, o, p);
        squareEdgeCorners(e, c1, c2);
        const double t = crossingFraction(values[c1] - iso, values[c2] - iso);
        gSquarePoints[e][o] = t;
        gSquarePoints[e][1 - o] = p;
    }
    int edges[4];
    const int n = squareSegments(k, edges);
    for (int q = 0; q < n; ++q)
        for (int v = 0; v < 2; ++v)
            for (int a = 0; a < 2; ++a)
                segments[q][v][a] = gSquarePoints[edges[2 * q + v]][a];
    return n;
}

namespace {

// The marching-cubes table, made once from the numbering: on every face the
// crossed edges pair up as the marching squares do, with the corners below
// the iso value kept apart on an ambiguous face; the pairs chain into one
// closed polygon per sheet, turned so that its normal leaves the corners
// below, and fanned from its first z edge (else its lowest edge).
struct TriangleTable {
    // Each row lists edge triples, at most five, and ends in -1.
    int rows[256][16];
    TriangleTable()
    {
        for (int cubeCase = 0; cubeCase < 256; ++cubeCase)
            makeRow(cubeCase, rows[cubeCase]);
    }

    // Midpoints stand in for the real crossings, since a row depends on the case alone; they serve
    // only to orient the polygon.
    static void midpoint(int e, double p[3])
    {
        int c1, c2, x1, y1, z1, x2, y2, z2;
        cubeEdgeCorners(e, c1, c2);
        factorCubeCorner(c1, x1, y1, z1);
        factorCubeCorner(c2, x2, y2, z2);
        p[0] = 0.5 * (x1 + x2);
        p[1] = 0.5 * (y1 + y2);
        p[2] = 0.5 * (z1 + z2);
    }

    static void makeRow(int cubeCase, int row[16])
    {
        for (int k = 0; k < 16; ++k)
            row[k] = -1;
        bool below[8];
        for (int c = 0; c < 8; ++c)
            below[c] = (cubeCase >> kCubeBit[c]) & 1;
        // An edge lies on two faces, and each face links it once if it is crossed. So a crossed
        // edge ends with exactly two links and the chains close.
        int links[12][2], linkCount[12] = {};
        const auto link = [&](int a, int b) {
            links[a][linkCount[a]++] = b;
            links[b][linkCount[b]++] = a;
        };
        for (int f = 0; f < 6; ++f) {
            int faceEdges[4], n = 0, crossed[4], m = 0;
            for (int e = 0; e < 12; ++e) {
                int c1, c2;
                cubeEdgeCorners(e, c1, c2);
                if (cornerOnFace(c1, f) && cornerOnFace(c2, f))
                    faceEdges[n++] = e;
            }
            for (int k = 0; k < 4; ++k)
                if (cubeEdgeCrossed(cubeCase, faceEdges[k]))
                    crossed[m++] = faceEdges[k];
            // Going round a face the below state changes an even number of times, so m is 0, 2 or
            // 4.
            if (m == 2) {
                link(crossed[0], crossed[1]);
            } else if (m == 4) {
                int corners[4];
                faceCorners(f, corners);
                // Four crossings mean the corners alternate. Linking the two edges at each corner
                // below cuts that corner off, and as only the face's own corners decide, the cube
                // on the other side makes the same links.
                for (int c : corners) {
                    if (!below[c])
                        continue;
                    int pair[2], q = 0;
                    for (int e : faceEdges)
                        if (cornerOnEdge(c, e))
                            pair[q++] = e;
                    link(pair[0], pair[1]);
                }
            }
        }
        bool used[12] = {};
        int out = 0;
        for (int start = 0; start < 12; ++start) {
            if (used[start] || linkCount[start] == 0)
                continue;
            std::vector<int> cycle;
            int previous = -1, current = start;
            do {
                cycle.push_back(current);
                used[current] = true;
                // Leaves by the link it did not arrive through. The two links differ because two
                // edges share at most one face, so a cycle has at least three edges.
                const int next = links[current][0] != previous ? links[current][0] : links[current][1];
                previous = current;
                current = next;
            } while (current != start);
            // Newell's normal of the midpoint polygon against the directions
            // from the corners below to the others.
            double normal[3] = {0, 0, 0}, towards = 0.0;
            for (std::size_t k = 0; k < cycle.size(); ++k) {
                double p[3], q[3];
                midpoint(cycle[k], p);
                midpoint(cycle[(k + 1) % cycle.size()], q);
                normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
                normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
                normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
            }
            for (int e : cycle) {
                int c1, c2, x1, y1, z1, x2, y2, z2;
                cubeEdgeCorners(e, c1, c2);
                if (!below[c1])
                    std::swap(c1, c2);
                factorCubeCorner(c1, x1, y1, z1);
                factorCubeCorner(c2, x2, y2, z2);
                towards += normal[0] * (x2 - x1) + normal[1] * (y2 - y1) + normal[2] * (z2 - z1);
            }
            // For case 1 the walk gives 0, 8, 4 with normal (-0.25, -0.25, -0.25) and towards =
            // -0.75. It is reversed to 4, 8, 0, and starting at the z edge the row becomes 8, 0,
            // 4.
            if (towards < 0.0)
                std::reverse(cycle.begin(), cycle.end());
            std::size_t first = 0;
            for (std::size_t k = 0; k < cycle.size(); ++k) {
                const bool zEdge = cycle[k] >= 8, firstZ = cycle[first] >= 8;
                if ((zEdge && !firstZ) || (zEdge == firstZ && cycle[k] < cycle[first]))
                    first = k;
            }
            std::rotate(cycle.begin(), cycle.begin() + std::ptrdiff_t(first), cycle.end());
            // A cycle of n edges gives n - 2 triangles, all sharing its first edge.
            for (std::size_t k = 1; k + 1 < cycle.size(); ++k) {
                row[out++] = cycle[0];
                row[out++] = cycle[k];
                row[out++] = cycle[k + 1];
            }
        }
    }
};

const TriangleTable& triangleTable()
{
    // Built at the first call and kept for later ones.
    static const TriangleTable table;
    return table;
}

double gCubePoints[12][3];

} // namespace

int cubeTriangles(int cubeCase, int triangles[16])
{
    const int* row = triangleTable().rows[cubeCase & 255];
    int n = 0;
    for (int k = 0; k < 16; ++k) {
        triangles[k] = row[k];
        // Counts the first entry of each triple; entry 15 also passes the modulo test but is
        // always -1.
        n += k % 3 == 0 && row[k] >= 0;
    }
    return n;
}

int cubeTrianglesWithPoints(const double values[8], double iso, double triangles[5][3][3])
{
    const int k = cubeCaseIndex(values, iso);
    for (int e = 0; e < 12; ++e) {
        if (!cubeEdgeCrossed(k, e))
            continue;
        int o, i, j, c1, c2;
        factorCubeEdge(e, o, i, j);
        cubeEdgeCorners(e, c1, c2);
        gCubePoints[e][o] = crossingFraction(values[c1] - iso, values[c2] - iso);
        // i goes to the lower of the two other axes and j to the higher: y and z for an x edge, x
        // and z for a y edge, x and y for a z edge.
        gCubePoints[e][o == 0 ? 1 : 0] = i;
        gCubePoints[e][o == 2 ? 1 : 2] = j;
    }
    int edges[16];
    const int n = cubeTriangles(k, edges);
    for (int t = 0; t < n; ++t)
        for (int v = 0; v < 3; ++v)
            for (int a = 0; a < 3; ++a)
                triangles[t][v][a] = gCubePoints[edges[3 * t + v]][a];
    return n;
}

bool faceCrossed(int cubeCase, int f) { return squareCaseCrossed(faceCaseFromCubeCase(cubeCase, f)); }
bool faceAmbiguous(int cubeCase, int f) { return squareCaseAmbiguous(faceCaseFromCubeCase(cubeCase, f)); }

} // namespace Poisson
