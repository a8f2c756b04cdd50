#include "ReconstructorTestAccess.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace VeskQuillon;
using Access = ReconstructorTestAccess;

namespace {

// A reconstructor over n points (random, general position) whose
// triangulation is set by hand: the given tetrahedra, connected, without
// infinite ones.
struct Fixture {
    explicit Fixture(int n) : points(Eigen::MatrixXd::Random(3, n)), cameras(Eigen::MatrixXd::Random(3, 2))
    {
        for (int i = 0; i < n; ++i)
            visibility.push_back({VisibilityEntry{std::uint16_t(i % 2), 1.0f}});
        parameters.verbosity = 1;
        reconstructor.reset(new Reconstructor(parameters, points, cameras, visibility));
    }
    void set(const std::vector<Tetrahedron>& tets)
    {
        Triangulation& t = Access::triangulation(*reconstructor);
        t.setTetrahedra(tets);
        t.updateConnectivity(false);
    }
    ReconstructorParameters parameters;
    Eigen::MatrixXd points, cameras;
    std::vector<VisibilityList> visibility;
    std::unique_ptr<Reconstructor> reconstructor;
};

} // namespace

TEST(ReconstructorStages, RebuildRefusesAMaskOfTheWrongLength)
{
    Fixture f(8);
    f.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(1, 2, 3, 4)});
    VeskTest::LogCapture log;
    Access::rebuild(*f.reconstructor, {true, true, true});
    EXPECT_TRUE(log.contains("Reconstructor::rebuildTriangulation - Invalid triangulation."));
    EXPECT_EQ(Access::triangulation(*f.reconstructor).getTetrahedraCount(), 2);
    // Infinite and invalid tetrahedra never survive a rebuild.
    f.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(Triangle(4, 5, 6)), Tetrahedron(5, 5, 6, 7)});
    Access::rebuild(*f.reconstructor, {true, true, true});
    EXPECT_EQ(Access::triangulation(*f.reconstructor).getTetrahedraCount(), 1);
}

TEST(ReconstructorStages, LargestComponentOnlyWhenAskedFor)
{
    for (bool keep : {false, true}) {
        Fixture f(9);
        f.parameters.keepLargestComponent = keep;
        f.set({Tetrahedron(5, 6, 7, 8), Tetrahedron(0, 1, 2, 3), Tetrahedron(1, 2, 3, 4)});
        VeskTest::LogCapture log;
        Access::maxComponent(*f.reconstructor);
        const Triangulation& t = Access::triangulation(*f.reconstructor);
        EXPECT_EQ(log.contains("Computing max connected component..."), keep);
        ASSERT_EQ(t.getTetrahedraCount(), keep ? 2 : 3);
        if (keep) {
            EXPECT_EQ(t.getTetrahedron(0)[0], 0);
        }
    }
}

TEST(ReconstructorStages, ComplexEdgesKeepTheLargestGroupAroundThem)
{
    // A bow-tie: two tetrahedra sharing only the edge (0, 1) give it four
    // boundary faces; of two equal groups the first stays.
    Fixture f(8);
    f.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(0, 1, 4, 5)});
    VeskTest::LogCapture log;
    Access::removeComplexEdges(*f.reconstructor);
    const Triangulation& t = Access::triangulation(*f.reconstructor);
    ASSERT_EQ(t.getTetrahedraCount(), 1);
    EXPECT_EQ(t.getTetrahedron(0)[2], 2);
    EXPECT_EQ(log.count("Number of tetrahedra : 1 [removed 1]"), 1);
    EXPECT_EQ(log.count("Number of tetrahedra"), 1);

    // A manifold region: one pass, nothing removed.
    log.clear();
    f.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(1, 2, 3, 4)});
    Access::removeComplexEdges(*f.reconstructor);
    EXPECT_EQ(t.getTetrahedraCount(), 2);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_NE(lines[0].find("Removing complex edges..."), std::string::npos);
    EXPECT_NE(lines[1].find("Done!"), std::string::npos);
}

TEST(ReconstructorStages, SurfaceOfAConvexRegionKeepsItsHullPoints)
{
    // Four tetrahedra around the inner point 4: the surface is the hull,
    // and the inner point is not part of it.
    Fixture f(5);
    f.set({Tetrahedron(0, 1, 2, 4), Tetrahedron(0, 3, 1, 4), Tetrahedron(0, 2, 3, 4), Tetrahedron(1, 3, 2, 4)});
    Access::surface(*f.reconstructor, true);
    const Reconstructor& r = *f.reconstructor;
    EXPECT_EQ(r.getGoodPoints(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(r.getVertices().cols(), 4);
    EXPECT_EQ(r.getVertices(), f.points.leftCols(4));
    EXPECT_EQ(r.getTriangles().cols(), 4);
    EXPECT_EQ(r.getVisibility().size(), 4u);
    EXPECT_EQ(r.getTriangles().maxCoeff(), 3);
}

TEST(ReconstructorStages, SolidsTouchingInAPointSplitThatPoint)
{
    Fixture f(7);
    f.visibility[3] = {VisibilityEntry{1, 0.5f}, VisibilityEntry{0, 0.25f}};
    f.reconstructor.reset(new Reconstructor(f.parameters, f.points, f.cameras, f.visibility));
    f.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(3, 4, 5, 6)});
    Access::surface(*f.reconstructor, true);
    const Reconstructor& r = *f.reconstructor;
    // Point 3 is gone; its two copies (7 and 8 before renumbering) take its
    // place, one per solid.
    EXPECT_EQ(r.getGoodPoints(), (std::vector<std::int32_t>{0, 1, 2, 4, 5, 6, 7, 8}));
    ASSERT_EQ(r.getVertices().cols(), 8);
    for (int copy : {6, 7}) {
        EXPECT_EQ(r.getVertices().col(copy), f.points.col(3));
        ASSERT_EQ(r.getVisibility()[std::size_t(copy)].size(), 2u);
        EXPECT_EQ(r.getVisibility()[std::size_t(copy)][1].weight, 0.25f);
    }
    // Each copy serves the triangles of one solid only.
    for (int copy : {6, 7}) {
        std::set<int> solids;
        for (Eigen::Index t = 0; t < r.getTriangles().cols(); ++t)
            for (int c = 0; c < 3; ++c)
                if (r.getTriangles()(c, t) == copy)
                    for (int k = 0; k < 3; ++k)
                        if (r.getTriangles()(k, t) != copy)
                            solids.insert(r.getTriangles()(k, t) < 3 ? 0 : 1);
        EXPECT_EQ(solids.size(), 1u);
    }
    // Without the repair (good points only) the point stays one vertex.
    Fixture g(7);
    g.set({Tetrahedron(0, 1, 2, 3), Tetrahedron(3, 4, 5, 6)});
    Access::surface(*g.reconstructor, false);
    EXPECT_EQ(g.reconstructor->getGoodPoints(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(ReconstructorStages, RatioQualityWeighsByVisibilityCount)
{
    // Two tetrahedra on the triangle (0, 1, 2), whose corners are seen by 2,
    // 3 and 4 cameras: with the count flag the face's term is 10 times larger.
    Eigen::MatrixXd points(3, 5);
    points << 0, 1, 0, 0.2, 0.3, //
        0, 0, 1, 0.2, 0.3,       //
        0, 0, 0, 1, -1;
    const Eigen::MatrixXd cameras = Eigen::MatrixXd::Random(3, 4);
    std::vector<VisibilityList> visibility(5);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2 + i; ++c)
            visibility[std::size_t(i)].push_back(VisibilityEntry{std::uint16_t(c), 1.0f});
    float terms[2];
    for (int flag = 0; flag < 2; ++flag) {
        ReconstructorParameters p;
        p.qualityWeights(1, 1) = flag;
        Reconstructor r(p, points, cameras, visibility);
        Triangulation& t = Access::triangulation(r);
        t.setTetrahedra({Tetrahedron(0, 1, 2, 3), Tetrahedron(0, 2, 1, 4)});
        t.updateConnectivity(true);
        TriangulationHelper h;
        ASSERT_TRUE(h.init(t, Access::vertices(r), TriangulationHelper::All));
        Graph g(t.getTetrahedraCount());
        g.init();
        Access::qualityRatio(r, g, h, 0.1);
        terms[flag] = g.getCapacity(0, 1);
        EXPECT_EQ(g.getCapacity(1, 0), terms[flag]);
        // Hull faces get a zero arc in both directions.
        EXPECT_EQ(g.getCapacity(0, 2), 0.0f);
        EXPECT_EQ(g.getNeighbour(2, 0), 0);
    }
    EXPECT_GT(terms[0], 0.0f);
    EXPECT_FLOAT_EQ(terms[1], 10.0f * terms[0]);
}
