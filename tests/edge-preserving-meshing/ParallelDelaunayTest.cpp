// The Delaunay tetrahedralization behind qhull's result form: on
// points in general position the same tetrahedra, oriented alike, on any
// number of threads; duplicates left out as qhull does; degenerate input
// filled without joggling; and the reconstructor's surface the same with
// either.
#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "ReconstructorTestAccess.h"
#include "SampledSolids.h"
#include "VeskCore/QHull/QHullInterface.h"
#include "edge-preserving-meshing/ParallelDelaunay.h"
#include "edge-preserving-meshing/Reconstructor.h"

using VeskQuillon::parallelDelaunay;

namespace {

// Uniform random doubles: no four points on a plane, no five on a sphere.
Eigen::Matrix3Xd randomPoints(int n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::Matrix3Xd p(3, n);
    for (int i = 0; i < n; ++i)
        p.col(i) << u(random), u(random), 0.5 * u(random);
    return p;
}

std::vector<std::int32_t> qhullTetrahedra(const Eigen::Matrix3Xd& points)
{
    VeskCore::QHullInterface qhull{Eigen::MatrixXd(points)};
    std::vector<std::int32_t> t = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
    VeskQuillon::canonicalTetrahedra(t);
    return t;
}

double signedVolume(const Eigen::Matrix3Xd& p, const std::int32_t* t)
{
    return (p.col(t[1]) - p.col(t[0])).cross(p.col(t[2]) - p.col(t[0])).dot(p.col(t[3]) - p.col(t[0])) / 6.0;
}

} // namespace

TEST(ParallelDelaunay, SameTetrahedraAsQhullOnPointsInGeneralPosition)
{
    for (const int n : {50, 20000}) {
        SCOPED_TRACE(n);
        const Eigen::Matrix3Xd points = randomPoints(n, 7u + unsigned(n));
        const std::vector<std::int32_t> reference = qhullTetrahedra(points);
        ASSERT_FALSE(reference.empty());
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const std::vector<std::int32_t> parallel = parallelDelaunay(points, threads);
            // Same tetrahedra, same orientation (qhull's rule: not positive).
            EXPECT_EQ(parallel.size(), reference.size());
            EXPECT_TRUE(parallel == reference);
            for (std::size_t k = 0; k < parallel.size(); k += 4)
                ASSERT_LE(signedVolume(points, &parallel[k]), 0.0) << k / 4;
        }
    }
}

TEST(ParallelDelaunay, DuplicatesAreLeftOutAndAGridIsFilledWithoutJoggle)
{
    // Point 30 repeats point 3: only 3 is used.
    Eigen::Matrix3Xd points = randomPoints(40, 3u);
    points.col(30) = points.col(3);
    const std::vector<std::int32_t> t = parallelDelaunay(points, 2);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(std::count(t.begin(), t.end(), 30), 0);
    EXPECT_GT(std::count(t.begin(), t.end(), 3), 0);
    // A 5 x 5 x 5 grid, cospherical everywhere: tetrahedra that fill the
    // cube exactly, none flat, the same on 1 and 4 threads.
    Eigen::Matrix3Xd grid(3, 125);
    for (int i = 0; i < 125; ++i)
        grid.col(i) << i % 5, (i / 5) % 5, i / 25;
    const std::vector<std::int32_t> one = parallelDelaunay(grid, 1);
    ASSERT_FALSE(one.empty());
    double volume = 0.0;
    for (std::size_t k = 0; k < one.size(); k += 4) {
        const double v = signedVolume(grid, &one[k]);
        EXPECT_LT(v, 0.0);
        volume -= v;
    }
    EXPECT_NEAR(volume, 64.0, 1e-9);
    EXPECT_TRUE(parallelDelaunay(grid, 4) == one);
    // Points on one plane have no tetrahedra.
    Eigen::Matrix3Xd flat = randomPoints(30, 5u);
    flat.row(2).setZero();
    EXPECT_TRUE(parallelDelaunay(flat, 2).empty());
    // A coordinate that is not a number: nothing, rather than a walk that
    // never ends.
    Eigen::Matrix3Xd bad = randomPoints(30, 6u);
    bad(1, 17) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(parallelDelaunay(bad, 2).empty());
}

// The reconstructor's surface of a sampled cube is the same from either
// triangulation.
TEST(ParallelDelaunay, ReconstructorGivesTheSameSurface)
{
    const EpmTest::SampledScene scene = EpmTest::sampleScene(EpmTest::cube(1.0), 600, 0.002, 8, 3.0, 3);
    VeskQuillon::ReconstructionSummary summary[2];
    Eigen::MatrixXi triangles[2];
    for (int k = 0; k < 2; ++k) {
        VeskQuillon::ReconstructorParameters p;
        p.verbosity = 0;
        p.visibilityWeight = 1.0;
        p.parallelTriangulation = k == 1;
        p.parallelTriangulationMinPoints = 0;
        VeskQuillon::Reconstructor r(p, scene.points, scene.cameras, scene.visibility);
        summary[k] = r.extractSurface();
        triangles[k] = r.getTriangles();
    }
    EXPECT_FALSE(summary[0].parallelTriangulation);
    EXPECT_TRUE(summary[1].parallelTriangulation);
    EXPECT_EQ(summary[0].tetrahedra, summary[1].tetrahedra);
    EXPECT_EQ(summary[0].faces, summary[1].faces);
    EXPECT_EQ(summary[0].insideTetrahedra, summary[1].insideTetrahedra);
    ASSERT_EQ(triangles[0].cols(), triangles[1].cols());
    // The same triangles as vertex triples (their order may differ).
    auto sorted = [](const Eigen::MatrixXi& t) {
        std::set<std::vector<int>> s;
        for (Eigen::Index c = 0; c < t.cols(); ++c) {
            std::vector<int> v{t(0, c), t(1, c), t(2, c)};
            std::sort(v.begin(), v.end());
            s.insert(v);
        }
        return s;
    };
    EXPECT_TRUE(sorted(triangles[0]) == sorted(triangles[1]));
}
