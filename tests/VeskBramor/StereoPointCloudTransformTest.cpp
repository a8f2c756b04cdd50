// Transforms move points and normals; the shared cameras never move with a
// cloud.
#include "CloudTestSupport.h"

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Eigen's comma initializer fills row by row, so the columns, one per point, are (1, 0, 0), (0, 1,
// 0) and (1, 1, 1). The single densification point (0, 1, 0) coincides with its parent, point 1.
StereoPointCloud unitCloud()
{
    StereoPointCloud cloud;
    cloud.positions().resize(3, 3);
    cloud.positions() << 1, 0, 1, 0, 1, 1, 0, 0, 1;
    cloud.normals().resize(3, 3);
    cloud.normals() << 1, 0, 0, 0, 1, 0, 0, 0, 1;
    cloud.colors() = StereoPointCloud::Matrix3Xb::Zero(3, 3);
    cloud.visibility().resize(3);
    cloud.densificationPositions().resize(3, 1);
    cloud.densificationPositions() = (Eigen::Matrix3Xd(3, cloud.densificationPositions().cols()) << 0, 1, 0).finished();
    cloud.densificationParents() = {1};
    auto camera = lookAt({0, 0, 5}, {0, 0, 0});
    auto other = lookAt({5, 0, 0}, {0, 0, 0});
    camera->addNeighbor(other.get());
    cloud.cameras() = {camera};
    return cloud;
}

} // namespace

TEST(StereoPointCloudTransform, RotateScaleTranslate)
{
    StereoPointCloud cloud = unitCloud();
    // Held by value, so the later exact comparison is with the matrix from before the rotation.
    const Eigen::MatrixXd P = cloud.cameras()[0]->getProjectionMatrix();
    cloud.rotate(0, 0, 1, M_PI / 2);
    EXPECT_TRUE(cloud.positions().col(0).isApprox(Eigen::Vector3d(0, 1, 0), 1e-12));
    EXPECT_TRUE(cloud.densificationPositions().col(0).isApprox(Eigen::Vector3d(-1, 0, 0), 1e-12));
    EXPECT_TRUE(cloud.normals().col(0).isApprox(Eigen::Vector3f(0, 1, 0), 1e-6f));
    EXPECT_EQ(cloud.cameras()[0]->getProjectionMatrix(), P); // no visibility, camera with a neighbour: still not moved

    StereoPointCloud rotated = unitCloud();
    // Point 2 lies on the centre (1, 1, 1), so it has to stay there whatever the angle.
    rotated.rotateAroundPoint(1, 1, 1, 0, 1, 0, 0.7);
    EXPECT_TRUE(rotated.positions().col(2).isApprox(Eigen::Vector3d(1, 1, 1), 1e-12));

    StereoPointCloud axis2 = unitCloud();
    // The zz entry of the rotation is cos + z² (1 - cos), here 0 + 4 · 1 = 4; a unit axis would
    // give 1.
    axis2.rotate(0, 0, 2, M_PI / 2); // not normalised: R (0, 0, 1) = (0, 0, 4)
    EXPECT_NEAR(axis2.positions()(2, 2), 4.0, 1e-12);

    StereoPointCloud scaled = unitCloud();
    scaled.averageSpacingCache() = 0.5;
    scaled.scale(1, 2, 3);
    EXPECT_EQ(scaled.positions().col(2), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(scaled.normals(), unitCloud().normals());
    // The cached 0.5 is doubled. The factor 2 is both the mean and the median of 1, 2 and 3, so
    // this check does not tell them apart.
    EXPECT_DOUBLE_EQ(scaled.getAverageSpacing(), 1.0);

    StereoPointCloud moved = unitCloud();
    moved.translate(1, 2, 3);
    EXPECT_EQ(moved.densificationPositions().col(0), Eigen::Vector3d(1, 3, 3));
}

TEST(StereoPointCloudTransform, GeneralTransformAndItsInverse)
{
    StereoPointCloud cloud = unitCloud();
    cloud.averageSpacingCache() = 0.25;
    Eigen::Matrix4d T = Eigen::Vector4d(2, 2, 2, 1).asDiagonal();
    cloud.transform(T);
    EXPECT_EQ(cloud.positions().col(2), Eigen::Vector3d(2, 2, 2));
    // Normals go through the inverse transpose and are not renormalised: scaling by 2 turns (0, 1,
    // 0) into (0, 0.5, 0).
    EXPECT_TRUE(cloud.normals().col(1).isApprox(Eigen::Vector3f(0, 0.5f, 0)));
    // Unlike scale(), transform() leaves the cached spacing as it was.
    EXPECT_EQ(cloud.getAverageSpacing(), 0.25);

    StereoPointCloud shifted = unitCloud();
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    shift.block<3, 1>(0, 3) << 4, 5, 6;
    shifted.transform(shift);
    EXPECT_EQ(shifted.normals(), unitCloud().normals());

    // A rigid motion and its inverse restore every point to 1e-12.
    StereoPointCloud round = unitCloud();
    round.positions() = spherePoints(100, 3.0);
    round.normals() = round.positions().cast<float>();
    const StereoPointCloud::Matrix3Xd before = round.positions();
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // The factor 1.5 means the inverse must undo a uniform scale as well as the rotation and the
    // shift.
    M.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix() * 1.5;
    M.block<3, 1>(0, 3) << 10, -4, 2;
    round.transform(M);
    round.transform(M.inverse());
    EXPECT_LT((round.positions() - before).cwiseAbs().maxCoeff(), 1e-12);
}
