#include "VeskBramor/ShapeFromSilhouette.h"

#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "support/LogCapture.h"

namespace {

using VeskBramor::ShapeFromSilhouette;

// Cameras on a ring around the origin whose masks keep a disc of `radius`
// pixels around the image centre (every pixel when the radius covers the
// image); one camera has no mask.
ShapeFromSilhouette::CameraList maskedRing(int n, double radius)
{
    ShapeFromSilhouette::CameraList cameras;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        auto c = CloudTest::lookAt(Eigen::Vector3d(3 * std::cos(a), 3 * std::sin(a), 0.5), Eigen::Vector3d::Zero(), 300,
                                   160, 120);
        c->setName("ring " + std::to_string(i));
        VeskCore::BitArray2d mask(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                mask(x, y) = std::hypot(x - 80.0, y - 60.0) <= radius;
        c->setMask(mask);
        c->setUndistortedMask(mask);
        cameras.push_back(c);
    }
    cameras.push_back(CloudTest::lookAt(Eigen::Vector3d(0, 0, 3), Eigen::Vector3d::Zero(), 300, 160, 120));
    return cameras;
}

VeskCore::AABB unitBox()
{
    VeskCore::AABB box;
    box.setCorners(Eigen::Vector3d::Constant(-1), Eigen::Vector3d::Constant(1));
    return box;
}

TEST(ShapeFromSilhouette, CarvesTheDiscsIntersectionAndKeepsItsShell)
{
    // A disc of 30 pixels at 3 m with f 300 is a cylinder of radius ~0.3.
    ShapeFromSilhouette hull(maskedRing(8, 30.0), unitBox(), nullptr);
    EXPECT_EQ(hull.getCameras().size(), 8u); // the camera without a mask is gone
    ASSERT_TRUE(hull.compute(40, 0.0, false, true));
    const int solid = hull.getVoxelCount();
    const Eigen::MatrixXd points = hull.getPoints();
    ASSERT_EQ(points.cols(), solid);
    EXPECT_LT(points.row(0).cwiseAbs().maxCoeff(), 0.4);
    EXPECT_LT(points.row(1).cwiseAbs().maxCoeff(), 0.4);
    EXPECT_NEAR(hull.getVolume(), 4.0 / 3.0 * M_PI * 0.3 * 0.3 * 0.3, 0.1); // about a ball's
    ASSERT_TRUE(hull.compute(40, 0.0, true, true));
    EXPECT_LT(hull.getVoxelCount(), solid / 2);
}

TEST(ShapeFromSilhouette, PartialViewsAreDroppedOnlyWhenAsked)
{
    VeskTest::LogCapture log;
    ShapeFromSilhouette keep(maskedRing(3, 1000.0), unitBox(), nullptr);
    EXPECT_TRUE(keep.compute(16, 0.5, false, false));
    EXPECT_EQ(keep.getCameras().size(), 3u);
    EXPECT_EQ(log.text().find("partial view"), std::string::npos);

    ShapeFromSilhouette drop(maskedRing(3, 1000.0), unitBox(), nullptr);
    EXPECT_FALSE(drop.compute(16, 0.5, false, true));
    EXPECT_TRUE(drop.getCameras().empty());
    EXPECT_EQ(drop.getPoints().cols(), 0);
    EXPECT_NE(log.text().find("Camera ring 0 is a partial view and will be discarded from shape from silhouette "
                              "computation "),
              std::string::npos);
}

} // namespace
