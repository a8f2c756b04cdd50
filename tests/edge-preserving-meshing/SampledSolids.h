#pragma once
// Solids made of disjoint axis-aligned boxes (a cube, a box with a notch),
// their surfaces sampled with Gaussian noise, cameras on a sphere around
// them, and which camera sees which sample (in front of the surface and not
// hidden by the solid), for the edge-preserving mesher's tests and
// benchmarks.
#include "edge-preserving-meshing/VisibilityEntry.h"

#include "support/SyntheticDataset.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <vector>

namespace EpmTest {

struct Box {
    Eigen::Vector3d lo, hi;
    double volume() const { return (hi - lo).prod(); }
    bool containsStrictly(const Eigen::Vector3d& p, double margin) const
    {
        return ((p - lo).array() > margin).all() && ((hi - p).array() > margin).all();
    }
    bool containsClosed(const Eigen::Vector3d& p, double margin) const
    {
        return ((p - lo).array() >= -margin).all() && ((hi - p).array() >= -margin).all();
    }
    // Whether the segment a-b passes through the open box.
    bool hitsSegment(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const
    {
        double t0 = 0.0, t1 = 1.0;
        const Eigen::Vector3d d = b - a;
        for (int k = 0; k < 3; ++k) {
            if (std::abs(d(k)) < 1e-15) {
                if (a(k) <= lo(k) || a(k) >= hi(k))
                    return false;
                continue;
            }
            double u = (lo(k) - a(k)) / d(k), v = (hi(k) - a(k)) / d(k);
            if (u > v)
                std::swap(u, v);
            t0 = std::max(t0, u);
            t1 = std::min(t1, v);
            if (t0 >= t1)
                return false;
        }
        return true;
    }
};

struct Solid {
    std::vector<Box> boxes;
    double volume() const
    {
        double v = 0.0;
        for (const Box& b : boxes)
            v += b.volume();
        return v;
    }
    double size() const
    {
        Eigen::Vector3d lo = boxes[0].lo, hi = boxes[0].hi;
        for (const Box& b : boxes) {
            lo = lo.cwiseMin(b.lo);
            hi = hi.cwiseMax(b.hi);
        }
        return (hi - lo).maxCoeff();
    }
    Eigen::Vector3d centre() const
    {
        Eigen::Vector3d lo = boxes[0].lo, hi = boxes[0].hi;
        for (const Box& b : boxes) {
            lo = lo.cwiseMin(b.lo);
            hi = hi.cwiseMax(b.hi);
        }
        return 0.5 * (lo + hi);
    }
    bool inside(const Eigen::Vector3d& p, double margin) const
    {
        for (const Box& b : boxes)
            if (b.containsStrictly(p, margin))
                return true;
        return false;
    }
};

inline Solid cube(double side)
{
    return Solid{{Box{Eigen::Vector3d::Zero(), Eigen::Vector3d::Constant(side)}}};
}

// A 2 x 1 x 1 box with a 1 x 0.5 x 1 notch cut out of one upper corner (an
// L-shaped prism): one concave edge beside eleven convex ones.
inline Solid notchedBox(double scale)
{
    return Solid{{Box{Eigen::Vector3d(0, 0, 0), scale * Eigen::Vector3d(2, 0.5, 1)},
                  Box{scale * Eigen::Vector3d(0, 0.5, 0), scale * Eigen::Vector3d(1, 1, 1)}}};
}

struct SampledScene {
    Eigen::MatrixXd points;  // 3 x N
    Eigen::MatrixXd normals; // 3 x N, the true outward normals
    Eigen::MatrixXd cameras; // 3 x M
    std::vector<VeskQuillon::VisibilityList> visibility;
};

// `count` samples uniform over the solid's outer surface, moved by Gaussian
// noise of `sigma` along every axis; `cameras` centres spread evenly over a
// sphere of radius `distance` times the solid's size about its centre. A
// camera sees a sample when the sample's face turns towards it and the
// solid does not stand between them.
inline SampledScene sampleScene(const Solid& solid, int count, double sigma, int cameras, double distance,
                                unsigned seed)
{
    VeskTest::SyntheticRandom random(seed);
    struct Patch {
        Eigen::Vector3d origin, u, v, normal;
        double area;
    };
    std::vector<Patch> patches;
    for (const Box& b : solid.boxes)
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                Patch p;
                p.origin = b.lo;
                p.origin(axis) = side ? b.hi(axis) : b.lo(axis);
                p.u = Eigen::Vector3d::Zero();
                p.v = Eigen::Vector3d::Zero();
                p.u(a1) = b.hi(a1) - b.lo(a1);
                p.v(a2) = b.hi(a2) - b.lo(a2);
                p.normal = Eigen::Vector3d::Zero();
                p.normal(axis) = side ? 1.0 : -1.0;
                p.area = p.u.norm() * p.v.norm();
                patches.push_back(p);
            }
    double total = 0.0;
    for (const Patch& p : patches)
        total += p.area;
    SampledScene scene;
    std::vector<Eigen::Vector3d> pts, nrm;
    const double eps = 1e-9 * solid.size();
    while (int(pts.size()) < count) {
        double pick = random.uniform() * total;
        std::size_t k = 0;
        while (k + 1 < patches.size() && pick > patches[k].area) {
            pick -= patches[k].area;
            ++k;
        }
        const Patch& p = patches[k];
        const Eigen::Vector3d x = p.origin + random.uniform() * p.u + random.uniform() * p.v;
        // Walls shared by two boxes, and faces of one box lying inside
        // another, are not surface.
        if (solid.inside(x + eps * p.normal, 0.0) || solid.inside(x - eps * p.normal, 0.0) == false)
            continue;
        pts.push_back(x);
        nrm.push_back(p.normal);
    }
    const Eigen::Vector3d centre = solid.centre();
    scene.cameras.resize(3, cameras);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int c = 0; c < cameras; ++c) {
        const double y = 1.0 - 2.0 * (c + 0.5) / cameras;
        const double r = std::sqrt(1.0 - y * y);
        const Eigen::Vector3d dir(r * std::cos(golden * c), y, r * std::sin(golden * c));
        scene.cameras.col(c) = centre + distance * solid.size() * dir;
    }
    scene.points.resize(3, count);
    scene.normals.resize(3, count);
    scene.visibility.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Eigen::Vector3d exact = pts[std::size_t(i)];
        for (int c = 0; c < cameras; ++c) {
            const Eigen::Vector3d to = scene.cameras.col(c) - exact;
            if (to.normalized().dot(nrm[std::size_t(i)]) < 0.1)
                continue;
            const Eigen::Vector3d from = exact + 1e-6 * solid.size() * nrm[std::size_t(i)];
            bool hidden = false;
            for (const Box& b : solid.boxes)
                hidden = hidden || b.hitsSegment(from, scene.cameras.col(c));
            if (!hidden)
                scene.visibility[std::size_t(i)].push_back(VeskQuillon::VisibilityEntry{std::uint16_t(c), 1.0f});
        }
        scene.points.col(i) = exact + random.gaussian3(sigma);
        scene.normals.col(i) = nrm[std::size_t(i)];
    }
    return scene;
}

} // namespace EpmTest

namespace EpmTest {

// A straight edge of a solid between two faces with outward normals n1, n2.
struct SolidEdge {
    Eigen::Vector3d a, b, n1, n2;
};

inline std::vector<SolidEdge> cubeEdges(double side)
{
    std::vector<SolidEdge> edges;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int su = 0; su < 2; ++su)
            for (int sv = 0; sv < 2; ++sv) {
                SolidEdge e;
                e.a = Eigen::Vector3d::Zero();
                e.a(u) = su * side;
                e.a(v) = sv * side;
                e.b = e.a;
                e.b(axis) = side;
                e.n1 = Eigen::Vector3d::Zero();
                e.n1(u) = su ? 1.0 : -1.0;
                e.n2 = Eigen::Vector3d::Zero();
                e.n2(v) = sv ? 1.0 : -1.0;
                edges.push_back(e);
            }
    }
    return edges;
}

// The 18 edges of notchedBox(scale); the one at (1, 0.5) along z is concave.
inline std::vector<SolidEdge> notchedBoxEdges(double scale)
{
    const std::vector<Eigen::Vector2d> profile = {{0, 0}, {2, 0}, {2, 0.5}, {1, 0.5}, {1, 1}, {0, 1}};
    std::vector<Eigen::Vector2d> normals; // of profile edge k, from vertex k to k + 1
    for (std::size_t k = 0; k < profile.size(); ++k) {
        const Eigen::Vector2d d = profile[(k + 1) % profile.size()] - profile[k];
        normals.push_back(Eigen::Vector2d(d(1), -d(0)).normalized());
    }
    const auto n3 = [](const Eigen::Vector2d& n) { return Eigen::Vector3d(n(0), n(1), 0.0); };
    std::vector<SolidEdge> edges;
    for (std::size_t k = 0; k < profile.size(); ++k) {
        const std::size_t prev = (k + profile.size() - 1) % profile.size();
        const Eigen::Vector3d p(profile[k](0), profile[k](1), 0.0);
        edges.push_back({scale * p, scale * (p + Eigen::Vector3d(0, 0, 1)), n3(normals[prev]), n3(normals[k])});
        const Eigen::Vector3d q(profile[(k + 1) % profile.size()](0), profile[(k + 1) % profile.size()](1), 0.0);
        for (int z = 0; z < 2; ++z) {
            const Eigen::Vector3d off(0, 0, z);
            edges.push_back({scale * (p + off), scale * (q + off), n3(normals[k]), Eigen::Vector3d(0, 0, z ? 1 : -1)});
        }
    }
    return edges;
}

// Angle in degrees between the area-weighted mean normals of the mesh
// triangles on the two faces of an edge: the triangles whose centroid lies
// within `band` of the edge and at least `band` from its ends, and whose
// normal is within `creaseDegrees` of one face's normal (the face it goes
// to). 90 for a box whose faces stay flat up to the edge, less where the
// mesh rounds the edge.
inline double edgeDihedral(const Eigen::MatrixXd& vertices, const Eigen::MatrixXi& triangles, const SolidEdge& e,
                           double band, double creaseDegrees = 30.0)
{
    Eigen::Vector3d sum1 = Eigen::Vector3d::Zero(), sum2 = Eigen::Vector3d::Zero();
    const Eigen::Vector3d axis = (e.b - e.a).normalized();
    const double length = (e.b - e.a).norm();
    for (Eigen::Index t = 0; t < triangles.cols(); ++t) {
        const Eigen::Vector3d A = vertices.col(triangles(0, t)), B = vertices.col(triangles(1, t)),
                              C = vertices.col(triangles(2, t));
        const Eigen::Vector3d centroid = (A + B + C) / 3.0;
        const double along = (centroid - e.a).dot(axis);
        if (along < band || along > length - band)
            continue;
        if ((centroid - e.a - along * axis).norm() > band)
            continue;
        const Eigen::Vector3d areaNormal = 0.5 * (B - A).cross(C - A);
        const Eigen::Vector3d n = areaNormal.normalized();
        // The faces' own triangles: not the crease that joins them.
        if (std::max(n.dot(e.n1), n.dot(e.n2)) < std::cos(creaseDegrees * M_PI / 180.0))
            continue;
        (n.dot(e.n1) >= n.dot(e.n2) ? sum1 : sum2) += areaNormal;
    }
    if (sum1.norm() == 0.0 || sum2.norm() == 0.0)
        return 0.0;
    return std::acos(std::clamp(sum1.normalized().dot(sum2.normalized()), -1.0, 1.0)) * 180.0 / M_PI;
}

} // namespace EpmTest
