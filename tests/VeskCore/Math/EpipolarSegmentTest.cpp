#include <cmath>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/EpipolarSegment.h"

using VeskCore::EpipolarSegment;

namespace {

Eigen::MatrixXd cameraK(const Eigen::Matrix3d& K, const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    Eigen::MatrixXd Rt(3, 4);
    Rt << R, t;
    return K * Rt;
}

Eigen::Matrix3d K1000()
{
    Eigen::Matrix3d K;
    K << 1000, 0, 500, 0, 1000, 500, 0, 0, 1;
    return K;
}

// Second camera one unit behind the first on the optical axis.
EpipolarSegment behind(const Eigen::Matrix3d& K)
{
    return EpipolarSegment(cameraK(K, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                           cameraK(K, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 1)));
}

} // namespace

TEST(EpipolarSegment, WholeLineWithoutRectangle)
{
    EpipolarSegment seg = behind(K1000());
    EXPECT_LT((seg.getEpipole() - Eigen::Vector3d(500, 500, 1)).norm(), 1e-12);
    ASSERT_TRUE(seg.compute(1000, 500));
    EXPECT_LT((seg.getStart() - Eigen::Vector3d(500, 500, 1)).norm(), 1e-12);
    EXPECT_LT((seg.getDirection() - Eigen::Vector3d(-1, 0, 0)).norm(), 1e-12);
    EXPECT_EQ(seg.getStartExtent(), 0.0);
    EXPECT_NEAR(seg.getEndExtent(), 1.0, 1e-12);
}

TEST(EpipolarSegment, ClippedLineAndRayParameters)
{
    EpipolarSegment seg = behind(K1000());
    seg.setImageSize(800, 1000, 0);
    ASSERT_TRUE(seg.compute(1000, 500));
    EXPECT_LT((seg.getStart() - Eigen::Vector3d(800, 500, 1)).norm(), 1e-9);
    EXPECT_LT((seg.getEnd() - Eigen::Vector3d(-1, 0, 0)).norm(), 1e-12);
    EXPECT_NEAR(seg.getMinParameter(), 0.0, 1e-12);
    EXPECT_NEAR(seg.getMaxParameter(), 800.0, 1e-9);
    EXPECT_NEAR(seg.getLineMap().map(0.0), 300.0, 1e-9);
    EXPECT_NEAR(seg.getLineMap().map(1.0), 50.0, 1e-9);
    EXPECT_NEAR(seg.getLineMap().map(0.5), 400.0 / 3.0, 1e-9);
    EXPECT_NEAR(seg.getRayStart(), 1.5, 1e-9);
    EXPECT_NEAR(seg.getRayEnd(), -0.5, 1e-9);

    // A copy keeps the rectangle and computes the same.
    EpipolarSegment copy(seg);
    ASSERT_TRUE(copy.compute(1000, 500));
    EXPECT_NEAR(copy.getEndExtent(), 800.0, 1e-9);
    EpipolarSegment other = behind(Eigen::Matrix3d::Identity());
    other = seg;
    ASSERT_TRUE(other.compute(1000, 500));
    EXPECT_NEAR(other.getRayStart(), 1.5, 1e-9);
}

TEST(EpipolarSegment, ShortImagesMissesAndEmptyRectangles)
{
    EpipolarSegment small = behind(Eigen::Matrix3d::Identity());
    EXPECT_FALSE(small.compute(0.5, 0));

    EpipolarSegment seg = behind(K1000());
    seg.setImageRect(0, 0, 0, 100);
    EXPECT_TRUE(seg.compute(1000, 500));
    EXPECT_NEAR(seg.getEndExtent(), 1.0, 1e-12);
    seg.setImageSize(0, 100, 0);
    EXPECT_TRUE(seg.compute(1000, 500));

    // The line y = 500 misses a rectangle below it.
    seg.setImageRect(0, 600, 100, 100);
    EXPECT_FALSE(seg.compute(1000, 500));
    EXPECT_LT((seg.getStart() - Eigen::Vector3d(500, 500, 1)).norm(), 1e-12);
}

TEST(EpipolarSegment, ComputeInRange)
{
    EpipolarSegment seg = behind(K1000());
    seg.setImageSize(800, 1000, 0);
    ASSERT_TRUE(seg.compute(1000, 500));
    const double before = seg.getRayStart();
    EXPECT_FALSE(seg.computeInRange(1000, 500, 2, 1));
    EXPECT_FALSE(seg.computeInRange(1000, 500, -3, 0));
    EXPECT_EQ(seg.getRayStart(), before);

    ASSERT_TRUE(seg.computeInRange(1000, 500, 0.2, 0.8));
    // Positions of the ray points at 0.2 and 0.8 along the clipped line.
    const double p02 = seg.getLineMap().map(0.2), p08 = seg.getLineMap().map(0.8);
    EXPECT_NEAR(seg.getStartExtent(), std::min(p02, p08), 1e-9);
    EXPECT_NEAR(seg.getEndExtent(), std::max(p02, p08), 1e-9);
    EXPECT_NEAR(seg.getRayStart(), 0.8, 1e-9);
    EXPECT_NEAR(seg.getRayEnd(), 0.2, 1e-9);
}

// Random camera pairs: the image of the ray point at parameter l lies on the
// line at the position the line map gives, and the map inverts.
TEST(EpipolarSegment, SyntheticPairsAgreeWithProjection)
{
    VeskTest::SyntheticDatasetOptions o;
    o.seed = 31;
    o.numCameras = 6;
    o.numPoints = 40;
    o.cameraAngleStep = 0.6;
    o.cameraAngleJitter = 0.1;
    o.cameraHeightJitter = 2.0;
    o.targetJitter = 0.3;
    const VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
    struct {
        std::vector<Eigen::MatrixXd> cameras, observations;
        Eigen::MatrixXd points;
    } s{d.projectionMatrices(), d.observationMatrices(), d.pointMatrix()};
    int checked = 0;
    for (std::size_t c = 1; c < s.cameras.size(); ++c) {
        EpipolarSegment seg(s.cameras[0], s.cameras[c]);
        seg.setImageSize(1280, 960, -100);
        for (Eigen::Index j = 0; j < s.points.cols(); ++j) {
            const double x = s.observations[0](0, j), y = s.observations[0](1, j);
            if (!seg.compute(x, y))
                continue;
            ++checked;
            // Depth of the point along the ray from the first camera's centre.
            const Eigen::Vector4d O = seg.getRayOrigin();
            const Eigen::Vector4d d = seg.getRayDirection();
            const double lambda = (s.points.col(j) - O.head<3>()).dot(d.head<3>()) / d.head<3>().squaredNorm();
            const double t = seg.getLineMap().map(lambda);
            const Eigen::Vector3d onLine = seg.getStart() + t * seg.getDirection();
            EXPECT_NEAR(onLine(0), s.observations[c](0, j), 1e-6);
            EXPECT_NEAR(onLine(1), s.observations[c](1, j), 1e-6);
            EXPECT_NEAR(seg.getLineMap().mapInverse(t), lambda, 1e-9 * (1 + lambda));
            EXPECT_NEAR(seg.getDirection().head<2>().norm(), 1.0, 1e-12);
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(EpipolarSegment, DegenerateGeometryFails)
{
    const Eigen::Matrix3d K = K1000();
    // Sideways baseline: the first centre lies in the second camera's
    // principal plane, the epipole is at infinity.
    EpipolarSegment sideways(cameraK(K, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                             cameraK(K, Eigen::Matrix3d::Identity(), Eigen::Vector3d(-1, 0, 0)));
    EXPECT_FALSE(sideways.compute(700, 400));
    EXPECT_FALSE(sideways.computeInRange(700, 400, 0, 10));

    // The second camera looks along the first one's x axis: the ray of the
    // principal point is parallel to its image plane.
    const Eigen::Matrix3d R = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitY()).toRotationMatrix();
    EpipolarSegment parallel(cameraK(K, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                             cameraK(K, R, Eigen::Vector3d(0, 0, 5)));
    EXPECT_FALSE(parallel.compute(500, 500));

    // A line through a corner of the rectangle only.
    EpipolarSegment seg = behind(K);
    seg.setImageRect(0, 400, 400, 400);
    EXPECT_FALSE(seg.compute(1000, 1000));

    // Cameras that are not 3x4.
    EpipolarSegment bad(Eigen::MatrixXd::Identity(3, 3), Eigen::MatrixXd::Identity(3, 4));
    EXPECT_FALSE(bad.compute(1, 1));
}

TEST(EpipolarSegment, PerspectiveFraction)
{
    EXPECT_FLOAT_EQ(EpipolarSegment::perspectiveFraction(0.5, 1, 2), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(EpipolarSegment::perspectiveFraction(1.0, 3, 7), 1.0f);
}
