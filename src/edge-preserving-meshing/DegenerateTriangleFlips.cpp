#include "edge-preserving-meshing/DegenerateTriangleFlips.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include <Eigen/Geometry>

namespace VeskQuillon {

namespace {

constexpr int kHasArea = -1;
constexpr int kNeedle = -2; // two corners (or all) at one place: no flip removes it

std::uint64_t directedEdgeKey(int u, int v) { return (std::uint64_t(std::uint32_t(u)) << 32) | std::uint32_t(v); }

// The corner of a zero-area triangle that lies on its longest edge, else
// kHasArea or kNeedle.
int capCorner(const Eigen::MatrixXd& vertices, const Eigen::MatrixXi& triangles, Eigen::Index t, double relative)
{
    const Eigen::Vector3d p[3] = {vertices.col(triangles(0, t)), vertices.col(triangles(1, t)),
                                  vertices.col(triangles(2, t))};
    double opposite[3]; // squared length of the edge opposite each corner
    for (int i = 0; i < 3; ++i)
        opposite[i] = (p[(i + 1) % 3] - p[(i + 2) % 3]).squaredNorm();
    int c = 0;
    for (int i = 1; i < 3; ++i)
        if (opposite[i] > opposite[c])
            c = i;
    const double longest = opposite[c];
    const double cross = (p[1] - p[0]).cross(p[2] - p[0]).squaredNorm(); // (height * longest)^2
    if (cross > relative * relative * longest * longest)
        return kHasArea;
    const double r2 = relative * relative * longest;
    if (!(longest > 0.0) || opposite[(c + 1) % 3] <= r2 || opposite[(c + 2) % 3] <= r2)
        return kNeedle;
    return c;
}

} // namespace

DegenerateTriangleFlips::Result DegenerateTriangleFlips::apply(const Eigen::MatrixXd& vertices,
                                                               Eigen::MatrixXi& triangles, double relativeHeight)
{
    Result result;
    const Eigen::Index T = triangles.cols();
    std::deque<Eigen::Index> queue;
    for (Eigen::Index t = 0; t < T; ++t)
        if (capCorner(vertices, triangles, t, relativeHeight) != kHasArea)
            queue.push_back(t);
    result.degenerate = int(queue.size());
    result.remaining = result.degenerate;
    if (queue.empty())
        return result;

    // Each directed edge's triangle; a surface that repeats one is left alone.
    std::unordered_map<std::uint64_t, Eigen::Index> edges;
    edges.reserve(std::size_t(3 * T));
    for (Eigen::Index t = 0; t < T; ++t)
        for (int k = 0; k < 3; ++k)
            if (!edges.emplace(directedEdgeKey(triangles(k, t), triangles((k + 1) % 3, t)), t).second)
                return result;

    std::vector<bool> removed(std::size_t(T), false);
    const auto degenerate = [&](Eigen::Index t) {
        return !removed[std::size_t(t)] && capCorner(vertices, triangles, t, relativeHeight) != kHasArea;
    };
    const auto across = [&](int u, int v) -> Eigen::Index {
        const auto it = edges.find(directedEdgeKey(v, u));
        return it == edges.end() ? -1 : it->second;
    };
    // The flip of t with its neighbour across its longest edge, unless
    // the new edge is there already.
    const auto flip = [&](Eigen::Index t) {
        const int c = capCorner(vertices, triangles, t, relativeHeight);
        if (c < 0)
            return false;
        // t = (b, e, a) with b on the edge e -> a; its neighbour runs a -> e.
        const int b = triangles(c, t), e = triangles((c + 1) % 3, t), a = triangles((c + 2) % 3, t);
        const Eigen::Index n = across(e, a);
        if (n < 0)
            return false;
        int d = -1;
        for (int k = 0; k < 3; ++k)
            if (triangles(k, n) != a && triangles(k, n) != e)
                d = triangles(k, n);
        if (d < 0 || d == b || edges.count(directedEdgeKey(b, d)) || edges.count(directedEdgeKey(d, b)))
            return false;
        // The quad a -> b -> e -> d split along b - d instead of a - e.
        edges.erase(directedEdgeKey(e, a));
        edges.erase(directedEdgeKey(a, e));
        triangles.col(t) << a, b, d;
        triangles.col(n) << b, e, d;
        edges[directedEdgeKey(b, e)] = n;
        edges[directedEdgeKey(d, a)] = t;
        edges[directedEdgeKey(b, d)] = t;
        edges[directedEdgeKey(d, b)] = n;
        queue.push_back(n);
        ++result.flips;
        return true;
    };
    // A corner v of t whose three triangles are all of zero area: they
    // become the one triangle of its three neighbours, and v leaves the
    // surface (four collinear corners leave such a fan, where no flip is
    // free).
    const auto removeCorner = [&](Eigen::Index t) {
        for (int k = 0; k < 3; ++k) {
            const int v = triangles(k, t), p = triangles((k + 1) % 3, t), q = triangles((k + 2) % 3, t);
            const Eigen::Index n1 = across(v, p), n2 = across(q, v);
            if (n1 < 0 || n2 < 0 || n1 == n2 || !degenerate(n1) || !degenerate(n2))
                continue;
            // n1 = (p, v, r) and n2 = (v, q, r) close the fan around v.
            int r = -1;
            for (int j = 0; j < 3; ++j)
                if (triangles(j, n1) == p && triangles((j + 1) % 3, n1) == v)
                    r = triangles((j + 2) % 3, n1);
            if (r < 0 || r == q || across(v, r) != n2)
                continue;
            const Eigen::Index o1 = across(p, q), o2 = across(q, r), o3 = across(r, p);
            if (o1 < 0 || o2 < 0 || o3 < 0 || (o1 == o2 && o2 == o3))
                continue;
            for (const int w : {p, q, r}) {
                edges.erase(directedEdgeKey(v, w));
                edges.erase(directedEdgeKey(w, v));
            }
            triangles.col(t) << p, q, r;
            edges[directedEdgeKey(p, q)] = t;
            edges[directedEdgeKey(q, r)] = t;
            edges[directedEdgeKey(r, p)] = t;
            removed[std::size_t(n1)] = removed[std::size_t(n2)] = true;
            ++result.removedVertices;
            return true;
        }
        return false;
    };

    // Chains of collinear corners take several steps each; a cycle of
    // flips ends with the budget.
    const long budget = 16L * result.degenerate + 64;
    while (!queue.empty() && result.flips < budget) {
        const Eigen::Index t = queue.front();
        queue.pop_front();
        if (!degenerate(t))
            continue;
        if (flip(t) || removeCorner(t))
            queue.push_back(t);
    }
    if (result.removedVertices > 0) {
        Eigen::Index kept = 0;
        for (Eigen::Index t = 0; t < T; ++t)
            if (!removed[std::size_t(t)])
                triangles.col(kept++) = triangles.col(t);
        triangles.conservativeResize(Eigen::NoChange, kept);
    }
    result.remaining = 0;
    for (Eigen::Index t = 0; t < triangles.cols(); ++t)
        result.remaining += capCorner(vertices, triangles, t, relativeHeight) != kHasArea;
    return result;
}

} // namespace VeskQuillon
