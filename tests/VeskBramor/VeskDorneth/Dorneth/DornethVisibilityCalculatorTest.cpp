/*
 * Checks which cameras are picked as neighbours of a view, and in what order the points of a view
 * are collected, on scenes small enough to work out by hand. Most cases build projection matrices
 * and one list of seen points per camera in the same order, pass both to compute with the points,
 * and read the neighbours from the result object. No images are involved, so the lists alone
 * decide what a camera sees. The last case fills the result's fields itself and calls
 * collectViewPoints without compute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"

using VeskDorneth::DornethVisibilityCalculator;
using VeskDorneth::IndexList;
using VeskDorneth::ProjectionMatrices;
using VeskDorneth::ProjectionMatrix;

namespace {

// Builds K [R | -R centre] with the viewing direction as the camera's z axis, so the target
// projects to the principal point (320, 240). World z serves as up: for a view along +x, x becomes
// (0, -1, 0) and y becomes (0, 0, -1), so image y runs downwards. The direction must not be
// parallel to world z, where the cross product is zero and leaves no x axis.
ProjectionMatrix projectionLookingAt(const Eigen::Vector3d& centre, const Eigen::Vector3d& target)
{
    const Eigen::Vector3d z = (target - centre).normalized();
    const Eigen::Vector3d x = z.cross(Eigen::Vector3d(0, 0, 1)).normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    Eigen::Matrix3d K;
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    ProjectionMatrix P;
    P << R, -R * centre;
    return K * P;
}

// n cameras on a ring of radius 5 around a cylinder of points of radius 1;
// a camera sees the points that face it (within 70 degrees of its azimuth).
struct Ring {
    ProjectionMatrices ppms;
    Eigen::Matrix3Xd points;
    std::vector<IndexList> lists;

    explicit Ring(int n, int pointCount = 360)
    {
        points.resize(3, pointCount);
        for (int j = 0; j < pointCount; ++j) {
            const double a = 2 * M_PI * j / pointCount;
            points.col(j) << std::cos(a), std::sin(a), 0.3 * std::sin(7.0 * a);
        }
        lists.resize(n);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            ppms.push_back(projectionLookingAt(Eigen::Vector3d(5 * std::cos(a), 5 * std::sin(a), 0.5), Eigen::Vector3d::Zero()));
            for (int j = 0; j < pointCount; ++j) {
                const double b = 2 * M_PI * j / pointCount;
                // Wraps the difference into -pi to pi, so the seam at 360 degrees hides no points:
                // for the camera at 0 and the point at 350 degrees it gives -10, and the point is
                // listed.
                const double d = std::remainder(b - a, 2 * M_PI);
                if (std::abs(d) < 70.0 * M_PI / 180.0)
                    lists[i].push_back(static_cast<std::uint64_t>(j));
            }
        }
    }
};

bool contains(const IndexList& l, std::uint64_t v)
{
    return std::find(l.begin(), l.end(), v) != l.end();
}

} // namespace

TEST(DornethVisibilityCalculator, PicksTheAdjacentCamerasOfARing)
{
    const Ring ring(12);
    DornethVisibilityCalculator result;
    DornethVisibilityCalculator::compute(result, ring.ppms, ring.points, ring.lists, 2);
    ASSERT_EQ(result.neighbors.size(), 12u);
    for (std::uint64_t c = 0; c < 12; ++c) {
        const IndexList& n = result.getNeighborCameras(c);
        ASSERT_EQ(n.size(), 2u) << c;
        EXPECT_TRUE(contains(n, (c + 1) % 12)) << c;
        // Adding 11 instead of subtracting 1 keeps the unsigned index from wrapping below zero:
        // camera 0 gets camera 11.
        EXPECT_TRUE(contains(n, (c + 11) % 12)) << c;
    }
    EXPECT_THROW(result.getNeighborCameras(12), std::out_of_range);
    // Every point is seen by the cameras within 70 degrees: 4 of them
    // (30-degree spacing), or 5 exactly at a camera's azimuth.
    for (int j = 0; j < ring.points.cols(); ++j) {
        int seen = 0;
        for (const IndexList& l : ring.lists)
            seen += contains(l, static_cast<std::uint64_t>(j)) ? 1 : 0;
        EXPECT_EQ(result.cameraCounts[j], seen);
    }
}

TEST(DornethVisibilityCalculator, RefusesPairsWithoutBaselineAndCamerasWithoutPoints)
{
    Ring ring(6);
    // Camera 6 sits 1 mm from camera 0 and sees the same points: the rays
    // meet at far less than one degree, so neither picks the other.
    ring.ppms.push_back(projectionLookingAt(Eigen::Vector3d(5.0, 0.001, 0.5), Eigen::Vector3d::Zero()));
    ring.lists.push_back(ring.lists[0]);
    // Camera 7 sees nothing.
    ring.ppms.push_back(ring.ppms[3]);
    ring.lists.emplace_back();
    DornethVisibilityCalculator result;
    // Ten neighbours are asked for and only eight cameras exist, so a camera missing from a list
    // was refused and not crowded out by better ones.
    DornethVisibilityCalculator::compute(result, ring.ppms, ring.points, ring.lists, 10);
    EXPECT_FALSE(contains(result.neighbors[0], 6));
    EXPECT_FALSE(contains(result.neighbors[6], 0));
    EXPECT_TRUE(result.neighbors[7].empty());
    for (const IndexList& n : result.neighbors)
        EXPECT_FALSE(contains(n, 7));

    DornethVisibilityCalculator none;
    DornethVisibilityCalculator::compute(none, ring.ppms, ring.points, ring.lists, 0);
    for (const IndexList& n : none.neighbors)
        EXPECT_TRUE(n.empty());

    DornethVisibilityCalculator bad;
    // Leaves eight matrices but seven lists; unequal counts must throw.
    ring.lists.pop_back();
    EXPECT_ANY_THROW(DornethVisibilityCalculator::compute(bad, ring.ppms, ring.points, ring.lists, 2));
}

TEST(DornethVisibilityCalculator, PrefersTheCameraBesideTheViewToOneSharingMorePointsFromFarRound)
{
    // Camera 1 is 20 degrees round the object from camera 0 and shares 40 of
    // its points; camera 2, 100 degrees round, shares all 300 (as a textured
    // ground is seen from every side).
    ProjectionMatrices ppms;
    for (double degrees : {0.0, 20.0, 100.0}) {
        const double a = degrees * M_PI / 180.0;
        ppms.push_back(projectionLookingAt(Eigen::Vector3d(5 * std::cos(a), 5 * std::sin(a), 2.0), Eigen::Vector3d::Zero()));
    }
    Eigen::Matrix3Xd points(3, 300);
    // j / 20 is an integer division, so the points form a flat grid of 20 columns and 15 rows, x
    // from -1.0 to 0.9 and y from -0.75 to 0.65. The first 40 are the two rows of lowest y.
    for (int j = 0; j < 300; ++j)
        points.col(j) << 0.1 * (j % 20) - 1.0, 0.1 * (j / 20) - 0.75, 0.0;
    std::vector<IndexList> lists(3);
    for (std::uint64_t j = 0; j < 300; ++j) {
        lists[0].push_back(j);
        lists[2].push_back(j);
        if (j < 40)
            lists[1].push_back(j);
    }
    DornethVisibilityCalculator result;
    DornethVisibilityCalculator::compute(result, ppms, points, lists, 1);
    EXPECT_EQ(result.getNeighborCameras(0), (IndexList{1}));
    EXPECT_EQ(result.getNeighborCameras(1), (IndexList{0}));
}

TEST(DornethVisibilityCalculator, ViewPointsAreUniqueAndMostSeenFirst)
{
    DornethVisibilityCalculator r;
    r.pointVisibilities = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}};
    r.cameraCounts = {1, 2, 3, 2, 1};
    const IndexList own = r.collectViewPoints(0, {});
    EXPECT_EQ(own, (IndexList{2, 1, 0}));
    // Point 3 comes from both neighbours but appears once. The points have counts 3, 2, 2, 1, 1,
    // and equal counts come in increasing index although the neighbours are passed as 2, 1.
    const IndexList all = r.collectViewPoints(0, {2, 1});
    EXPECT_EQ(all, (IndexList{2, 1, 3, 0, 4}));
}
