#pragma once
// Triangle meshes with known surfaces for the mesh tests and benchmarks:
// subdivided icospheres and boxes with sharp edges, and the measures the
// tests compare results with (point-to-surface distance, Hausdorff distance,
// manifold checks). Meshes are plain matrices: vertices 3 x N floats,
// triangles 3 x T indices, counter-clockwise seen from outside.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "VeskCore/Random.h"

namespace VeskTest {

using Vertices = Eigen::MatrixXf;
using Triangles = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;

struct Shape {
    Vertices vertices;   // 3 x N
    Triangles triangles; // 3 x T
};

// Icosahedron subdivided `levels` times (20 * 4^levels faces), projected on
// the sphere of the given radius about the origin.
inline Shape icosphere(int levels, float radius = 1.0f)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Eigen::Vector3d> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& v : p)
        v.normalize();
    std::vector<std::array<std::uint32_t, 3>> f = {
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
        {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
        const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            p.push_back((p[a] + p[b]).normalized());
            const auto index = static_cast<std::uint32_t>(p.size() - 1);
            mid.emplace(key, index);
            return index;
        };
        std::vector<std::array<std::uint32_t, 3>> next;
        next.reserve(f.size() * 4);
        for (const auto& tri : f) {
            const std::uint32_t a = midpoint(tri[0], tri[1]), b = midpoint(tri[1], tri[2]), c = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    Shape s;
    s.vertices.resize(3, static_cast<Eigen::Index>(p.size()));
    for (std::size_t i = 0; i < p.size(); ++i)
        s.vertices.col(static_cast<Eigen::Index>(i)) = (p[i] * radius).cast<float>();
    s.triangles.resize(3, static_cast<Eigen::Index>(f.size()));
    for (std::size_t j = 0; j < f.size(); ++j)
        s.triangles.col(static_cast<Eigen::Index>(j)) << f[j][0], f[j][1], f[j][2];
    return s;
}

// The shape and a copy of it shifted by `by`, as one shape of two parts.
inline Shape withShiftedCopy(const Shape& shape, const Eigen::Vector3f& by)
{
    Shape s = shape;
    s.vertices.conservativeResize(3, 2 * shape.vertices.cols());
    s.vertices.rightCols(shape.vertices.cols()) = shape.vertices.colwise() + by;
    s.triangles.conservativeResize(3, 2 * shape.triangles.cols());
    s.triangles.rightCols(shape.triangles.cols()) =
        shape.triangles.array() + static_cast<std::uint32_t>(shape.vertices.cols());
    return s;
}

// Axis-aligned box [0, size] with every face cut into n x n squares, each
// split into two triangles; vertices along the edges are shared.
inline Shape box(const Eigen::Vector3f& size, int n)
{
    std::map<std::array<int, 3>, std::uint32_t> index; // grid coordinates -> vertex
    std::vector<Eigen::Vector3f> p;
    std::vector<std::array<std::uint32_t, 3>> f;
    const auto vertex = [&](const std::array<int, 3>& g) {
        const auto it = index.find(g);
        if (it != index.end())
            return it->second;
        p.emplace_back(size.x() * g[0] / n, size.y() * g[1] / n, size.z() * g[2] / n);
        const auto i = static_cast<std::uint32_t>(p.size() - 1);
        index.emplace(g, i);
        return i;
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    std::array<std::array<int, 3>, 4> c;
                    for (int k = 0; k < 4; ++k) {
                        c[k][axis] = side * n;
                        c[k][u] = i + (k == 1 || k == 2);
                        c[k][v] = j + (k >= 2);
                    }
                    // (u, v, axis) is right-handed: counter-clockwise in
                    // (u, v) faces +axis.
                    std::uint32_t q[4] = {vertex(c[0]), vertex(c[1]), vertex(c[2]), vertex(c[3])};
                    if (side == 1) {
                        f.push_back({q[0], q[1], q[2]});
                        f.push_back({q[0], q[2], q[3]});
                    } else {
                        f.push_back({q[0], q[2], q[1]});
                        f.push_back({q[0], q[3], q[2]});
                    }
                }
        }
    }
    Shape s;
    s.vertices.resize(3, static_cast<Eigen::Index>(p.size()));
    for (std::size_t i = 0; i < p.size(); ++i)
        s.vertices.col(static_cast<Eigen::Index>(i)) = p[i];
    s.triangles.resize(3, static_cast<Eigen::Index>(f.size()));
    for (std::size_t j = 0; j < f.size(); ++j)
        s.triangles.col(static_cast<Eigen::Index>(j)) << f[j][0], f[j][1], f[j][2];
    return s;
}

// Bumpy torus: U x V grid, two triangles per cell, 2 U V faces, closed.
inline Shape torus(int u, int v, float majorRadius = 1.0f, float minorRadius = 0.35f, float bump = 0.03f)
{
    Shape s;
    s.vertices.resize(3, static_cast<Eigen::Index>(u) * v);
    s.triangles.resize(3, 2 * static_cast<Eigen::Index>(u) * v);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            const double a = 2 * pi * i / u, b = 2 * pi * j / v;
            const double r = minorRadius + bump * std::sin(7 * a) * std::sin(5 * b);
            s.vertices.col(static_cast<Eigen::Index>(i) * v + j) << static_cast<float>((majorRadius + r * std::cos(b)) * std::cos(a)),
                static_cast<float>((majorRadius + r * std::cos(b)) * std::sin(a)), static_cast<float>(r * std::sin(b));
        }
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(((i + u) % u) * v + (j + v) % v); };
    Eigen::Index t = 0;
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            s.triangles.col(t++) << at(i, j), at(i + 1, j), at(i + 1, j + 1);
            s.triangles.col(t++) << at(i, j), at(i + 1, j + 1), at(i, j + 1);
        }
    return s;
}

// Moves every vertex by a uniform offset in [-amplitude, amplitude] on each
// axis, reproducibly for a seed.
inline Shape withNoise(Shape s, float amplitude, std::uint32_t seed)
{
    VeskCore::Random random(seed);
    for (Eigen::Index i = 0; i < s.vertices.cols(); ++i)
        for (int k = 0; k < 3; ++k)
            s.vertices(k, i) += amplitude * static_cast<float>(2.0 * random.nextUnit() - 1.0);
    return s;
}

// Unit normal of triangle j.
inline Eigen::Vector3d faceNormal(const Shape& s, Eigen::Index j)
{
    const Eigen::Vector3d a = s.vertices.col(s.triangles(0, j)).cast<double>();
    const Eigen::Vector3d b = s.vertices.col(s.triangles(1, j)).cast<double>();
    const Eigen::Vector3d c = s.vertices.col(s.triangles(2, j)).cast<double>();
    return (b - a).cross(c - a).normalized();
}

// For every edge with two faces: the angle in degrees between the normals of
// its faces (0 on a flat surface, 90 along the edges of a box).
inline std::vector<double> normalAnglesAtEdges(const Shape& s)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, Eigen::Index> first;
    std::vector<double> angles;
    for (Eigen::Index j = 0; j < s.triangles.cols(); ++j)
        for (int k = 0; k < 3; ++k) {
            const auto key = std::minmax(s.triangles(k, j), s.triangles((k + 1) % 3, j));
            const auto it = first.find(key);
            if (it == first.end()) {
                first.emplace(key, j);
                continue;
            }
            const double c = std::max(-1.0, std::min(1.0, faceNormal(s, j).dot(faceNormal(s, it->second))));
            angles.push_back(std::acos(c) * 180.0 / 3.14159265358979323846);
        }
    return angles;
}

// Distance from a point to a triangle (closest point by regions).
inline double pointTriangleDistance(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    const Eigen::Vector3d& c)
{
    const Eigen::Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return ap.norm();
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return bp.norm();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (p - (a + ab * (d1 / (d1 - d3)))).norm();
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return cp.norm();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (p - (a + ac * (d2 / (d2 - d6)))).norm();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).norm();
    const double denom = 1.0 / (va + vb + vc);
    return (p - (a + ab * (vb * denom) + ac * (vc * denom))).norm();
}

// Exact distance from points to a triangle surface, with the triangles
// binned in a uniform grid.
class SurfaceDistance {
public:
    SurfaceDistance(const Vertices& vertices, const Triangles& triangles) : mV(vertices.cast<double>()), mT(triangles)
    {
        mMin = mV.rowwise().minCoeff();
        const Eigen::Vector3d extent = (mV.rowwise().maxCoeff() - mMin).cwiseMax(1e-9);
        const double cells = std::max(1.0, std::cbrt(static_cast<double>(mT.cols())));
        mCell = extent.maxCoeff() / cells;
        for (int k = 0; k < 3; ++k)
            mDims[k] = std::max(1, static_cast<int>(std::ceil(extent[k] / mCell)));
        mBins.resize(static_cast<std::size_t>(mDims[0]) * mDims[1] * mDims[2]);
        mLo.resize(3, mT.cols());
        mHi.resize(3, mT.cols());
        for (Eigen::Index t = 0; t < mT.cols(); ++t) {
            Eigen::Vector3d lo = corner(t, 0), hi = lo;
            for (int k = 1; k < 3; ++k) {
                lo = lo.cwiseMin(corner(t, k));
                hi = hi.cwiseMax(corner(t, k));
            }
            mLo.col(t) = lo;
            mHi.col(t) = hi;
            const auto a = cellOf(lo), b = cellOf(hi);
            for (int x = a[0]; x <= b[0]; ++x)
                for (int y = a[1]; y <= b[1]; ++y)
                    for (int z = a[2]; z <= b[2]; ++z)
                        mBins[bin(x, y, z)].push_back(static_cast<std::uint32_t>(t));
        }
    }

    double operator()(const Eigen::Vector3d& p) const
    {
        const auto c = cellOf(p);
        double best = std::numeric_limits<double>::infinity();
        const int maxRing = std::max({mDims[0], mDims[1], mDims[2]});
        for (int r = 0; r <= maxRing; ++r) {
            for (int x = c[0] - r; x <= c[0] + r; ++x)
                for (int y = c[1] - r; y <= c[1] + r; ++y)
                    for (int z = c[2] - r; z <= c[2] + r; ++z) {
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r)
                            continue;
                        if (x < 0 || y < 0 || z < 0 || x >= mDims[0] || y >= mDims[1] || z >= mDims[2])
                            continue;
                        for (std::uint32_t t : mBins[bin(x, y, z)])
                            if (boxDistance2(p, t) < best * best)
                                best = std::min(best, pointTriangleDistance(p, corner(t, 0), corner(t, 1), corner(t, 2)));
                    }
            // Every triangle not yet seen lies in cells more than r cells
            // from the cell of p along some axis, so at least r cells away
            // from p (also when p lies outside the grid and was clamped).
            if (best <= r * mCell)
                break;
        }
        return best;
    }

    // Whether the distance from p to the surface is at most radius: what
    // (*this)(p) <= radius says, from the cells within radius of p (and one
    // cell more, against rounding) only, stopping at the first such triangle.
    // The cell of p goes first (where a point near the surface mostly finds
    // its triangle); a triangle whose box lies beyond radius is passed over.
    bool within(const Eigen::Vector3d& p, double radius) const
    {
        const Eigen::Vector3d r = Eigen::Vector3d::Constant(radius);
        auto a = cellOf(p - r), b = cellOf(p + r);
        for (int k = 0; k < 3; ++k) {
            a[k] = std::max(0, a[k] - 1);
            b[k] = std::min(mDims[k] - 1, b[k] + 1);
        }
        // The box test errs on the near side: it only saves work.
        const double box2 = radius * radius * (1.0 + 1e-9) + 1e-300;
        const auto near = [&](std::uint32_t t) {
            return boxDistance2(p, t) <= box2 &&
                   pointTriangleDistance(p, corner(t, 0), corner(t, 1), corner(t, 2)) <= radius;
        };
        const auto c = cellOf(p);
        const std::size_t own = bin(c[0], c[1], c[2]);
        for (std::uint32_t t : mBins[own])
            if (near(t))
                return true;
        for (int x = a[0]; x <= b[0]; ++x)
            for (int y = a[1]; y <= b[1]; ++y)
                for (int z = a[2]; z <= b[2]; ++z) {
                    const std::size_t cell = bin(x, y, z);
                    if (cell == own)
                        continue;
                    for (std::uint32_t t : mBins[cell])
                        if (near(t))
                            return true;
                }
        return false;
    }

private:
    Eigen::Vector3d corner(Eigen::Index t, int k) const { return mV.col(mT(k, t)); }
    // Squared distance from p to triangle t's bounding box: no point of the
    // triangle is nearer.
    double boxDistance2(const Eigen::Vector3d& p, Eigen::Index t) const
    {
        return (mLo.col(t) - p).cwiseMax(p - mHi.col(t)).cwiseMax(0.0).squaredNorm();
    }
    std::array<int, 3> cellOf(const Eigen::Vector3d& p) const
    {
        std::array<int, 3> c;
        for (int k = 0; k < 3; ++k)
            c[k] = std::min(mDims[k] - 1, std::max(0, static_cast<int>(std::floor((p[k] - mMin[k]) / mCell))));
        return c;
    }
    std::size_t bin(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * mDims[1] + y) * mDims[0] + x;
    }

    Eigen::Matrix3Xd mV;
    Triangles mT;
    Eigen::Matrix3Xd mLo, mHi; // each triangle's bounding box
    Eigen::Vector3d mMin;
    double mCell = 1;
    std::array<int, 3> mDims{};
    std::vector<std::vector<std::uint32_t>> mBins;
};

// Largest distance from the vertices, edge midpoints and face centroids of
// mesh a to the surface of mesh b.
inline double oneSidedDistance(const Shape& a, const Shape& b)
{
    const SurfaceDistance dist(b.vertices, b.triangles);
    double worst = 0;
    for (Eigen::Index i = 0; i < a.vertices.cols(); ++i)
        worst = std::max(worst, dist(a.vertices.col(i).cast<double>()));
    for (Eigen::Index t = 0; t < a.triangles.cols(); ++t) {
        Eigen::Vector3d c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = a.vertices.col(a.triangles(k, t)).cast<double>();
        worst = std::max(worst, dist((c[0] + c[1] + c[2]) / 3.0));
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, dist(0.5 * (c[k] + c[(k + 1) % 3])));
    }
    return worst;
}

inline double hausdorff(const Shape& a, const Shape& b)
{
    return std::max(oneSidedDistance(a, b), oneSidedDistance(b, a));
}

// Every undirected edge has one or two faces, every directed edge at most
// one (consistent orientation), and the faces around every vertex form one
// fan. With `closed`, every edge has exactly two faces.
inline bool isManifold(const Triangles& t, Eigen::Index vertexCount, bool closed)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (Eigen::Index j = 0; j < t.cols(); ++j)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t(k, j), b = t((k + 1) % 3, j);
            if (a == b || a >= vertexCount || b >= vertexCount)
                return false;
            if (++directed[{a, b}] > 1)
                return false;
        }
    for (const auto& e : directed)
        if (closed && !directed.count({e.first.second, e.first.first}))
            return false;
    // Fans: around each vertex, link the faces through shared edges.
    std::vector<std::vector<Eigen::Index>> around(static_cast<std::size_t>(vertexCount));
    for (Eigen::Index j = 0; j < t.cols(); ++j)
        for (int k = 0; k < 3; ++k)
            around[t(k, j)].push_back(j);
    for (Eigen::Index v = 0; v < vertexCount; ++v) {
        const auto& faces = around[static_cast<std::size_t>(v)];
        if (faces.size() < 2)
            continue;
        std::set<Eigen::Index> reached = {faces[0]};
        std::vector<Eigen::Index> stack = {faces[0]};
        while (!stack.empty()) {
            const Eigen::Index f = stack.back();
            stack.pop_back();
            for (Eigen::Index g : faces) {
                if (reached.count(g))
                    continue;
                int shared = 0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        shared += t(a, f) == t(b, g);
                if (shared >= 2) {
                    reached.insert(g);
                    stack.push_back(g);
                }
            }
        }
        if (reached.size() != faces.size())
            return false;
    }
    return true;
}

} // namespace VeskTest
