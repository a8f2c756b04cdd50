#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceBoxFit.h"

namespace {

// A grid of points filling [0, 4] x [0, 1] x [0, 2].
void fillGrid(DozuViD::PointCloud& cloud)
{
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 10; ++j)
            for (int k = 0; k <= 20; ++k) {
                auto* p = new DozuViD::Point;
                p->setPosition(0.1 * i, 0.1 * j, 0.1 * k);
                cloud.addPoint(p);
            }
}

// The world-axis extent of the box: the largest |offset| of its corners.
Eigen::Vector3d worldHalfExtent(const WorkspaceBox& box)
{
    return (box.orientation.toRotationMatrix().cwiseAbs() * box.halfExtents).eval();
}

TEST(WorkspaceBoxFit, AQuarterTurnedFrameGivesTheSameWorldBoxAndLeavesTheCloudsOwnBox)
{
    DozuViD::PointCloud cloud;
    fillGrid(cloud);
    WorkspaceBox straight, turned;
    ASSERT_TRUE(WorkspaceBoxFit::fitToCloud(cloud, Eigen::Quaterniond::Identity(), straight));
    const Eigen::Vector3d ownMin = cloud.getBoundingBox().min.topRows<3>().col(0);
    const Eigen::Vector3d ownMax = cloud.getBoundingBox().max.topRows<3>().col(0);
    // The frame of a Z-up document: a quarter turn about x.
    const Eigen::Quaterniond frame(Eigen::AngleAxisd(-M_PI / 2, Eigen::Vector3d::UnitX()));
    ASSERT_TRUE(WorkspaceBoxFit::fitToCloud(cloud, frame, turned));

    // The straight box holds the grid around its centre.
    EXPECT_NEAR(straight.centre.x(), 2.0, 0.05);
    EXPECT_NEAR(straight.centre.y(), 0.5, 0.05);
    EXPECT_NEAR(straight.centre.z(), 1.0, 0.05);
    EXPECT_GT(straight.halfExtents.x(), 1.5);
    // A quarter turn only swaps the box's axes: the same box in the world.
    const Eigen::Vector3d a = worldHalfExtent(straight), b = worldHalfExtent(turned);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(turned.centre(k), straight.centre(k), 1e-6) << k;
        EXPECT_NEAR(b(k), a(k), 1e-6) << k;
    }
    // The cloud's own box stays in its coordinates (the mesher crops to it).
    EXPECT_TRUE(cloud.getBoundingBox().min.topRows<3>().col(0).isApprox(ownMin, 1e-9));
    EXPECT_TRUE(cloud.getBoundingBox().max.topRows<3>().col(0).isApprox(ownMax, 1e-9));
}

TEST(WorkspaceBoxFit, ACloudWithoutPointsLeavesTheBoxAsItWas)
{
    DozuViD::PointCloud cloud;
    WorkspaceBox box;
    box.centre = Eigen::Vector3d(1, 2, 3);
    EXPECT_FALSE(WorkspaceBoxFit::fitToCloud(cloud, Eigen::Quaterniond::Identity(), box));
    EXPECT_EQ(box.centre, Eigen::Vector3d(1, 2, 3));
}

} // namespace
