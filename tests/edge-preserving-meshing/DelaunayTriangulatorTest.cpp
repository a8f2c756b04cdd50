// Our Delaunay tetrahedralization: the exact predicates beside CGAL's on
// nearly degenerate input, the empty-sphere property and the filling of the
// hull checked by brute force, the same tetrahedra as CGAL's (also on
// grids, cospherical and coplanar sets, where the perturbation decides),
// and one result whatever the order of insertion.
#include "edge-preserving-meshing/DelaunayTriangulator.h"
#include "edge-preserving-meshing/ExactPredicates.h"
#include "edge-preserving-meshing/ParallelDelaunay.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <Eigen/Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_3<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Tds>;
namespace EP = VeskQuillon::ExactPredicates;

Kernel::Point_3 cgalPoint(const double* p)
{
    return Kernel::Point_3(p[0], p[1], p[2]);
}

std::vector<std::int32_t> cgalTetrahedra(const Eigen::Matrix3Xd& points)
{
    std::vector<std::pair<Kernel::Point_3, std::int32_t>> input;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        input.emplace_back(cgalPoint(points.col(i).data()), std::int32_t(i));
    const Delaunay dt(input.begin(), input.end());
    std::vector<std::int32_t> t;
    for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c)
        t.insert(t.end(), {c->vertex(0)->info(), c->vertex(2)->info(), c->vertex(1)->info(), c->vertex(3)->info()});
    VeskQuillon::canonicalTetrahedra(t);
    return t;
}

struct Case {
    std::string name;
    Eigen::Matrix3Xd points;
};

Eigen::Matrix3Xd fromList(const std::vector<Eigen::Vector3d>& list)
{
    Eigen::Matrix3Xd p(3, Eigen::Index(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        p.col(Eigen::Index(i)) = list[i];
    return p;
}

// Sets where four points share a plane and five a sphere everywhere.
std::vector<Case> degenerateCases()
{
    std::vector<Case> cases;
    std::vector<Eigen::Vector3d> grid, sphere, slab, random;
    for (int i = 0; i < 216; ++i)
        grid.emplace_back(i % 6, (i / 6) % 6, i / 36);
    cases.push_back({"6 x 6 x 6 grid", fromList(grid)});
    // The integer points of the sphere of radius 3 and its centre.
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z = -3; z <= 3; ++z)
                if (x * x + y * y + z * z == 9 || (x == 0 && y == 0 && z == 0))
                    sphere.emplace_back(x, y, z);
    cases.push_back({"cospherical", fromList(sphere)});
    // A planar 7 x 7 grid with a few points above and below: hull faces
    // with many coplanar and cocircular points.
    for (int i = 0; i < 49; ++i)
        slab.emplace_back(0.5 * (i % 7), 0.5 * (i / 7), 0.0);
    slab.emplace_back(1.5, 1.5, 1.0);
    slab.emplace_back(0.2, 2.9, -0.7);
    slab.emplace_back(3.0, 0.1, 0.4);
    cases.push_back({"plane and three", fromList(slab)});
    std::mt19937_64 r(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 150; ++i)
        random.emplace_back(u(r), u(r), u(r));
    cases.push_back({"random", fromList(random)});
    return cases;
}

} // namespace

// Points a few ulps off a plane or a sphere: the rounded determinants'
// signs are noise there, the exact ones must match CGAL's.
TEST(DelaunayTriangulator, PredicatesMatchCgalOnNearlyDegeneratePoints)
{
    std::mt19937_64 r(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    int orientDisagreements = 0, sphereDisagreements = 0, scaledDisagreements = 0, zeros = 0;
    for (int k = 0; k < 3000; ++k) {
        // a, b, c random, d on their plane, e on their sphere (both rounded
        // and nudged by a few ulps).
        double p[5][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p[i][j] = u(r);
        const double s = u(r), t = u(r);
        for (int j = 0; j < 3; ++j)
            p[3][j] = p[0][j] + s * (p[1][j] - p[0][j]) + t * (p[2][j] - p[0][j]);
        for (int j = 0; j < 3; ++j)
            p[3][j] = std::nextafter(p[3][j], ulps(r) > 0 ? 2.0 : -2.0);
        // On the sphere through a, b, c and a point off their plane: the
        // circumcentre from CGAL, e its mirror of a through the centre.
        const Kernel::Point_3 o = CGAL::circumcenter(cgalPoint(p[0]), cgalPoint(p[1]), cgalPoint(p[2]));
        const double q[3] = {2 * o.x() - p[0][0], 2 * o.y() - p[0][1], 2 * o.z() - p[0][2]};
        for (int j = 0; j < 3; ++j)
            p[4][j] = q[j];
        const int o3 = EP::orient(p[0], p[1], p[2], p[3]);
        const int peer = -int(CGAL::orientation(cgalPoint(p[0]), cgalPoint(p[1]), cgalPoint(p[2]), cgalPoint(p[3])));
        orientDisagreements += o3 != peer;
        zeros += o3 == 0;
        // a, b, c with d lifted off the plane, e on (about) their circle.
        const double d[3] = {p[3][0], p[3][1], p[3][2] + 0.5};
        const int in = EP::inSphere(p[0], p[1], p[2], d, p[4]);
        const int oriented = EP::orient(p[0], p[1], p[2], d);
        const CGAL::Oriented_side side = CGAL::side_of_oriented_sphere(cgalPoint(p[0]), cgalPoint(p[1]),
                                                                       cgalPoint(p[2]), cgalPoint(d), cgalPoint(p[4]));
        // CGAL's orientation is the opposite of ours: its positive side of
        // the oriented sphere is ours negated.
        sphereDisagreements += in != -int(side);
        (void)oriented;
        // Scaled by powers of two (within the range where no product
        // underflows or overflows) the signs stay; the smallest and largest
        // scales take the filters' other paths.
        for (const int exponent : {-110, -40, 40, 110}) {
            double scaled[5][3];
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 3; ++j)
                    scaled[i][j] = std::ldexp(i == 3 ? d[j] : p[i][j], exponent);
            scaledDisagreements += EP::inSphere(scaled[0], scaled[1], scaled[2], scaled[3], scaled[4]) != in;
        }
    }
    EXPECT_EQ(orientDisagreements, 0);
    EXPECT_EQ(sphereDisagreements, 0);
    EXPECT_EQ(scaledDisagreements, 0);
    EXPECT_LT(zeros, 3000); // not all nudged back onto the plane
}

// Every tetrahedron non-flat and oriented by qhull's rule, no point
// strictly inside any circumsphere, every face shared by two tetrahedra
// or on the convex hull, and the same tetrahedra as CGAL's.
TEST(DelaunayTriangulator, EmptySpheresFillTheHullAndMatchCgal)
{
    for (const Case& c : degenerateCases()) {
        SCOPED_TRACE(c.name);
        const Eigen::Matrix3Xd& p = c.points;
        const std::vector<std::int32_t> t = VeskQuillon::parallelDelaunay(p, 1);
        ASSERT_FALSE(t.empty());
        std::map<std::array<std::int32_t, 3>, int> faces;
        for (std::size_t k = 0; k < t.size(); k += 4) {
            const double *a = p.col(t[k]).data(), *b = p.col(t[k + 1]).data(), *cc = p.col(t[k + 2]).data(),
                         *d = p.col(t[k + 3]).data();
            ASSERT_EQ(EP::orient(a, b, cc, d), 1) << k / 4;
            for (Eigen::Index i = 0; i < p.cols(); ++i)
                ASSERT_LE(EP::inSphere(a, b, cc, d, p.col(i).data()), 0) << k / 4 << " " << i;
            for (int f = 0; f < 4; ++f) {
                std::array<std::int32_t, 3> face;
                for (int j = 0, m = 0; j < 4; ++j)
                    if (j != f)
                        face[std::size_t(m++)] = t[k + std::size_t(j)];
                std::sort(face.begin(), face.end());
                ++faces[face];
            }
        }
        for (const auto& [face, count] : faces) {
            ASSERT_LE(count, 2);
            if (count == 2)
                continue;
            // A hull face: every point on one side of its plane.
            int below = 0, above = 0;
            for (Eigen::Index i = 0; i < p.cols(); ++i) {
                const int s = EP::orient(p.col(face[0]).data(), p.col(face[1]).data(), p.col(face[2]).data(),
                                         p.col(i).data());
                below += s < 0;
                above += s > 0;
            }
            ASSERT_TRUE(below == 0 || above == 0);
        }
        EXPECT_TRUE(t == cgalTetrahedra(p));
        EXPECT_TRUE(VeskQuillon::parallelDelaunay(p, 4) == t);
    }
}

// The perturbation makes the tetrahedralization unique: any order of
// insertion gives it.
TEST(DelaunayTriangulator, AnyInsertionOrderGivesTheSameTetrahedra)
{
    for (const Case& c : degenerateCases()) {
        SCOPED_TRACE(c.name);
        const std::int32_t n = std::int32_t(c.points.cols());
        // Ranks from the lexicographic order, as the tetrahedralization takes.
        std::vector<std::int32_t> byPosition(static_cast<std::size_t>(n));
        std::iota(byPosition.begin(), byPosition.end(), 0);
        std::sort(byPosition.begin(), byPosition.end(), [&](std::int32_t a, std::int32_t b) {
            const auto pa = c.points.col(a), pb = c.points.col(b);
            return std::lexicographical_compare(pa.data(), pa.data() + 3, pb.data(), pb.data() + 3);
        });
        std::vector<std::int32_t> rankOf(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k)
            rankOf[std::size_t(byPosition[std::size_t(k)])] = k;
        std::vector<std::int32_t> reference;
        std::mt19937_64 r(9);
        for (int run = 0; run < 6; ++run) {
            std::vector<std::int32_t> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), r);
            std::vector<double> xyz;
            std::vector<std::int32_t> rank;
            for (const std::int32_t i : order) {
                xyz.insert(xyz.end(), c.points.col(i).data(), c.points.col(i).data() + 3);
                rank.push_back(rankOf[std::size_t(i)]);
            }
            VeskQuillon::DelaunayTriangulator triangulator(xyz.data(), rank.data(), n);
            ASSERT_TRUE(triangulator.run());
            std::vector<std::int32_t> t = triangulator.finiteTetrahedra();
            for (std::int32_t& v : t)
                v = order[std::size_t(v)];
            VeskQuillon::canonicalTetrahedra(t);
            if (run == 0)
                reference = t;
            else
                ASSERT_TRUE(t == reference) << run;
        }
    }
}

// Batches shared among the threads (a few hundred points each, so that
// they meet each other's locks often): a grid, where the perturbation
// decides every insertion, and random points, the same tetrahedra on 1, 2
// and 4 threads; and on the fusion's path 200,000 random points beside
// CGAL's.
TEST(DelaunayTriangulator, TheThreadsGiveTheOneTetrahedralization)
{
    const int side = 20;
    Eigen::Matrix3Xd grid(3, side * side * side);
    for (int i = 0; i < grid.cols(); ++i)
        grid.col(i) << i % side, (i / side) % side, i / (side * side);
    std::mt19937_64 r(21);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::Matrix3Xd random(3, 30000);
    for (int i = 0; i < random.cols(); ++i)
        random.col(i) << u(r), u(r), 0.3 * u(r);
    for (const Eigen::Matrix3Xd* p : {&grid, &random}) {
        SCOPED_TRACE(p->cols());
        const std::int32_t n = std::int32_t(p->cols());
        // Insertion in a random order, in batches of 1/8, 1/8, 1/4 and 1/2.
        std::vector<std::int32_t> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), r);
        std::vector<double> xyz;
        for (const std::int32_t i : order)
            xyz.insert(xyz.end(), p->col(i).data(), p->col(i).data() + 3);
        std::vector<std::int32_t> byPosition(order);
        std::sort(byPosition.begin(), byPosition.end(), [&](std::int32_t a, std::int32_t b) {
            return std::lexicographical_compare(&xyz[3 * std::size_t(a)], &xyz[3 * std::size_t(a)] + 3,
                                                &xyz[3 * std::size_t(b)], &xyz[3 * std::size_t(b)] + 3);
        });
        std::vector<std::int32_t> rank(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k)
            rank[std::size_t(byPosition[std::size_t(k)])] = k;
        const std::vector<std::int32_t> batches{n / 8, n / 4, n / 2};
        std::vector<std::int32_t> one;
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            VeskQuillon::DelaunayTriangulator triangulator(xyz.data(), rank.data(), n);
            ASSERT_TRUE(triangulator.run(threads, batches, 200));
            std::vector<std::int32_t> t = triangulator.finiteTetrahedra();
            VeskQuillon::canonicalTetrahedra(t);
            if (threads == 1)
                one = t;
            else
                EXPECT_TRUE(t == one);
        }
    }
    Eigen::Matrix3Xd many(3, 200000);
    for (int i = 0; i < many.cols(); ++i)
        many.col(i) << u(r), u(r), 0.3 * u(r);
    const std::vector<std::int32_t> four = VeskQuillon::parallelDelaunay(many, 4);
    EXPECT_TRUE(four == cgalTetrahedra(many));
}
