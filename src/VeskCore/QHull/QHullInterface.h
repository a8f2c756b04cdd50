#pragma once
// Convex hull and Delaunay triangulation of a fixed point set through the
// reentrant qhull library. Every call has its own qhull context, so calls on
// different instances may run on several threads at once.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {

class QHullInterface {
public:
    // d x N, one point per column; needs N >= d + 1 and d >= 2.
    explicit QHullInterface(const Eigen::MatrixXd& coords);
    ~QHullInterface();

    // Column indices of the hull vertices, in qhull's vertex-list order. Empty
    // for too few points or when qhull fails (logged).
    std::vector<std::int32_t> computeAndGetConvexHull();
    void computeAndGetConvexHull(std::vector<std::int32_t>& indices);

    // d + 1 indices per simplex. joggle > 0 joggles the input by at least
    // that much (at least qhull's own default); numRidges, when given,
    // receives the number of explicit ridges of the kept simplices. With
    // orientTetrahedra (3-D), each (a, b, c, d) is ordered so that
    // ((b - a) x (c - a)) . (g - a) <= 0, g the centroid. Empty when qhull
    // fails (logged) or the points are too few.
    std::vector<std::int32_t> computeAndGetDelaunayTriangulation(bool orientTetrahedra, bool reportPrecisionProblems,
                                                                 double joggle, std::int32_t* numRidges);

    // The coordinates the last triangulation used (joggled ones when
    // joggling), d x N in the input frame; empty before any triangulation.
    const Eigen::MatrixXd& getTriangulationCoords() const { return workCoords; }

private:
    Eigen::MatrixXd coords;
    Eigen::MatrixXd workCoords;
};

} // namespace VeskCore
