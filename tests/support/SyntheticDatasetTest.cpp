/*
 * Checks the synthetic scene generator against geometry and statistics worked out independently of
 * it. The first test takes the random source alone; the others fill an options object, call
 * SynthesizeDataset and compare its cameras, points and observations with closed-form values.
 * Observations refer to cameras and points by index, so the tests follow those indices back to
 * recompute depth, projection or view angle. The noise test keeps an exact scene beside a
 * disturbed copy and measures the difference entry by entry.
 */
#include "support/SyntheticDataset.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>

using VeskTest::SynthesizeDataset;
using VeskTest::SynthesizeNoise;
using VeskTest::SyntheticDataset;
using VeskTest::SyntheticDatasetOptions;
using VeskTest::SyntheticNoiseOptions;

TEST(SyntheticRandom, DrawsHaveTheirDistributions)
{
    // The fixed seed makes the sample, and so the outcome of the statistical checks below, the
    // same on each run.
    VeskTest::SyntheticRandom draw(5);
    const int n = 200000;
    double sum = 0, sum2 = 0, gsum = 0, gsum2 = 0;
    // Started at the opposite ends of the range, so that the first draws replace them.
    double lo = 1, hi = 0;
    int beyondTwoSigma = 0;
    for (int i = 0; i < n; ++i) {
        const double u = draw.uniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
        sum2 += u * u;
        const double g = draw.gaussian();
        gsum += g;
        gsum2 += g * g;
        beyondTwoSigma += std::abs(g) > 2.0;
    }
    // Both ends are excluded: a draw of exactly 0 or 1 fails here.
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_NEAR(sum / n, 0.5, 0.005);
    // The mean square less the squared mean, 0.5 * 0.5 = 0.25, is the variance, which is 1/12 for
    // a uniform draw on the unit interval.
    EXPECT_NEAR(sum2 / n - 0.25, 1.0 / 12.0, 0.002);
    EXPECT_NEAR(gsum / n, 0.0, 0.01);
    EXPECT_NEAR(gsum2 / n, 1.0, 0.02);
    // A normal variable lies beyond two sigma with probability 0.0455. This looks at the tails,
    // which a wrong distribution with the right mean and variance would miss.
    EXPECT_NEAR(static_cast<double>(beyondTwoSigma) / n, 0.0455, 0.003);

    for (int i = 0; i < 100; ++i) {
        const Eigen::Matrix3d R = draw.rotation(0.5);
        EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12);
        // Orthogonality alone would also admit a reflection, whose determinant is -1.
        EXPECT_NEAR(R.determinant(), 1.0, 1e-12);
        EXPECT_LE(Eigen::AngleAxisd(R).angle(), 0.5 + 1e-12);
    }
}

TEST(SyntheticDataset, ObservationsAreExactAndTheSceneIsReproducible)
{
    SyntheticDatasetOptions o;
    o.numCameras = 5;
    o.numPoints = 60;
    o.cameraAngleStep = 0.3;
    o.onlyInImage = true;
    o.minViews = 2;
    const SyntheticDataset d = SynthesizeDataset(o);
    // Fatal, because the code below indexes cameras up to number 3.
    ASSERT_EQ(d.cameras.size(), 5u);
    ASSERT_EQ(d.points.size(), 60u);

    for (std::size_t c = 0; c < d.cameras.size(); ++c) {
        const VeskTest::SyntheticCamera& cam = d.cameras[c];
        EXPECT_NEAR(cam.center().norm(), o.cameraDistance, 1e-9);
        // The world's origin lands on (640, 480) in each view, so the cameras all aim at it.
        EXPECT_LT((cam.project(Eigen::Vector3d::Zero()) - Eigen::Vector2d(640, 480)).norm(), 1e-9) << c;
        // Upright: the up axis points to the top of the image.
        EXPECT_LT(cam.project(Eigen::Vector3d(0, 1, 0)).y(), 480.0);
        if (c > 0) {
            // The chord between neighbours on a circle of radius r is 2 r sin(step / 2); the step
            // of 0.3 gives sin(0.15).
            EXPECT_NEAR((cam.center() - d.cameras[c - 1].center()).norm(), 2 * o.cameraDistance * std::sin(0.15),
                        1e-9);
        }
    }
    std::vector<int> views(d.points.size(), 0);
    int previous = -1;
    for (const VeskTest::SyntheticObservation& obs : d.observations) {
        const VeskTest::SyntheticCamera& cam = d.cameras[static_cast<std::size_t>(obs.camera)];
        const Eigen::Vector3d& X = d.points[static_cast<std::size_t>(obs.point)];
        EXPECT_GT(cam.toCamera(X).z(), 0.0);
        EXPECT_TRUE(cam.inImage(obs.uv));
        // The same pixel is reached by a second route, the camera's projection matrix, so an error
        // in either one shows.
        EXPECT_LT((obs.uv - VeskTest::projectPoint(cam.projection(), X)).norm(), 1e-9);
        // The key orders by point first, then by camera, as long as camera indices stay below 100:
        // point 2 in camera 4 gives 204, point 3 in camera 0 gives 300.
        EXPECT_GE(obs.point * 100 + obs.camera, previous) << "point by point, cameras in order";
        previous = obs.point * 100 + obs.camera;
        ++views[static_cast<std::size_t>(obs.point)];
    }
    for (int v : views)
        EXPECT_GE(v, 2);

    // The epipolar constraint of the pair's fundamental matrix holds.
    const Eigen::Matrix3d F = VeskTest::fundamentalMatrix(d.cameras[0], d.cameras[3]);
    const Eigen::MatrixXd a = d.observationMatrix(0), b = d.observationMatrix(3);
    // Column i is the same point in both matrices; NaN marks a camera that has no observation of
    // it.
    for (Eigen::Index i = 0; i < a.cols(); ++i)
        if (!std::isnan(a(0, i)) && !std::isnan(b(0, i))) {
            EXPECT_NEAR(b.col(i).homogeneous().dot(F * a.col(i).homogeneous()), 0.0, 1e-9);
        }

    const SyntheticDataset again = SynthesizeDataset(o);
    EXPECT_EQ(again.pointMatrix(), d.pointMatrix());
    o.seed = 2;
    EXPECT_NE(SynthesizeDataset(o).pointMatrix(), d.pointMatrix());
}

TEST(SyntheticDataset, CylinderPointsAreSeenOnlyWithinTheViewAngle)
{
    SyntheticDatasetOptions o;
    o.numCameras = 12;
    o.numPoints = 300;
    o.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.maxViewAngle = 70.0 * M_PI / 180.0;
    o.minViews = 2;
    o.worldRotation = 1.0;
    o.worldTranslation = 3.0;
    o.focalLengths = {1000.0, 1040.0};
    const SyntheticDataset d = SynthesizeDataset(o);
    ASSERT_EQ(d.points.size(), 300u);
    // Two focal lengths for twelve cameras are dealt out in turn: camera 1 takes the second,
    // camera 2 the first again.
    EXPECT_EQ(d.cameras[1].K(0, 0), 1040.0);
    EXPECT_EQ(d.cameras[2].K(0, 0), 1000.0);
    // The world motion keeps the cameras around one centre.
    const Eigen::Vector3d centre = 0.5 * (d.cameras[0].center() + d.cameras[6].center());
    // Cameras 0 and 6 of the twelve stand opposite each other, so the midpoint of their centres is
    // the ring's centre wherever the world motion put it.
    for (const auto& cam : d.cameras)
        EXPECT_NEAR((cam.center() - centre).norm(), o.cameraDistance, 1e-9);
    for (const auto& obs : d.observations) {
        const Eigen::Vector3d& X = d.points[static_cast<std::size_t>(obs.point)];
        const Eigen::Vector3d& n = d.normals[static_cast<std::size_t>(obs.point)];
        EXPECT_NEAR(n.norm(), 1.0, 1e-12);
        // Distance from the cylinder's axis: the part of X - centre along camera 0's vertical
        // image axis, a unit vector parallel to the cylinder's, is taken away and the rest
        // measured.
        const double r = (X - centre - (X - centre).dot(d.cameras[0].R.row(1).transpose()) *
                                           d.cameras[0].R.row(1).transpose())
                             .norm();
        EXPECT_GE(r, o.cylinderRadius - 1e-9);
        // The cosine falls as the angle grows, so an angle of at most 70 degrees means a dot
        // product of at least about 0.342.
        EXPECT_GE(n.dot((d.cameras[static_cast<std::size_t>(obs.camera)].center() - X).normalized()),
                  std::cos(o.maxViewAngle) - 1e-12);
    }
}

TEST(SyntheticDataset, NoiseMovesWhatItIsAskedTo)
{
    SyntheticDatasetOptions o;
    o.numCameras = 8;
    o.numPoints = 2000;
    const SyntheticDataset exact = SynthesizeDataset(o);
    SyntheticDataset noisy = exact;
    SyntheticNoiseOptions n;
    n.pixelSigma = 0.5;
    n.outlierFraction = 0.02;
    n.pointSigma = 0.01;
    n.cameraRotationSigma = 0.002;
    n.cameraTranslationSigma = 0.05;
    n.fixedCameras = 1;
    SynthesizeNoise(n, &noisy);

    ASSERT_EQ(noisy.observations.size(), exact.observations.size());
    const double count = static_cast<double>(exact.observations.size());
    EXPECT_NEAR(noisy.outliers.size() / count, 0.02, 0.005);
    double sum2 = 0;
    // Walks the outlier list in step with the observations, which needs its indices in ascending
    // order.
    std::size_t next = 0;
    for (std::size_t i = 0; i < exact.observations.size(); ++i) {
        const double moved = (noisy.observations[i].uv - exact.observations[i].uv).norm();
        if (next < noisy.outliers.size() && noisy.outliers[next] == static_cast<int>(i)) {
            ++next;
            EXPECT_GT(moved, n.outlierMin - 3.0);
            EXPECT_LT(moved, n.outlierMax + 3.0);
        } else {
            sum2 += moved * moved;
        }
    }
    // Each squared move sums two coordinates, hence the 2: the root is the sigma per axis, over
    // inliers only.
    EXPECT_NEAR(std::sqrt(sum2 / (2 * (count - noisy.outliers.size()))), 0.5, 0.01);

    double pointSum2 = 0;
    for (std::size_t i = 0; i < exact.points.size(); ++i)
        pointSum2 += (noisy.points[i] - exact.points[i]).squaredNorm();
    EXPECT_NEAR(std::sqrt(pointSum2 / (3 * exact.points.size())), 0.01, 0.001);

    // Exact equality: the one fixed camera must not be touched at all, not even by rounding.
    EXPECT_EQ(noisy.cameras[0].R, exact.cameras[0].R);
    EXPECT_EQ(noisy.cameras[0].t, exact.cameras[0].t);
    for (std::size_t c = 1; c < exact.cameras.size(); ++c) {
        EXPECT_GT(VeskTest::rotationErrorDegrees(noisy.cameras[c].R, exact.cameras[c].R), 0.0);
        EXPECT_LT(VeskTest::rotationErrorDegrees(noisy.cameras[c].R, exact.cameras[c].R), 1.0);
        EXPECT_GT((noisy.cameras[c].t - exact.cameras[c].t).norm(), 0.0);
        EXPECT_EQ(noisy.cameras[c].K, exact.cameras[c].K);
    }
}

TEST(SyntheticDataset, GridCamerasLookStraightDownFromTheirCells)
{
    SyntheticDatasetOptions o;
    o.cameraLayout = VeskTest::SyntheticCameraLayout::Grid;
    o.numCameras = 6;
    o.gridColumns = 3;
    o.gridSpacing = 2.0;
    o.gridHeight = 8.0;
    o.pointExtent = Eigen::Vector3d(3.0, 0.2, 2.0);
    o.onlyInImage = true;
    o.numPoints = 50;
    const SyntheticDataset d = SynthesizeDataset(o);
    ASSERT_EQ(d.cameras.size(), 6u);
    // Six cameras in three columns make two rows centred on the origin: camera 0 has x = (0 - 1) *
    // 2 = -2 and z = (0 - 0.5) * 2 = -1. Camera 5, in column 2 of row 1, mirrors it.
    EXPECT_TRUE(d.cameras[0].center().isApprox(Eigen::Vector3d(-2.0, 8.0, -1.0), 1e-12));
    EXPECT_TRUE(d.cameras[5].center().isApprox(Eigen::Vector3d(2.0, 8.0, 1.0), 1e-12));
    for (const auto& cam : d.cameras) {
        // The optical axis (third row of R) points down.
        EXPECT_TRUE(cam.R.row(2).transpose().isApprox(Eigen::Vector3d(0.0, -1.0, 0.0), 1e-12));
        EXPECT_NEAR(cam.R.determinant(), 1.0, 1e-12);
    }
    for (const auto& obs : d.observations)
        EXPECT_TRUE(d.cameras[static_cast<std::size_t>(obs.camera)].inImage(obs.uv));
}
