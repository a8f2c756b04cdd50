#pragma once
// The 3-D Delaunay tetrahedralization on several threads: CGAL's parallel
// triangulation (Delaunay_triangulation_3 with Parallel_tag over TBB)
// behind the result form of VeskCore::QHullInterface. For points with no
// four on a plane and no five on a sphere it yields the tetrahedra qhull
// yields, each oriented by qhull's rule ((p1 - p0) x (p2 - p0)) . (p3 - p0)
// <= 0; on degenerate input (a regular grid) CGAL's symbolic perturbation
// picks one of the equally valid tetrahedralizations where qhull merges or
// joggles. The fusion's first triangulation (millions of points) uses it.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskQuillon {

// False when the library was built without CGAL and TBB: then
// parallelDelaunay returns nothing.
bool parallelDelaunayAvailable();

// Four point indices per finite tetrahedron of the 3 x N points, in a
// canonical order that does not depend on the threads' timing: within a
// tetrahedron its smallest index first and the rest in the orientation
// above, the tetrahedra in ascending order of those four indices. threads
// <= 0 uses VeskCore::Threads::workerThreads(), one thread works on
// 50,000 points or more and at most three threads work (with fewer points
// or more threads the threads wait on each other's locks more than they
// work). Empty for fewer than four
// points, points all on one plane, or when not available.
std::vector<std::int32_t> parallelDelaunay(const Eigen::Matrix3Xd& points, int threads = 0);

// The canonical form above of a list of oriented tetrahedra (four indices
// each): what parallelDelaunay returns, and what qhull's list becomes for a
// comparison.
void canonicalTetrahedra(std::vector<std::int32_t>& simplices);

} // namespace VeskQuillon
