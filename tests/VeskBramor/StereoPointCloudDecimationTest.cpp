// Decimation keeps every point's own attributes and visibility, reindexes
// the densification points and never leaves a camera index out of range.
#include "CloudTestSupport.h"

#include <map>
#include <random>

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// N main points with distinct visibility lists over 5 cameras, normals and
// colours that encode the point, M densification points.
StereoPointCloud makeCloud(int n, int m)
{
    // The fixed seed makes two calls with the same counts build the same cloud, so a failing case
    // can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    StereoPointCloud cloud;
    for (int c = 0; c < 5; ++c)
        cloud.cameras().push_back(lookAt({5.0 * c, 0, 10}, {0, 0, 0}));
    cloud.positions().resize(3, n);
    cloud.normals().resize(3, n);
    cloud.colors().resize(3, n);
    cloud.visibility().resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        cloud.positions().col(i) << u(random), u(random), u(random);
        // The normal is the position itself, not a unit vector, so a normal that lands on the
        // wrong point shows up.
        cloud.normals().col(i) = cloud.positions().col(i).cast<float>();
        // Red and green together encode the index without repeats up to 64256 points: 600 gives
        // (98, 2, 1), since 600 = 2 * 251 + 98.
        cloud.colors().col(i) << static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(i / 251), 1;
        // The low five bits of i pick the cameras: point 6 (binary 00110) is seen by cameras 1 and
        // 2 with weights 55 and 105. The pattern repeats every 32 points, and points 0, 32, 64 and
        // so on have an empty list.
        for (int c = 0; c < 5; ++c)
            if ((i >> c) & 1)
                cloud.visibility()[static_cast<std::size_t>(i)].push_back(Entry{static_cast<std::uint16_t>(c), static_cast<std::uint8_t>(50 * c + 5)});
    }
    // The frame comes from the main points, so they must be filled in before this; setCol then
    // stores each point relative to it.
    cloud.densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud.mainFrame());
    cloud.densificationPositions().resize(3, m);
    cloud.densificationColors().resize(3, m);
    for (int j = 0; j < m; ++j) {
        cloud.densificationPositions().setCol(j, Eigen::Vector3d(u(random), u(random), u(random)));
        cloud.densificationColors().col(j) << 9, 9, static_cast<std::uint8_t>(j % 256);
    }
    cloud.reindex();
    cloud.computeAverageSpacing();
    return cloud;
}

// Every kept main point still carries its own list, normal and colour; the
// densification parents are the nearest main points.
void expectConsistent(const StereoPointCloud& before, const StereoPointCloud& after)
{
    // Points are matched by their exact coordinates, so a decimation that averaged or rounded main
    // positions would fail the lookup below.
    std::map<std::tuple<double, double, double>, Eigen::Index> source;
    for (Eigen::Index i = 0; i < before.positions().cols(); ++i)
        source[{before.positions()(0, i), before.positions()(1, i), before.positions()(2, i)}] = i;
    // The loop indexes visibility by point, so a wrong size has to stop here. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(after.visibility().size(), static_cast<std::size_t>(after.positions().cols()));
    for (Eigen::Index i = 0; i < after.positions().cols(); ++i) {
        auto it = source.find({after.positions()(0, i), after.positions()(1, i), after.positions()(2, i)});
        ASSERT_NE(it, source.end());
        const Eigen::Index s = it->second;
        EXPECT_EQ(after.visibility()[static_cast<std::size_t>(i)], before.visibility()[static_cast<std::size_t>(s)]);
        // Normals whose width differs from the positions are skipped, so a cloud without them can
        // still be checked; colours are treated alike.
        if (after.normals().cols() == after.positions().cols()) {
            EXPECT_EQ(after.normals().col(i), before.normals().col(s));
        }
        if (after.colors().cols() == after.positions().cols()) {
            EXPECT_EQ(after.colors().col(i), before.colors().col(s));
        }
        for (const Entry& e : after.visibility()[static_cast<std::size_t>(i)])
            EXPECT_LT(e.camera, after.cameras().size());
    }
    ASSERT_EQ(after.densificationParents().size(), static_cast<std::size_t>(after.densificationPositions().cols()));
    for (Eigen::Index j = 0; j < after.densificationPositions().cols(); ++j) {
        const Eigen::Vector3d q = after.densificationPositions().col(j);
        const std::int32_t p = after.densificationParents()[static_cast<std::size_t>(j)];
        ASSERT_LT(p, after.positions().cols());
        const double best = (after.positions().colwise() - q).colwise().squaredNorm().minCoeff();
        // Distances are compared instead of indices, so either of two equally near main points is
        // accepted as the parent.
        EXPECT_NEAR((after.positions().col(p) - q).squaredNorm(), best, 1e-12);
    }
}

} // namespace

TEST(StereoPointCloudDecimation, TargetCountReducesDensificationPointsFirst)
{
    const StereoPointCloud original = makeCloud(1000, 3000);
    StereoPointCloud same = original;
    // The target equals the 1000 + 3000 points present, so neither mode may remove or move one.
    same.decimate(4000);
    same.decimateWeighted(4000);
    EXPECT_EQ(same.positions(), original.positions());
    EXPECT_EQ(same.densificationPositions(), original.densificationPositions());

    StereoPointCloud dense = original;
    // The main points use up 1000 of the 2500, which leaves 1500 densification points.
    dense.decimate(2500);
    EXPECT_EQ(dense.positions(), original.positions());
    EXPECT_EQ(dense.getNumDensificationPoints(), 1500u);
    expectConsistent(original, dense);

    StereoPointCloud main = original;
    // Below the 1000 main points the densification points all go first, then the main points are
    // thinned to exactly 800.
    main.decimate(800);
    EXPECT_EQ(main.getNumPoints(), 800u);
    EXPECT_EQ(main.getNumDensificationPoints(), 0u);
    EXPECT_TRUE(main.densificationParents().empty());
    expectConsistent(original, main);
    // Recomputing on a copy shows whether decimate already refreshed the spacing; a value left
    // from the 1000 points would differ.
    StereoPointCloud fresh = main;
    fresh.computeAverageSpacing();
    EXPECT_DOUBLE_EQ(main.getAverageSpacing(), fresh.getAverageSpacing());

    StereoPointCloud again = original;
    again.decimate(800);
    EXPECT_EQ(again.positions(), main.positions());
}

TEST(StereoPointCloudDecimation, WholeCloudModesKeepVisibilityConsistent)
{
    const StereoPointCloud original = makeCloud(1000, 3000);
    StereoPointCloud weighted = original;
    // The weighted mode is held to an upper bound only, not to an exact count as decimate is.
    weighted.decimateWeighted(1200);
    EXPECT_LE(weighted.getNumPoints() + weighted.getNumDensificationPoints(), 1200u);
    EXPECT_GT(weighted.getNumPoints(), 0u);
    expectConsistent(original, weighted);

    StereoPointCloud octree = original;
    octree.decimateByOctree(8);
    EXPECT_LT(octree.getNumPoints() + octree.getNumDensificationPoints(), 4000u);
    expectConsistent(original, octree);

    StereoPointCloud distance = original;
    // The points span about 2 per axis, so cells of 0.3 make roughly 7 * 7 * 7 = 343, well under
    // the limit of 1000.
    distance.decimateByDistance(0.3);
    EXPECT_LT(distance.getNumPoints() + distance.getNumDensificationPoints(), 1000u);
    expectConsistent(original, distance);

    StereoPointCloud a = original, b = original;
    // 100 and 128 must select the same points, as they do when the resolution is rounded up to a
    // power of two.
    a.decimateByOctree(100);
    b.decimateByOctree(128);
    EXPECT_EQ(a.positions(), b.positions());
    EXPECT_EQ(a.densificationPositions(), b.densificationPositions());
}

TEST(StereoPointCloudDecimation, OneCellKeepsTheMostConfidentPoint)
{
    StereoPointCloud cloud = makeCloud(200, 50);
    // Extent about 2: a distance of 3 leaves one cell; point 31 is seen by
    // all five cameras with the largest weights.
    cloud.decimateByDistance(3.0);
    ASSERT_EQ(cloud.getNumPoints() + cloud.getNumDensificationPoints(), 1u);
    ASSERT_EQ(cloud.getNumPoints(), 1u);
    // Points 31, 63, 95, 127, 159 and 191 share this full list, so the test checks its length and
    // not which of them was kept.
    EXPECT_EQ(cloud.visibility()[0].size(), 5u);
}

TEST(StereoPointCloudDecimation, NarrowColoursAreDroppedByWholeCloudModes)
{
    StereoPointCloud cloud = makeCloud(300, 300);
    cloud.colors().resize(3, 10);
    StereoPointCloud count = cloud;
    // 400 is above the 300 main points, so only densification points go, and their colours must
    // shrink with them.
    count.decimate(400);
    EXPECT_EQ(count.densificationColors().cols(), count.densificationPositions().cols());
    // With 10 main colours for 300 points no colour can be assigned per point, so both colour
    // arrays must end up empty.
    cloud.decimateWeighted(400);
    EXPECT_EQ(cloud.colors().cols(), 0);
    EXPECT_EQ(cloud.densificationColors().cols(), 0);
}
