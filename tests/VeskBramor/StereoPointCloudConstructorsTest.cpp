// Dense clouds built from imported points, sampled visibility and given
// visibility.
#include "CloudTestSupport.h"

#include "support/LogCapture.h"

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;
using Rgb = Eigen::Matrix<std::uint8_t, 3, 1>;

TEST(StereoPointCloudConstructors, ImportedPointsWithinAndAboveTheBudget)
{
    VeskTest::LogCapture log;
    const Eigen::MatrixXd points = spherePoints(3000);
    StereoPointCloud::ByteMatrix colors = StereoPointCloud::ByteMatrix::Constant(3, 100, 7);
    Eigen::MatrixXf normals = Eigen::MatrixXf::Constant(3, 3500, 0.5f);

    const StereoPointCloud within(points, colors, normals, 3000, {});
    EXPECT_EQ(within.getNumPoints(), 3000u);
    EXPECT_EQ(within.getNumDensificationPoints(), 0u);
    EXPECT_EQ(Rgb(within.colors().col(99)), Rgb(7, 7, 7));
    EXPECT_EQ(Rgb(within.colors().col(100)), Rgb(255, 255, 255));
    EXPECT_EQ(within.normals().cols(), 3000); // surplus normals dropped
    EXPECT_EQ(within.visibility().size(), 3000u);
    EXPECT_GT(const_cast<StereoPointCloud&>(within).getAverageSpacing(), 0.0);

    normals.conservativeResize(3, 10);
    const StereoPointCloud above(points, colors, normals, 1000, {});
    EXPECT_EQ(above.getNumPoints(), 1000u);
    EXPECT_EQ(above.getNumDensificationPoints(), 2000u);
    EXPECT_EQ(above.densificationParents().size(), 2000u);
    // Every source point is either a main or a densification point; the
    // densification colours follow their source columns.
    const StereoPointCloud::Matrix3Xd all = above.getAllPositions();
    EXPECT_NEAR(all.colwise().squaredNorm().sum(), 3000.0, 1e-9);
    for (Eigen::Index i = 0; i < 1000; ++i) {
        const Eigen::Vector3f n = above.normals().col(i);
        EXPECT_TRUE(n == Eigen::Vector3f(1, 0, 0) || n == Eigen::Vector3f::Constant(0.5f));
    }
    EXPECT_TRUE(log.contains("Reindexing completed."));
}

TEST(StereoPointCloudConstructors, SampledVisibilityGivesEveryPointANearbySamplesList)
{
    const Eigen::MatrixXd points = spherePoints(4000);
    StereoPointCloud::CameraList cameras;
    for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(4, 0, 0)})
        cameras.push_back(lookAt(eye, Eigen::Vector3d::Zero(), 300));
    const StereoPointCloud cloud(points, cameras, nullptr, false, true, 500);
    ASSERT_EQ(cloud.getNumPoints(), 4000u);
    ASSERT_EQ(cloud.visibility().size(), 4000u);
    EXPECT_TRUE(cloud.hasVisibility());
    int seenFront = 0, front = 0;
    for (Eigen::Index i = 0; i < 4000; ++i) {
        for (const Entry& e : cloud.visibility()[static_cast<std::size_t>(i)])
            EXPECT_LT(e.camera, 2);
        if (points(2, i) > 0.5) {
            ++front;
            for (const Entry& e : cloud.visibility()[static_cast<std::size_t>(i)])
                seenFront += e.camera == 0;
        }
    }
    EXPECT_EQ(seenFront, front);
    EXPECT_EQ(cloud.colors(), StereoPointCloud::Matrix3Xb::Zero(3, 4000)); // no colours asked
    // Normals were estimated (unit length), not left at 1/3.
    for (Eigen::Index i = 0; i < 4000; ++i)
        EXPECT_NEAR(cloud.normals().col(i).norm(), 1.0f, 1e-4f);
}

TEST(StereoPointCloudConstructors, GivenVisibilitySplitsAndFiltersEntries)
{
    VeskTest::LogCapture log;
    const Eigen::MatrixXd points = spherePoints(6);
    const StereoPointCloud::CameraList cameras = {lookAt({0, 0, 4}, {0, 0, 0})};
    std::vector<StereoPointCloud::VisibilityList> lists = {{Entry{0, 200}}, {}, {Entry{3, 255}}, {Entry{0, 9}, Entry{1, 9}},
                                                           {}, {Entry{0, 1}}};
    StereoPointCloud::ByteMatrix fitting = StereoPointCloud::ByteMatrix::Constant(3, 4, 40);
    Eigen::MatrixXf normals = Eigen::MatrixXf::Constant(3, 4, 0.25f);
    const StereoPointCloud cloud(points, lists, cameras, nullptr, fitting, normals);
    ASSERT_EQ(cloud.getNumPoints(), 4u);
    ASSERT_EQ(cloud.getNumDensificationPoints(), 2u);
    EXPECT_TRUE(cloud.visibility()[1].empty()); // only an entry beyond the cameras
    ASSERT_EQ(cloud.visibility()[2].size(), 1u);
    EXPECT_EQ(cloud.colors(), StereoPointCloud::Matrix3Xb::Constant(3, 4, 40));
    EXPECT_EQ(cloud.normals()(0, 3), 0.25f);
    EXPECT_EQ(cloud.densificationColors().cols(), 2);
    EXPECT_EQ(cloud.densificationParents().size(), 2u);

    // Colours with one column too many are not copied but computed: the
    // camera has no photograph, so no sample is valid and they stay black.
    StereoPointCloud::ByteMatrix wide = StereoPointCloud::ByteMatrix::Constant(3, 5, 40);
    const StereoPointCloud other(points, lists, cameras, nullptr, wide, normals);
    EXPECT_EQ(other.colors(), StereoPointCloud::Matrix3Xb::Zero(3, 4));
    EXPECT_TRUE(log.contains("keep their colour"));
}
