/*
 * Cuts a polygon mesh at a trim value and rebuilds it as a compact triangle mesh. trimSurface
 * drives the rest: it smooths the vertex values, splits the polygons into a low and a high list,
 * groups each list into edge-connected components, and lets small components at the cut change
 * side. What is kept is then triangulated and its vertices renumbered. Splitting appends to the
 * shared vertex array, so indices stay valid until removeUnreferencedVertices compacts it.
 */
#include "poisson-reconstruction/SurfaceTrimmer.h"

#include "poisson-reconstruction/MinimalAreaTriangulator.h"

#include <cmath>

namespace Poisson {

namespace {

// Puts the smaller index in the upper half, so (7, 3) and (3, 7) give the same key and both
// polygons at an edge find the same entry.
std::uint64_t undirectedKey(int a, int b)
{
    const std::uint64_t lo = std::uint64_t(std::uint32_t(a < b ? a : b));
    const std::uint64_t hi = std::uint64_t(std::uint32_t(a < b ? b : a));
    return (lo << 32) | hi;
}

double crossLength(float ax, float ay, float az, float bx, float by, float bz)
{
    const float x = ay * bz - az * by, y = az * bx - ax * bz, z = ax * by - ay * bx;
    return std::sqrt(double(x) * x + double(y) * y + double(z) * z);
}

} // namespace

TrimVertex interpolateAtValue(const TrimVertex& a, const TrimVertex& b, double value)
{
    TrimVertex r;
    if (!(a.value == b.value)) {
        // The fraction of the way from a to b: values 2 and 6 cut at 3 give t = -1 / -4 = 0.25.
        // Equal values would divide by zero, hence the midpoint below.
        const double t = (a.value - value) / (double(a.value) - b.value);
        r.x = float(a.x * (1 - t) + b.x * t);
        r.y = float(a.y * (1 - t) + b.y * t);
        r.z = float(a.z * (1 - t) + b.z * t);
        r.value = float(a.value * (1 - t) + b.value * t);
    } else {
        r.x = (a.x + b.x) / 2;
        r.y = (a.y + b.y) / 2;
        r.z = (a.z + b.z) / 2;
        r.value = (a.value + b.value) / 2;
    }
    return r;
}

// Averages a vertex with its neighbours along polygon edges. An edge shared by two polygons counts
// twice, a border edge once. A corner of value 4 in a single triangle with 6 and 8 becomes (6 + 8
// + 4) / 3 = 6.
void smoothVertexValues(std::vector<TrimVertex>& vertices, const PolygonList& polygons)
{
    std::vector<double> sums(vertices.size(), 0.0);
    std::vector<int> counts(vertices.size(), 0);
    for (int i = 0; i < polygons.size(); ++i) {
        const int* p = polygons[i];
        const int n = polygons.count(i);
        for (int k = 0; k < n; ++k) {
            const int a = p[k], b = p[(k + 1) % n];
            ++counts[a];
            ++counts[b];
            sums[a] += vertices[b].value;
            sums[b] += vertices[a].value;
        }
    }
    // Written after all sums are complete, so the result doesn't depend on polygon order. A vertex
    // in no polygon keeps its value.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i].value = float((sums[i] + vertices[i].value) / (counts[i] + 1));
}

// Each run of corners on one side becomes a piece of its own. For corner values 5, 5, 1, 1 and
// trim value 3, the high piece is split, corner 0, corner 1, split, and the low piece is split,
// corner 2, corner 3, split. Flag 1 marks a piece made by a cut, 0 a polygon passed on whole; the
// flags run parallel to their list.
void splitPolygon(const int* polygon, int n, std::vector<TrimVertex>& vertices, PolygonList& low, PolygonList& high,
                  std::vector<char>& lowFlags, std::vector<char>& highFlags,
                  std::unordered_map<std::uint64_t, int>& splitMap, double trimValue)
{
    char above[64];
    std::vector<char> aboveLarge;
    char* isAbove = above;
    if (n > 64) {
        aboveLarge.resize(n);
        isAbove = aboveLarge.data();
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // The comparison is strict: a corner exactly at the trim value counts as low.
        isAbove[i] = trimValue < vertices[polygon[i]].value;
        count += isAbove[i];
    }
    if (count == n) {
        high.add(polygon, n);
        highFlags.push_back(0);
        return;
    }
    if (count == 0) {
        low.add(polygon, n);
        lowFlags.push_back(0);
        return;
    }
    // The map is shared by all polygons of a trim, so neighbours reuse one vertex on their common
    // edge and their pieces stay connected there.
    auto splitVertex = [&](int a, int b) {
        const std::uint64_t key = undirectedKey(a, b);
        auto it = splitMap.find(key);
        if (it != splitMap.end())
            return it->second;
        const TrimVertex v = interpolateAtValue(vertices[a], vertices[b], trimValue);
        const int index = int(vertices.size());
        vertices.push_back(v);
        splitMap.emplace(key, index);
        return index;
    };
    int s = 0;
    // Finds a high corner that follows a low one. It exists because the early returns above leave
    // polygons with corners on both sides.
    while (!(isAbove[s] && !isAbove[(s + n - 1) % n]))
        ++s;
    const int pred = (s + n - 1) % n;
    const int firstSplit = splitVertex(polygon[pred], polygon[s]);
    std::vector<int> piece{firstSplit};
    bool onHigh = true;
    int prev = s;
    for (int k = 0; k < n; ++k) {
        const int idx = (s + k) % n;
        if (k > 0 && isAbove[idx] != isAbove[prev]) {
            const int v = splitVertex(polygon[prev], polygon[idx]);
            piece.push_back(v);
            (onHigh ? high : low).add(piece);
            (onHigh ? highFlags : lowFlags).push_back(1);
            // The split vertex ends one piece and begins the next on the other side.
            piece.assign(1, v);
            onHigh = !onHigh;
        }
        piece.push_back(polygon[idx]);
        prev = idx;
    }
    // The walk ends on the low corner before s, so the last piece closes with the split vertex
    // that opened the first.
    piece.push_back(firstSplit);
    (onHigh ? high : low).add(piece);
    (onHigh ? highFlags : lowFlags).push_back(1);
}

double triangleArea(const TrimVertex& a, const TrimVertex& b, const TrimVertex& c)
{
    return 0.5 * crossLength(a.x - c.x, a.y - c.y, a.z - c.z, b.x - c.x, b.y - c.y, b.z - c.z);
}

double polygonArea(const int* polygon, int n, const std::vector<TrimVertex>& v)
{
    if (n < 3)
        return 0.0;
    if (n == 3) {
        const TrimVertex &p = v[polygon[0]], &q = v[polygon[1]], &r = v[polygon[2]];
        return 0.5 * crossLength(r.x - p.x, r.y - p.y, r.z - p.z, q.x - p.x, q.y - p.y, q.z - p.z);
    }
    // Larger polygons are measured as a fan of triangles around the mean of their corners: a unit
    // square gives four triangles of 0.25.
    float c[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        c[0] += v[polygon[k]].x;
        c[1] += v[polygon[k]].y;
        c[2] += v[polygon[k]].z;
    }
    for (float& x : c)
        x /= n;
    double area = 0.0;
    for (int k = 0; k < n; ++k) {
        const TrimVertex &a = v[polygon[(k + 1) % n]], &b = v[polygon[k]];
        area += 0.5 * crossLength(a.x - c[0], a.y - c[1], a.z - c[2], b.x - c[0], b.y - c[1], b.z - c[2]);
    }
    return area;
}

// Polygons with fewer than three corners are dropped and triangles pass unchanged.
PolygonList triangulatePolygons(const PolygonList& polygons, const std::vector<TrimVertex>& vertices)
{
    PolygonList out;
    out.reserve(polygons.size() + polygons.size() / 2, polygons.indices.size() + polygons.indices.size() / 2);
    MinimalAreaTriangulator triangulator;
    std::vector<Point3f> points;
    std::vector<TriangleIndices> triangles;
    for (int i = 0; i < polygons.size(); ++i) {
        const int* p = polygons[i];
        const int n = polygons.count(i);
        if (n < 3)
            continue;
        if (n == 3) {
            out.add(p, 3);
            continue;
        }
        points.resize(n);
        for (int k = 0; k < n; ++k) {
            points[k][0] = vertices[p[k]].x;
            points[k][1] = vertices[p[k]].y;
            points[k][2] = vertices[p[k]].z;
        }
        triangulator.triangulate(points, triangles);
        for (const TriangleIndices& t : triangles) {
            // The triangulator numbers the corners of this polygon from 0; p turns them back into
            // mesh indices.
            const int tri[3] = {p[t[0]], p[t[1]], p[t[2]]};
            out.add(tri, 3);
        }
    }
    return out;
}

void removeUnreferencedVertices(std::vector<TrimVertex>& vertices, PolygonList& polygons)
{
    std::vector<int> map(vertices.size(), -1);
    for (int i : polygons.indices)
        map[i] = 0;
    int next = 0;
    std::vector<TrimVertex> kept;
    kept.reserve(vertices.size());
    // Turns the marks into new indices and keeps the vertex order. If 1, 3 and 4 of five vertices
    // are used, the map becomes -1, 0, -1, 1, 2.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (map[i] == 0) {
            map[i] = next++;
            kept.push_back(vertices[i]);
        }
    for (int& i : polygons.indices)
        i = map[i];
    vertices.swap(kept);
}

void trimSurface(std::vector<TrimVertex>& vertices, PolygonList& polygons, double trimValue, bool forceConnected,
                 int smoothIterations)
{
    for (int i = 0; i < smoothIterations; ++i)
        smoothVertexValues(vertices, polygons);
    PolygonList low, high;
    std::vector<char> lowFlags, highFlags;
    std::unordered_map<std::uint64_t, int> splitMap;
    high.reserve(polygons.size(), polygons.indices.size());
    for (int i = 0; i < polygons.size(); ++i)
        splitPolygon(polygons[i], polygons.count(i), vertices, low, high, lowFlags, highFlags, splitMap, trimValue);
    polygons.release();
    std::vector<std::vector<int>> lowComponents, highComponents;
    edgeComponents(low, lowComponents);
    edgeComponents(high, highComponents);
    // Sums the area of each component and notes whether it holds a piece made by a cut.
    auto measure = [&](const PolygonList& list, const std::vector<char>& flags,
                       const std::vector<std::vector<int>>& comps, std::vector<double>& areas, std::vector<char>& cut) {
        areas.assign(comps.size(), 0.0);
        cut.assign(comps.size(), 0);
        for (std::size_t c = 0; c < comps.size(); ++c)
            for (int f : comps[c]) {
                areas[c] += polygonArea(list[f], list.count(f), vertices);
                if (flags[f])
                    cut[c] = 1;
            }
    };
    std::vector<double> lowAreas, highAreas;
    std::vector<char> lowCut, highCut;
    measure(low, lowFlags, lowComponents, lowAreas, lowCut);
    measure(high, highFlags, highComponents, highAreas, highCut);
    double total = 0.0;
    for (double a : lowAreas)
        total += a;
    for (double a : highAreas)
        total += a;
    // A component is small below a thousandth of the area of both sides: with 2000 in total, below
    // about 2.
    const double limit = double(0.001f) * total;
    PolygonList kept;
    kept.reserve(high.size(), high.indices.size());
    // A small high component goes only if it touches the cut; an uncut one stays however small.
    for (std::size_t c = 0; c < highComponents.size(); ++c)
        if (!(highAreas[c] < limit && highCut[c]))
            for (int f : highComponents[c])
                kept.add(high[f], high.count(f));
    // Small low components at the cut come back, which closes little holes in the kept surface.
    for (std::size_t c = 0; c < lowComponents.size(); ++c)
        if (lowAreas[c] < limit && lowCut[c])
            for (int f : lowComponents[c])
                kept.add(low[f], low.count(f));
    high.release();
    low.release();
    polygons = triangulatePolygons(kept, vertices);
    kept.release();
    removeUnreferencedVertices(vertices, polygons);
    // The largest component is chosen by triangle count, not area, and the first one wins a tie.
    // An empty mesh has no component to choose from.
    if (forceConnected && !polygons.empty()) {
        std::vector<std::vector<int>> comps;
        edgeComponents(polygons, comps);
        std::size_t best = 0;
        for (std::size_t c = 1; c < comps.size(); ++c)
            if (comps[c].size() > comps[best].size())
                best = c;
        PolygonList largest;
        largest.reserve(comps[best].size(), comps[best].size() * 3);
        for (int f : comps[best])
            largest.add(polygons[f], polygons.count(f));
        polygons = std::move(largest);
        // The dropped components leave their vertices behind, so the array is compacted again.
        removeUnreferencedVertices(vertices, polygons);
    }
}

} // namespace Poisson
