#include "InterfaceCore/Measurements/PlaneVolume.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "InterfaceCore/Measurements/MeasurementFixtures.h"

namespace {

PlaneVolume::Input planeVolumeInput(double height, bool flipped)
{
    PlaneVolume::Input input;
    input.points = MeasurementFixtures::boxSurfacePoints();
    const double s = flipped ? -1 : 1;
    input.normal = Eigen::Vector3d(0, 0, s);
    input.plane = Eigen::Vector4d(0, 0, s, -s * height);
    input.origin = Eigen::Vector3d(1, 1.5, height);
    input.uAxis = Eigen::Vector3d(1, 0, 0);
    input.vAxis = Eigen::Vector3d(0, s, 0);
    // The dialog's plane side: the largest side of the bounding box.
    input.width = 4;
    input.height = 4;
    return input;
}

} // namespace

TEST(PlaneVolumeTest, BoxAgainstAPlaneGivesThePartOnTheNormalsSide)
{
    struct Case {
        double height;
        bool flipped;
        double expected;
    };
    for (const Case& c : {Case{1, false, 18.0}, Case{1, true, 6.0}, Case{0, false, 24.0}, Case{2, true, 12.0}}) {
        SCOPED_TRACE(testing::Message() << "z = " << c.height << (c.flipped ? " flipped" : ""));
        const PlaneVolume::Result result = PlaneVolume::compute(planeVolumeInput(c.height, c.flipped));
        ASSERT_TRUE(result.succeeded()) << result.message;
        EXPECT_NEAR(result.volume, c.expected, 0.02 * c.expected);
        EXPECT_FALSE(result.triangles.empty());
        EXPECT_EQ(result.triangles.size() % 3, 0u);
        // The plane's points are marked among the good points.
        EXPECT_NE(std::count(result.vertexMap.begin(), result.vertexMap.end(), PlaneVolume::kPlanePoint), 0);
    }
}

TEST(PlaneVolumeTest, NothingAboveThePlaneFailsWithoutASurface)
{
    for (const Eigen::MatrixXd& points : {MeasurementFixtures::boxSurfacePoints(), Eigen::MatrixXd(3, 0)}) {
        PlaneVolume::Input input = planeVolumeInput(5, false);
        input.points = points;
        const PlaneVolume::Result result = PlaneVolume::compute(input);
        EXPECT_EQ(result.volume, -1);
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.triangles.empty());
        EXPECT_TRUE(result.vertexMap.empty());
    }
}
