#pragma once
// Topology and geometry measures of a triangle mesh given as a 3 x V vertex
// matrix and a list of 3T indices.
#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace PoissonTest {

struct Topology {
    bool closedManifold = false; // every edge in exactly two triangles, once per direction
    bool vertexManifold = false; // the triangles around every vertex form one fan
    bool allReferenced = false;
    int euler = 0;
    int components = 0;
};

inline Topology topology(const Eigen::MatrixXd& v, const Eigen::VectorXi& t)
{
    Topology r;
    const int nv = int(v.cols()), nt = int(t.size() / 3);
    std::map<std::pair<int, int>, int> directed;
    std::vector<char> used(nv, 0);
    bool ok = true;
    for (int i = 0; i < nt; ++i) {
        const int a = t(3 * i), b = t(3 * i + 1), c = t(3 * i + 2);
        if (a == b || b == c || a == c)
            ok = false;
        used[a] = used[b] = used[c] = 1;
        for (auto e : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
            if (++directed[e] > 1)
                ok = false;
    }
    std::set<std::pair<int, int>> undirected;
    for (const auto& kv : directed) {
        if (!directed.count({kv.first.second, kv.first.first}))
            ok = false;
        undirected.insert({std::min(kv.first.first, kv.first.second), std::max(kv.first.first, kv.first.second)});
    }
    r.closedManifold = ok;
    r.allReferenced = std::all_of(used.begin(), used.end(), [](char c) { return c != 0; });
    r.euler = nv - int(undirected.size()) + nt;
    // Fans: the edges opposite a vertex must form one cycle.
    std::vector<std::vector<std::pair<int, int>>> link(nv);
    for (int i = 0; i < nt; ++i)
        for (int k = 0; k < 3; ++k)
            link[t(3 * i + k)].push_back({t(3 * i + (k + 1) % 3), t(3 * i + (k + 2) % 3)});
    bool fans = true;
    for (int i = 0; i < nv && fans; ++i) {
        if (link[i].empty())
            continue;
        std::map<int, int> next;
        for (const auto& e : link[i])
            next[e.first] = e.second;
        int cur = link[i][0].first, steps = 0;
        do {
            auto it = next.find(cur);
            if (it == next.end())
                break;
            cur = it->second;
            ++steps;
        } while (cur != link[i][0].first && steps <= int(link[i].size()));
        if (steps != int(link[i].size()))
            fans = false;
    }
    r.vertexManifold = fans;
    // Components through shared vertices.
    std::vector<int> parent(nv);
    for (int i = 0; i < nv; ++i)
        parent[i] = i;
    auto find = [&](int x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    for (int i = 0; i < nt; ++i) {
        parent[find(t(3 * i + 1))] = find(t(3 * i));
        parent[find(t(3 * i + 2))] = find(t(3 * i));
    }
    for (int i = 0; i < nv; ++i)
        if (used[i] && find(i) == i)
            ++r.components;
    return r;
}

// The mesh as its positions show it: vertices at one position are one
// (what a reader that merges identical positions sees). Counts the merged
// vertices, the triangles left with a repeated corner and the edges of
// more than two triangles.
struct MergedTopology {
    int mergedVertices = 0;
    int collapsedTriangles = 0;
    int nonManifoldEdges = 0;
};

inline MergedTopology mergedTopology(const Eigen::MatrixXd& v, const Eigen::VectorXi& t)
{
    MergedTopology r;
    std::map<std::array<double, 3>, int> at;
    std::vector<int> merged(std::size_t(v.cols()));
    for (Eigen::Index i = 0; i < v.cols(); ++i) {
        const auto inserted = at.emplace(std::array<double, 3>{v(0, i), v(1, i), v(2, i)}, int(i));
        r.mergedVertices += !inserted.second;
        merged[std::size_t(i)] = inserted.first->second;
    }
    std::map<std::pair<int, int>, int> edges;
    for (int i = 0; i + 2 < t.size(); i += 3) {
        const int a = merged[std::size_t(t(i))], b = merged[std::size_t(t(i + 1))], c = merged[std::size_t(t(i + 2))];
        r.collapsedTriangles += a == b || b == c || a == c;
        for (auto e : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
            ++edges[{std::min(e.first, e.second), std::max(e.first, e.second)}];
    }
    for (const auto& kv : edges)
        r.nonManifoldEdges += kv.second > 2;
    return r;
}

inline double signedVolume(const Eigen::MatrixXd& v, const Eigen::VectorXi& t)
{
    double vol = 0;
    for (int i = 0; i + 2 < t.size(); i += 3)
    {
        const Eigen::Vector3d a = v.col(t(i)), b = v.col(t(i + 1)), c = v.col(t(i + 2));
        vol += a.dot(b.cross(c)) / 6;
    }
    return vol;
}

inline double area(const Eigen::MatrixXd& v, const Eigen::VectorXi& t)
{
    double a = 0;
    for (int i = 0; i + 2 < t.size(); i += 3)
    {
        const Eigen::Vector3d p = v.col(t(i)), q = v.col(t(i + 1)), r = v.col(t(i + 2));
        a += (q - p).cross(r - p).norm() / 2;
    }
    return a;
}

} // namespace PoissonTest
