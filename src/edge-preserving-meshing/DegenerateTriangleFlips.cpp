#include "edge-preserving-meshing/DegenerateTriangleFlips.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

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

    // Chains of collinear corners take several flips each; a cycle of them
    // ends with the budget.
    const long budget = 16L * result.degenerate + 64;
    while (!queue.empty() && result.flips < budget) {
        const Eigen::Index t = queue.front();
        queue.pop_front();
        const int c = capCorner(vertices, triangles, t, relativeHeight);
        if (c < 0)
            continue;
        // t = (b, e, a) with b on the edge e -> a; its neighbour runs a -> e.
        const int b = triangles(c, t), e = triangles((c + 1) % 3, t), a = triangles((c + 2) % 3, t);
        const auto across = edges.find(directedEdgeKey(a, e));
        if (across == edges.end())
            continue;
        const Eigen::Index n = across->second;
        int d = -1;
        for (int k = 0; k < 3; ++k)
            if (triangles(k, n) != a && triangles(k, n) != e)
                d = triangles(k, n);
        if (d < 0 || d == b || edges.count(directedEdgeKey(b, d)) || edges.count(directedEdgeKey(d, b)))
            continue;
        // The quad a -> b -> e -> d split along b - d instead of a - e.
        edges.erase(directedEdgeKey(e, a));
        edges.erase(directedEdgeKey(a, e));
        triangles.col(t) << a, b, d;
        triangles.col(n) << b, e, d;
        edges[directedEdgeKey(b, e)] = n;
        edges[directedEdgeKey(d, a)] = t;
        edges[directedEdgeKey(b, d)] = t;
        edges[directedEdgeKey(d, b)] = n;
        ++result.flips;
        queue.push_back(t);
        queue.push_back(n);
    }
    result.remaining = 0;
    for (Eigen::Index t = 0; t < T; ++t)
        result.remaining += capCorner(vertices, triangles, t, relativeHeight) != kHasArea;
    return result;
}

} // namespace VeskQuillon
