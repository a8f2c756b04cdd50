/*
 * Splits a closed polygon into triangles of least total area, and groups faces connected through
 * shared edges. Polygons of five or more points go through subPolygonArea, which records the best
 * area and split per vertex pair, and then emit, which turns the recorded splits into triangles.
 * Both work on member tables that triangulate resets, so one object handles one polygon at a time.
 * The edgeComponents functions use none of this state.
 */
#include "poisson-reconstruction/MinimalAreaTriangulator.h"

#include "poisson-reconstruction/GridKey.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace Poisson {

// Returns the length of the cross product, twice the triangle's area; the common factor leaves
// comparisons between triangulations unchanged.
float MinimalAreaTriangulator::weight(int i, int k, int j) const
{
    const Point3f& pi = (*mPoints)[i];
    const Point3f& pk = (*mPoints)[k];
    const Point3f& pj = (*mPoints)[j];
    float a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = pj[c] - pk[c];
        b[c] = pi[c] - pk[c];
    }
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    return float(std::sqrt(double(x * x + y * y + z * z)));
}

void MinimalAreaTriangulator::triangulate(const std::vector<Point3f>& points, std::vector<TriangleIndices>& triangles)
{
    mPoints = &points;
    const int n = int(points.size());
    triangles.clear();
    if (n < 3)
        return;
    if (n == 3) {
        triangles.push_back({0, 1, 2});
        return;
    }
    if (n == 4) {
        // a cuts along diagonal 0-2 and b along 1-3; a tie keeps 0-2.
        const float a = weight(0, 1, 2) + weight(2, 3, 0);
        const float b = weight(0, 1, 3) + weight(3, 1, 2);
        if (a > b) {
            triangles.push_back({0, 1, 3});
            triangles.push_back({3, 1, 2});
        } else {
            triangles.push_back({0, 1, 2});
            triangles.push_back({2, 3, 0});
        }
        return;
    }
    mCount = n;
    // Areas are not negative, so -1 can mark a pair not yet computed.
    mBestArea.assign(std::size_t(n) * n, -1.0f);
    mBestSplit.assign(std::size_t(n) * n, -1);
    // The pair (0, 1) stands for the whole polygon: the chain runs from 1 up through n - 1 and
    // back to 0, closed by edge 0-1.
    subPolygonArea(0, 1);
    const int s = mBestSplit[1 + n * 0];
    triangles.push_back({0, 1, s});
    emit(0, s, triangles);
    emit(s, 1, triangles);
}

float MinimalAreaTriangulator::subPolygonArea(int i, int j)
{
    const int n = mCount;
    // The chain runs forward from j to i and may wrap. With n = 6, i = 1 and j = 4, e is 7 and the
    // candidates 5 and 6 become vertices 5 and 0.
    const int e = i < j ? i + n : i;
    float& area = mBestArea[j + n * i];
    int& split = mBestSplit[j + n * i];
    if (j + 1 >= e) {
        area = 0.0f;
        return 0.0f;
    }
    if (split != -1)
        return area;
    float best = FLT_MAX;
    int bestSplit = -1;
    for (int kk = j + 1; kk < e; ++kk) {
        const int k = kk % n;
        const float t = weight(i, k, j);
        const float known = mBestArea[k + n * i];
        float a, other;
        // When the chain from k to i is already known, it is added to the triangle first, so a
        // split that exceeds the best total is dropped before any recursion.
        if (known >= 0.0f) {
            a = t + known;
            if (a > best)
                continue;
            const float r = mBestArea[j + n * k];
            other = r > 0.0f ? r : subPolygonArea(k, j);
        } else {
            const float r = mBestArea[j + n * k];
            other = r >= 0.0f ? r : subPolygonArea(k, j);
            a = t + other;
            if (a > best)
                continue;
            // a already includes the chain from j to k, so other is reused for the remaining chain
            // and a + other is the full total in both branches.
            other = subPolygonArea(i, k);
        }
        if (best > a + other) {
            best = a + other;
            bestSplit = k;
        }
    }
    mBestArea[j + n * i] = best;
    mBestSplit[j + n * i] = bestSplit;
    (void)area;
    (void)split;
    return best;
}

// Relies on subPolygonArea having stored a split for each non-adjacent pair reached here; adjacent
// vertices enclose nothing and end the recursion.
void MinimalAreaTriangulator::emit(int i, int j, std::vector<TriangleIndices>& triangles)
{
    const int n = mCount;
    const int e = i < j ? i + n : i;
    if (j + 1 >= e)
        return;
    const int s = mBestSplit[j + n * i];
    triangles.push_back({i, j, s});
    emit(i, s, triangles);
    emit(s, j, triangles);
}

void edgeComponents(const std::vector<std::vector<int>>& faces, std::vector<std::vector<int>>& components)
{
    PolygonList list;
    for (const std::vector<int>& f : faces)
        list.add(f);
    edgeComponents(list, components);
}

void edgeComponents(const PolygonList& faces, std::vector<std::vector<int>>& components)
{
    const int count = faces.size();
    std::vector<int> parent(count);
    for (int f = 0; f < count; ++f)
        parent[f] = f;
    // Maps each edge, regardless of direction, to the first face that had it.
    std::unordered_map<std::uint64_t, int> owner;
    owner.reserve(faces.indices.size());
    for (int f = 0; f < count; ++f) {
        const int* face = faces[f];
        const int c = faces.count(f);
        for (int t = 0; t < c; ++t) {
            const std::uint64_t key = edgePairKey(face[t], face[(t + 1) % c]);
            auto it = owner.find(key);
            if (it == owner.end()) {
                owner.emplace(key, f);
                continue;
            }
            int g = it->second;
            // Redirects the whole path from g to its root towards f. Face f is still a root during
            // its own turn, so the walk ends even if it arrives at f itself.
            while (true) {
                const int next = parent[g];
                parent[g] = f;
                if (next == g)
                    break;
                g = next;
            }
        }
    }
    // Flattens the paths so that parent[f] is the root itself, since the grouping below follows a
    // single link.
    for (int f = 0; f < count; ++f) {
        int r = f;
        while (parent[r] != r)
            r = parent[r];
        int g = f;
        while (parent[g] != r) {
            const int next = parent[g];
            parent[g] = r;
            g = next;
        }
    }
    // If faces 0 and 2 share an edge and 1 stands alone, the roots are 1 and 2, and the components
    // come out as {1} and {0, 2}.
    std::vector<int> number(count, -1);
    int roots = 0;
    for (int f = 0; f < count; ++f)
        if (parent[f] == f)
            number[f] = roots++;
    components.assign(roots, {});
    for (int f = 0; f < count; ++f)
        components[number[parent[f]]].push_back(f);
}

} // namespace Poisson
