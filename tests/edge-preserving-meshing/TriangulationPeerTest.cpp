// The tetrahedralization of random point sets (qhull's Delaunay, its faces,
// the closing infinite tetrahedra and the orientation pass) beside CGAL's
// Delaunay_triangulation_3 (its own translation unit: CGAL is heavy to
// compile).
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "VeskCore/QHull/QHullInterface.h"
#include "VeskCore/Random.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

using namespace VeskQuillon;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_3<int, Kernel>;
using Tds = CGAL::Triangulation_data_structure_3<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Tds>;
using Quad = std::array<int, 4>;

// Brings a cell's corners into one canonical order, since qhull and CGAL may list the same four
// points differently.
Quad sorted(Quad q)
{
    std::sort(q.begin(), q.end());
    return q;
}

} // namespace

TEST(TetrahedralizationPeers, CountsAndCellsAgreeWithCgal)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const int n = 300 * int(seed);
        VeskCore::Random r(seed);
        Eigen::MatrixXd points(3, n);
        for (int i = 0; i < n; ++i)
            points.col(i) << r.nextUnit() + 1e-6 * r.nextUnit(), r.nextUnit() + 1e-6 * r.nextUnit(),
                2.0 * r.nextUnit() + 1e-6 * r.nextUnit();

        VeskCore::QHullInterface qhull(points);
        std::int32_t ridges = 0;
        const std::vector<std::int32_t> simplices = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, &ridges);
        ASSERT_EQ(ridges, 0);
        const Eigen::Matrix3Xd p = points;
        Triangulation t;
        for (std::size_t k = 0; k + 3 < simplices.size(); k += 4)
            t.addTetrahedron(Tetrahedron(simplices[k], simplices[k + 1], simplices[k + 2], simplices[k + 3]));
        t.updateConnectivity(false);
        // The infinite tetrahedra counted below are those present once this call has returned, so
        // the comparison covers the closing as well as the orientation.
        EXPECT_EQ(TriangulationProcessing::orientTetrahedra(t, p, true), 1);

        // Each point carries its column number as info. CGAL reorders a range of points before
        // inserting them, so the order of its vertices could not identify them.
        std::vector<std::pair<Kernel::Point_3, int>> input;
        for (int i = 0; i < n; ++i)
            input.emplace_back(Kernel::Point_3(points(0, i), points(1, i), points(2, i)), i);
        // Comparing cell by cell needs a unique answer: the Delaunay tetrahedralization is unique
        // only if no five points lie on one sphere that is empty of other points.
        const Delaunay dt(input.begin(), input.end());

        std::set<Quad> ours, theirs;
        int infinite = 0;
        for (const Tetrahedron& tet : t.getTetrahedra()) {
            if (tet.isInfinite()) {
                ++infinite;
                continue;
            }
            ours.insert(sorted({tet[0], tet[1], tet[2], tet[3]}));
            // Every local triangle's normal points out of its tetrahedron.
            Eigen::Matrix3d m;
            // The three edge vectors from corner 0 become the columns. Corners (0, 0, 0), (0, 1,
            // 0), (1, 0, 0), (0, 0, 1) give -1, and swapping any two of them gives +1. A flat
            // tetrahedron gives 0 and fails too.
            m << p.col(tet[1]) - p.col(tet[0]), p.col(tet[2]) - p.col(tet[0]), p.col(tet[3]) - p.col(tet[0]);
            ASSERT_LT(m.determinant(), 0.0) << "seed " << seed;
        }
        for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c)
            theirs.insert(sorted({c->vertex(0)->info(), c->vertex(1)->info(), c->vertex(2)->info(), c->vertex(3)->info()}));
        EXPECT_EQ(ours.size(), dt.number_of_finite_cells()) << "seed " << seed;
        EXPECT_EQ(ours, theirs) << "seed " << seed;
        EXPECT_EQ(std::size_t(t.getFacesCount()), dt.number_of_finite_facets()) << "seed " << seed;
        // CGAL also counts the cells that join a hull facet to its infinite vertex, so the
        // difference is the number of hull facets. The triangulation must hold one infinite
        // tetrahedron for each.
        EXPECT_EQ(std::size_t(infinite), dt.number_of_cells() - dt.number_of_finite_cells()) << "seed " << seed;

        // Adjacency is symmetric: every face has two sides, each of which
        // lists the face, and the two list the triangle in opposite directions.
        TriangulationHelper h;
        ASSERT_TRUE(h.init(t, p, TriangulationHelper::TetrahedraToFaces));
        for (int f = 0; f < t.getFacesCount(); ++f) {
            const Face& face = t.getFace(f);
            ASSERT_EQ(face.getSideInfoCount(), 2);
            for (int s = 0; s < 2; ++s) {
                const auto list = h.getTetrahedraToFaces()[std::size_t(face.getTetrahedronIdx(s))];
                ASSERT_NE(std::find(list.begin(), list.end(), f), list.end());
            }
            const Triangle a = t.getTetrahedron(face, 0).getTriangle(face.getTriangleIdx(0));
            const Triangle b = t.getTetrahedron(face, 1).getTriangle(face.getTriangleIdx(1));
            // Finds where b holds a's first corner, so that any rotation is accepted. For a = (7,
            // 8, 9) and b = (9, 8, 7), at is 2, then b[0] = 9 matches a[2] and b[1] = 8 matches
            // a[1]. The same direction, b = (8, 9, 7), fails. The check on at comes first because
            // the modulo would turn 3 into a valid index.
            int at = 0;
            while (at < 3 && b[at] != a[0])
                ++at;
            ASSERT_LT(at, 3);
            ASSERT_EQ(b[(at + 1) % 3], a[2]);
            ASSERT_EQ(b[(at + 2) % 3], a[1]);
        }
    }
}
