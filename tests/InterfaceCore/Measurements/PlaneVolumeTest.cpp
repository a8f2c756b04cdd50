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

// The preview's outline: the hull of the points strictly above the plane
// (an inner point and one on the plane left out), each over its foot on
// the plane, in the frame of the points' mean and largest distance.
TEST(PlaneVolumeTest, OutlineIsTheHullOfThePointsAboveOverItsFootprint)
{
    Eigen::MatrixXd points(3, 6);
    points << 0, 4, 0, 1, 9, 2,  //
        0, 0, 4, 1, 9, 2,        //
        2, 3, 1.5, 5, -1, 1;     // (2, 2, 1) lies on z = 1
    const Eigen::Vector4d plane(0, 0, 1, -1);
    const PlaneVolume::Outline outline = PlaneVolume::outline(points, plane);
    const Eigen::Vector3d centre = points.rowwise().mean();
    EXPECT_TRUE(outline.centre.isApprox(centre, 1e-12));
    EXPECT_NEAR(outline.scale, (points.colwise() - centre).cwiseAbs().maxCoeff(), 1e-12);
    ASSERT_EQ(outline.top.size(), 3u);
    ASSERT_EQ(outline.base.size(), 3u);
    std::vector<Eigen::Vector3d> corners;
    for (std::size_t i = 0; i < 3; ++i) {
        const Eigen::Vector3d top = outline.centre + outline.scale * outline.top[i];
        const Eigen::Vector3d base = outline.centre + outline.scale * outline.base[i];
        EXPECT_NEAR(base.z(), 1.0, 1e-12);
        EXPECT_LT((base.head<2>() - top.head<2>()).norm(), 1e-12) << "the foot lies under its corner";
        corners.push_back(top);
    }
    for (Eigen::Index c : {0, 1, 2})
        EXPECT_TRUE(std::any_of(corners.begin(), corners.end(),
                                [&](const Eigen::Vector3d& p) { return (p - points.col(c)).norm() < 1e-12; }))
            << "corner " << c;

    // Two points above: no outline; no points: no frame either.
    EXPECT_TRUE(PlaneVolume::outline(points, Eigen::Vector4d(0, 0, 1, -2.5)).top.empty());
    EXPECT_TRUE(PlaneVolume::outline(Eigen::MatrixXd(3, 0), plane).top.empty());
}
