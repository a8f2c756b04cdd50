#pragma once
// A closed, oriented Delaunay tetrahedralization of random points in the
// unit cube with all four adjacency tables, for the picker and worker tests.
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "VeskCore/QHull/QHullInterface.h"
#include "VeskCore/Random.h"

#include <Eigen/Geometry>

namespace EpmTest {

struct RandomTetrahedralization {
    explicit RandomTetrahedralization(int n, unsigned seed = 7)
    {
        VeskCore::Random r(seed);
        Eigen::MatrixXd p(3, n);
        for (int i = 0; i < n; ++i)
            p.col(i) << r.nextUnit(), r.nextUnit(), r.nextUnit();
        VeskCore::QHullInterface qhull(p);
        const std::vector<std::int32_t> s = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
        positions = p;
        for (std::size_t k = 0; k + 3 < s.size(); k += 4)
            triangulation.addTetrahedron(VeskQuillon::Tetrahedron(s[k], s[k + 1], s[k + 2], s[k + 3]));
        triangulation.updateConnectivity(false);
        VeskQuillon::TriangulationProcessing::orientTetrahedra(triangulation, positions, true);
        helper.init(triangulation, positions, VeskQuillon::TriangulationHelper::All);
    }

    // Line parameter in (0, 1) at which the open segment o-p crosses face f,
    // or -1 (brute force, for comparison).
    double segmentCrossing(int f, const Eigen::Vector3d& o, const Eigen::Vector3d& p) const
    {
        const auto tri = helper.getTriangles().col(f);
        const Eigen::Vector3d a = positions.col(tri(0)), b = positions.col(tri(1)), c = positions.col(tri(2));
        const Eigen::Vector3d d = p - o, e1 = b - a, e2 = c - a;
        const Eigen::Vector3d h = d.cross(e2);
        const double det = e1.dot(h);
        if (std::abs(det) < 1e-14)
            return -1.0;
        const Eigen::Vector3d s = o - a;
        const double u = s.dot(h) / det;
        const Eigen::Vector3d q = s.cross(e1);
        const double v = d.dot(q) / det;
        const double t = e2.dot(q) / det;
        if (u < 0.0 || v < 0.0 || u + v > 1.0)
            return -1.0;
        return t;
    }

    Eigen::Matrix3Xd positions;
    VeskQuillon::Triangulation triangulation;
    VeskQuillon::TriangulationHelper helper;
};

} // namespace EpmTest
