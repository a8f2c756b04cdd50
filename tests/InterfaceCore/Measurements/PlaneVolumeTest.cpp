#include "InterfaceCore/Measurements/PlaneVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Points spread at random over the surface of the 2 x 3 x 4 box, about
// 250 per unit of area (a regular grid would put many of them on common
// spheres, which the tetrahedralization handles poorly).
Eigen::MatrixXd planeVolumeBoxPoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const Eigen::Vector3d size(2, 3, 4);
    std::vector<Eigen::Vector3d> points;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const int count = static_cast<int>(250 * size(u) * size(v));
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < count; ++k) {
                Eigen::Vector3d p;
                p(axis) = side * size(axis);
                p(u) = unit(random) * size(u);
                p(v) = unit(random) * size(v);
                points.push_back(p);
            }
    }
    Eigen::MatrixXd matrix(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        matrix.col(static_cast<Eigen::Index>(i)) = points[i];
    return matrix;
}

PlaneVolume::Input planeVolumeInput(double height, bool flipped)
{
    PlaneVolume::Input input;
    input.points = planeVolumeBoxPoints();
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
    for (const Eigen::MatrixXd& points : {planeVolumeBoxPoints(), Eigen::MatrixXd(3, 0)}) {
        PlaneVolume::Input input = planeVolumeInput(5, false);
        input.points = points;
        const PlaneVolume::Result result = PlaneVolume::compute(input);
        EXPECT_EQ(result.volume, -1);
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.triangles.empty());
        EXPECT_TRUE(result.vertexMap.empty());
    }
}
