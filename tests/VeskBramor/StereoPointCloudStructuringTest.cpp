// Densification on the reconstructed surface and structuring around seen
// seeds; the cameras moved into the working frame end where they started.
#include "CloudTestSupport.h"

#include "VeskBramor/SurfaceDensification.h"

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Each camera stands 8 from the centre (1, 2, 3) on one axis and looks at it, outside the sphere
// of radius 2 used below. The order matters to the tests, since visibility entries are indices
// into this list.
StereoPointCloud::CameraList sixCameras()
{
    StereoPointCloud::CameraList cameras;
    for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(0, 0, -4), Eigen::Vector3d(4, 0, 0),
                                       Eigen::Vector3d(-4, 0, 0), Eigen::Vector3d(0, 4, 0), Eigen::Vector3d(0, -4, 0)})
        cameras.push_back(lookAt(2.0 * eye + Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(1, 2, 3), 300));
    return cameras;
}

// Copies the matrices by value, because the cameras are shared pointers into the same objects and
// a later move would change both sides of the comparison.
std::vector<Eigen::MatrixXd> poses(const StereoPointCloud::CameraList& cameras)
{
    std::vector<Eigen::MatrixXd> out;
    for (const auto& c : cameras)
        out.push_back(c->getProjectionMatrix());
    return out;
}

void expectSamePoses(const std::vector<Eigen::MatrixXd>& a, const std::vector<Eigen::MatrixXd>& b)
{
    ASSERT_EQ(a.size(), b.size());
    // The tolerance is relative to the largest entry of each matrix, since moving a camera to the
    // working frame and back leaves rounding errors that grow with the entries.
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_LT((a[k] - b[k]).cwiseAbs().maxCoeff(), 1e-9 * a[k].cwiseAbs().maxCoeff());
}

} // namespace

TEST(StereoPointCloudStructuring, DensifyAddsPointsOnTheSurface)
{
    StereoPointCloud cloud;
    cloud.positions() = (spherePoints(3000) * 2.0).colwise() + Eigen::Vector3d(1, 2, 3);
    cloud.cameras() = sixCameras();
    // densify works from points with visibility, so this has to run first.
    cloud.computeVisibility(false);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Zero(3, 3000);
    cloud.normals() = StereoPointCloud::Matrix3Xf::Zero(3, 3000);
    ASSERT_TRUE(cloud.hasVisibility());
    // The argument is the wanted total and not the number to add. The cloud already has 3000
    // points, so nothing can be added and the call returns false.
    EXPECT_FALSE(cloud.densify(3000, false));

    const StereoPointCloud::Matrix3Xd main = cloud.positions();
    const auto before = poses(cloud.cameras());
    ASSERT_TRUE(cloud.densify(5000, false));
    EXPECT_EQ(cloud.positions().cols(), 3000);
    EXPECT_LT((cloud.positions() - main).cwiseAbs().maxCoeff(), 1e-9);
    const Eigen::Index added = cloud.densificationPositions().cols();
    EXPECT_GT(added, 0);
    // A total of 5000 with 3000 main points leaves room for at most 2000 new ones.
    EXPECT_LE(added, 2000);
    // New points lie near the sphere of radius 2 about (1, 2, 3).
    for (Eigen::Index j = 0; j < added; ++j)
        EXPECT_NEAR((cloud.densificationPositions().col(j) - Eigen::Vector3d(1, 2, 3)).norm(), 2.0, 0.1);
    EXPECT_EQ(cloud.densificationParents().size(), static_cast<std::size_t>(added));
    EXPECT_EQ(cloud.densificationColors().cols(), added);
    expectSamePoses(before, poses(cloud.cameras()));

    StereoPointCloud bare;
    bare.positions() = spherePoints(100);
    // The lists exist but are all empty and there are no cameras, so there is no surface to
    // densify.
    bare.visibility().resize(100);
    EXPECT_FALSE(bare.densify(1000, false));
}

TEST(StereoPointCloudStructuring, MakeStructuredAroundSeenSeeds)
{
    StereoPointCloud cloud;
    cloud.positions() = (spherePoints(8000) * 2.0).colwise() + Eigen::Vector3d(1, 2, 3);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Constant(3, 8000, 66);
    cloud.normals() = StereoPointCloud::Matrix3Xf::Zero(3, 8000);
    cloud.visibility().resize(8000);
    // Only the cameras on one side: the far side stays unseen.
    StereoPointCloud::CameraList cameras = sixCameras();
    cameras.resize(1);
    const auto before = poses(cameras);

    // Without cameras the call must fail before it changes anything: positions stay exactly equal
    // and no camera list is stored.
    StereoPointCloud empty = cloud;
    EXPECT_FALSE(empty.makeStructured({}, false, false, 500, false));
    EXPECT_EQ(empty.positions(), cloud.positions());
    EXPECT_TRUE(empty.cameras().empty());

    ASSERT_TRUE(cloud.makeStructured(cameras, false, false, 500, false));
    expectSamePoses(before, poses(cameras));
    const Eigen::Index n = cloud.positions().cols(), m = cloud.densificationPositions().cols();
    // Points are only divided between the two sets, none is lost. From distance 8 a camera can see
    // at most (1 - 2 / 8) / 2 = 37.5 % of a sphere of radius 2, about 3000 points, so both sets
    // are large.
    EXPECT_EQ(n + m, 8000);
    EXPECT_GT(n, 1000);
    EXPECT_GT(m, 1000);
    for (const auto& list : cloud.visibility()) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].camera, 0);
    }
    // Positions are back in the cloud's own frame; colours were kept.
    EXPECT_NEAR((cloud.getAllPositions().colwise() - Eigen::Vector3d(1, 2, 3)).colwise().norm().maxCoeff(), 2.0, 1e-6);
    // All colours are equal, so the check holds although the split changes the order of the
    // points.
    EXPECT_EQ(cloud.getAllColors(), StereoPointCloud::Matrix3Xb::Constant(3, 8000, 66));
    for (std::int32_t p : cloud.densificationParents())
        EXPECT_LT(p, n);
}

TEST(StereoPointCloudStructuring, BubbleViewGivesTheFirstAcceptingCamera)
{
    StereoPointCloud cloud;
    cloud.positions() = (spherePoints(2000) * 2.0).colwise() + Eigen::Vector3d(1, 2, 3);
    cloud.visibility().resize(2000);
    StereoPointCloud::CameraList cameras = sixCameras();
    ASSERT_TRUE(cloud.makeStructured(cameras, false, false, 100, true));
    for (Eigen::Index i = 0; i < cloud.positions().cols(); ++i) {
        const auto& list = cloud.visibility()[static_cast<std::size_t>(i)];
        ASSERT_EQ(list.size(), 1u);
        // No earlier camera accepts the point.
        for (std::uint16_t c = 0; c < list[0].camera; ++c) {
            Eigen::Vector2d uv;
            EXPECT_FALSE(cameras[c]->projectPoint(Eigen::Vector3d(cloud.positions().col(i)), uv, true));
        }
    }
}
