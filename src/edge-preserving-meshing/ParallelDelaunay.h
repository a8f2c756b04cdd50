#pragma once
// The 3-D Delaunay tetrahedralization of large point sets (DelaunayTriangulator:
// incremental insertion with exact predicates) behind the result form of
// VeskCore::QHullInterface. For points with no four on a plane and no five
// on a sphere it yields the tetrahedra qhull yields, each oriented by
// qhull's rule ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0; on degenerate input
// (a regular grid) a symbolic perturbation picks one of the equally valid
// tetrahedralizations where qhull merges or joggles, the same one whatever
// the threads. The fusion's first triangulation (millions of points) uses it.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskQuillon {

// Four point indices per finite tetrahedron of the 3 x N points, in a
// canonical order: within a tetrahedron its smallest index first and the
// rest in the orientation above, the tetrahedra in ascending order of those
// four indices. The sorts and the large rounds of insertion run on
// `threads` threads (<= 0: VeskCore::Threads::workerThreads()); the result
// is the same on any number. Points at one position count once, as the one
// of the smallest index. Empty for fewer than four points, points all on
// one plane, or a coordinate that is not finite.
std::vector<std::int32_t> parallelDelaunay(const Eigen::Matrix3Xd& points, int threads = 0);

// The canonical form above of a list of oriented tetrahedra (four indices
// each): what parallelDelaunay returns, and what qhull's list becomes for a
// comparison.
void canonicalTetrahedra(std::vector<std::int32_t>& simplices);

} // namespace VeskQuillon
