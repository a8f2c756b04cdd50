#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include <omp.h>

#include "VeskCore/Assert.h"
#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"

#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/Clusterization/IntrinsicsRefusal.h"
#include "VeskSBA/BundleOptimizer.h"
#include "VeskSBA/LMSummary.h"
#include "support/SyntheticDataset.h"

using namespace DozuViD;

namespace {

// The lists of bundleAdjust for a synthetic scene, poses and points moved
// off the truth.
struct Problem {
    std::vector<Eigen::MatrixXd> K, P;
    std::vector<Eigen::VectorXd> D;
    std::vector<char> fixedCameras, fixedIntrinsics;
    std::vector<int> calibration;
    ObservationLists lists;
    Eigen::MatrixXd X;
    VeskTest::SyntheticDataset truth;

    explicit Problem(double poseNoise = 0.01, double pointNoise = 0.02)
    {
        VeskTest::SyntheticDatasetOptions o;
        o.numCameras = 6;
        o.numPoints = 120;
        o.cameraAngleStep = 0.25;
        o.onlyInImage = true;
        truth = VeskTest::SynthesizeDataset(o);
        VeskTest::SyntheticDataset start = truth;
        VeskTest::SyntheticNoiseOptions noise;
        noise.cameraRotationSigma = poseNoise;
        noise.cameraTranslationSigma = poseNoise;
        noise.pointSigma = pointNoise;
        noise.fixedCameras = 1;
        VeskTest::SynthesizeNoise(noise, &start);
        const std::size_t n = truth.cameras.size();
        for (std::size_t c = 0; c < n; ++c) {
            K.push_back(truth.cameras[c].K);
            P.push_back(start.cameras[c].projection());
            D.push_back(Eigen::VectorXd::Zero(5));
        }
        fixedCameras.assign(n, 0);
        fixedCameras[0] = 1;
        fixedIntrinsics.assign(n, 1);
        calibration.assign(n, 0);
        lists.assign(n, {});
        for (const auto& obs : truth.observations)
            lists[static_cast<std::size_t>(obs.camera)].push_back(
                {obs.uv(0), obs.uv(1), static_cast<std::uint32_t>(obs.point)});
        X = start.pointMatrix();
    }

    double meanError() const
    {
        double sum = 0.0;
        int count = 0;
        for (std::size_t c = 0; c < P.size(); ++c)
            for (const CameraObservation& o : lists[c]) {
                const Eigen::Vector2d uv = VeskTest::projectPoint(P[c], X.col(o.index).head<3>());
                sum += (uv - Eigen::Vector2d(o.x, o.y)).norm();
                ++count;
            }
        return sum / count;
    }

    int run(const BundleAdjustmentOptions& options, const std::vector<PointConstraint>& constraints = {})
    {
        return bundleAdjust(options, K, D, P, fixedCameras, fixedIntrinsics, calibration, lists, X, constraints);
    }
};

} // namespace

TEST(BundleAdjust, DefaultOptionsMoveOnlyPosesAndPoints)
{
    Problem p;
    const Eigen::MatrixXd P0 = p.P[0];
    const std::vector<Eigen::MatrixXd> K0 = p.K;
    ASSERT_GT(p.meanError(), 1.0);
    BundleAdjustmentOptions options;
    VeskSBA::LMSummary summary;
    const int iterations = bundleAdjust(options, p.K, p.D, p.P, p.fixedCameras, p.fixedIntrinsics, p.calibration,
                                        p.lists, p.X, {}, &summary);
    EXPECT_GT(iterations, 0);
    EXPECT_EQ(summary.iterations, iterations);
    EXPECT_LT(p.meanError(), 1e-4);
    EXPECT_TRUE(p.P[0].isApprox(P0, 1e-12)) << "the fixed camera moved";
    for (std::size_t c = 0; c < p.K.size(); ++c)
        EXPECT_EQ(p.K[c], K0[c]);
}

// Held poses anywhere in the list (the optimiser works on them first):
// they stay, and every other camera and point reaches the truth in the
// caller's order.
TEST(BundleAdjust, HeldCamerasBetweenFreeOnesStayAndTheOthersConverge)
{
    Problem p;
    p.fixedCameras.assign(p.P.size(), 0);
    for (std::size_t c : {std::size_t(1), std::size_t(4)}) {
        p.fixedCameras[c] = 1;
        p.P[c] = p.truth.cameras[c].projection();
    }
    const std::vector<Eigen::MatrixXd> held = p.P;
    ASSERT_GT(p.meanError(), 1.0);
    p.run(BundleAdjustmentOptions());
    EXPECT_LT(p.meanError(), 1e-4);
    for (std::size_t c = 0; c < p.P.size(); ++c) {
        if (p.fixedCameras[c])
            EXPECT_TRUE(p.P[c].isApprox(held[c], 1e-12)) << "held camera " << c << " moved";
        else
            EXPECT_TRUE(p.P[c].isApprox(p.truth.cameras[c].projection(), 1e-6)) << "camera " << c;
    }
    EXPECT_TRUE(p.X.isApprox(p.truth.pointMatrix(), 1e-6));
}

TEST(BundleAdjust, WritesBackInTheCallersLayout)
{
    Problem p(0.0, 0.0);
    p.D[1].resize(7);
    p.D[1] << 0.01, -0.02, 0.003, 0.004, 0.005, 9.0, 9.0;
    p.P[3] *= 3.7; // any scale of P
    Eigen::MatrixXd X4(4, p.X.cols());
    X4.topRows(3) = p.X;
    X4.row(3).setConstant(42.0);
    p.X = X4;
    BundleAdjustmentOptions options;
    options.maxIterations = 1;
    options.minIterations = 1;
    options.fixAllPoints = true;
    p.fixedCameras.assign(p.P.size(), 1);
    p.run(options);
    ASSERT_EQ(p.D[1].size(), 5);
    EXPECT_EQ(p.D[1], (Eigen::VectorXd(5) << 0.01, -0.02, 0.003, 0.004, 0.005).finished());
    for (std::size_t c = 0; c < p.P.size(); ++c) {
        Eigen::Matrix<double, 3, 4> Rt;
        Rt << p.truth.cameras[c].R, p.truth.cameras[c].t;
        EXPECT_TRUE(p.P[c].isApprox(p.K[c] * Rt, 1e-9)) << c;
    }
    EXPECT_TRUE((p.X.row(3).array() == 42.0).all());
    EXPECT_TRUE(p.X.topRows(3).isApprox(p.truth.pointMatrix(), 1e-12));
}

TEST(BundleAdjust, FixedIntrinsicsStayWhileTheirGroupMoves)
{
    // Cameras 0-4 share calibration 0 and start with a wrong focal; camera 5
    // has the same index and the true focal, and its intrinsics are marked
    // fixed.
    Problem p(0.0, 0.0);
    for (std::size_t c = 0; c < 5; ++c) {
        p.K[c](0, 0) = p.K[c](1, 1) = 1030.0;
        p.P[c] = p.K[c] * p.truth.cameras[c].K.inverse() * p.truth.cameras[c].projection();
    }
    p.fixedIntrinsics.assign(p.K.size(), 0);
    p.fixedIntrinsics[5] = 1;
    BundleAdjustmentOptions options;
    options.adjustFocal = true;
    options.maxIterations = 100;
    p.run(options);
    for (std::size_t c = 0; c < 5; ++c) {
        EXPECT_NEAR(p.K[c](0, 0), 1000.0, 0.5) << c;
        EXPECT_EQ(p.K[c], p.K[0]) << "one calibration, one set of values";
    }
    EXPECT_EQ(p.K[5], p.truth.cameras[5].K);
    EXPECT_LT(p.meanError(), 1e-4);
}

TEST(BundleAdjust, ConstraintPointsHoldAndForeignCamerasAreSkipped)
{
    Problem p(0.0, 0.0);
    // Three control points measured exactly, one measurement of a camera
    // outside the lists and one without a camera.
    std::vector<PointConstraint> constraints(3);
    for (int j = 0; j < 3; ++j) {
        const Eigen::Vector3d& X = p.truth.points[static_cast<std::size_t>(j)];
        constraints[j].x = X(0);
        constraints[j].y = X(1);
        constraints[j].z = X(2);
        for (int c = 0; c < 3; ++c) {
            PointConstraintObservation o;
            o.cameraIndex = c;
            const Eigen::Vector2d uv = p.truth.cameras[static_cast<std::size_t>(c)].project(X);
            o.x = uv(0);
            o.y = uv(1);
            constraints[j].observations.push_back(o);
        }
    }
    constraints[0].observations[1].cameraIndex = -1;
    constraints[1].observations[2].cameraIndex = 99;
    const std::vector<PointConstraint> given = constraints;
    p.X.col(10) += Eigen::Vector3d(0.05, -0.05, 0.02);
    BundleAdjustmentOptions options;
    p.run(options, constraints);
    EXPECT_LT(p.meanError(), 1e-4);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(constraints[j].x, given[j].x);

    // With every point held, only the cameras move.
    Problem q(0.01, 0.0);
    const Eigen::MatrixXd X0 = q.X;
    options.fixAllPoints = true;
    q.run(options, constraints);
    EXPECT_EQ(q.X, X0);
    EXPECT_LT(q.meanError(), 1e-4);
}

namespace {

// A 3 x 3 block of views 10 m above points with 4 m of relief, each view
// tilted by up to tilt degrees about the horizontal axes and turned by up
// to yaw degrees about the vertical; observations of the given number of
// points through a lens of radial distortion k1, exact unless a pixel noise
// is given. The lists start with
// the focal length 3 % long, the principal point 6 px off and no
// distortion.
struct Block {
    std::vector<Eigen::MatrixXd> K, P;
    std::vector<Eigen::VectorXd> D;
    ObservationLists lists;
    Eigen::MatrixXd X;

    Block(double tilt, double yaw, double k1 = 0.0, double noise = 0.0, int points = 300,
          const Eigen::Vector2d& principalPoint = Eigen::Vector2d(320.0, 240.0))
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::normal_distribution<double> pixelNoise(0.0, 1.0);
        Eigen::Matrix3d Ktrue;
        Ktrue << 500, 0, principalPoint(0), 0, 500, principalPoint(1), 0, 0, 1;
        Eigen::Matrix3d Kstart = Ktrue;
        Kstart(0, 0) = Kstart(1, 1) = 515.0;
        Kstart(0, 2) += 6.0;
        const double degree = M_PI / 180.0;
        std::vector<Eigen::Matrix<double, 3, 4>> truth;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const Eigen::Matrix3d nadir = Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal();
                const Eigen::Matrix3d R =
                    nadir * Eigen::Matrix3d(Eigen::AngleAxisd(yaw * degree * unit(random), Eigen::Vector3d::UnitZ()) *
                                            Eigen::AngleAxisd(tilt * degree * unit(random), Eigen::Vector3d::UnitX()) *
                                            Eigen::AngleAxisd(tilt * degree * unit(random), Eigen::Vector3d::UnitY()));
                const Eigen::Vector3d C(3.0 * (i - 1), 3.0 * (j - 1), 10.0);
                Eigen::Matrix<double, 3, 4> Rt;
                Rt << R, -R * C;
                truth.push_back(Ktrue * Rt);
                K.push_back(Kstart);
                P.push_back(Kstart * Rt);
                D.push_back(Eigen::VectorXd::Zero(5));
            }
        lists.assign(truth.size(), {});
        X.resize(3, points);
        for (Eigen::Index c = 0; c < X.cols(); ++c) {
            X.col(c) << 8.0 * unit(random), 8.0 * unit(random), 2.0 * unit(random);
            for (std::size_t v = 0; v < truth.size(); ++v) {
                const Eigen::Vector3d x = truth[v] * X.col(c).homogeneous();
                const Eigen::Vector2d centre(Ktrue(0, 2), Ktrue(1, 2));
                const Eigen::Vector2d normalised = (x.head<2>() / x(2) - centre) / Ktrue(0, 0);
                Eigen::Vector2d uv = centre + Ktrue(0, 0) * (1.0 + k1 * normalised.squaredNorm()) * normalised;
                if (noise > 0.0)
                    uv += noise * Eigen::Vector2d(pixelNoise(random), pixelNoise(random));
                if (uv(0) >= 0 && uv(0) < 640 && uv(1) >= 0 && uv(1) < 480)
                    lists[v].push_back({uv(0), uv(1), static_cast<std::uint32_t>(c)});
            }
        }
    }
};

} // namespace

// Views of one attitude that are only translated fit every focal length and
// principal point equally well (a stretch or shear of the scene along their
// axis absorbs the change): those stay as given. A spread of the axes
// determines both, a turn about the common axis only the principal point,
// and known points determine both whatever the attitudes.
TEST(BundleAdjust, RefinesOnlyTheIntrinsicsThatTheViewsDetermine)
{
    struct Case {
        const char* what;
        double tilt, yaw;
        bool fixPoints, focalDetermined, pointDetermined;
    };
    for (const Case& c : {Case{"translated only", 0.0, 0.0, false, false, false},
                          Case{"tilted up to 5 degrees", 5.0, 0.0, false, true, true},
                          Case{"turned about the vertical", 0.0, 30.0, false, false, true},
                          Case{"translated over known points", 0.0, 0.0, true, true, true}}) {
        SCOPED_TRACE(c.what);
        Block b(c.tilt, c.yaw);
        const std::size_t n = b.P.size();
        BundleAdjustmentOptions options;
        options.adjustFocal = true;
        options.adjustPrincipalPoint = true;
        options.fixAllPoints = c.fixPoints;
        options.maxIterations = 200;
        bundleAdjust(options, b.K, b.D, b.P, std::vector<char>(n, 0), std::vector<char>(n, 0),
                     std::vector<int>(n, 0), b.lists, b.X);
        const Eigen::MatrixXd& K = b.K.front();
        if (c.focalDetermined)
            EXPECT_NEAR(K(0, 0), 500.0, 0.05);
        else
            EXPECT_EQ(K(0, 0), 515.0);
        if (c.pointDetermined) {
            EXPECT_NEAR(K(0, 2), 320.0, 0.05);
            EXPECT_NEAR(K(1, 2), 240.0, 0.05);
        } else {
            EXPECT_EQ(K(0, 2), 326.0);
            EXPECT_EQ(K(1, 2), 240.0);
        }
    }
}

// Axes 5 degrees apart at most: with a 10 degree spread asked for, the
// focal length is refined and the principal point and distortion held.
TEST(BundleAdjust, NarrowAxesKeepThePrincipalPointWhenASpreadIsAskedFor)
{
    Block b(5.0, 0.0);
    const std::size_t n = b.P.size();
    BundleAdjustmentOptions options;
    options.adjustFocal = true;
    options.adjustPrincipalPoint = true;
    options.adjustRadialDistortion = true;
    options.maxIterations = 200;
    options.minSecondaryIntrinsicsSpreadDegrees = 10.0;
    bundleAdjust(options, b.K, b.D, b.P, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<int>(n, 0),
                 b.lists, b.X);
    EXPECT_NE(b.K.front()(0, 0), 515.0);
    EXPECT_EQ(b.K.front()(0, 2), 326.0);
    EXPECT_EQ(b.K.front()(1, 2), 240.0);
    EXPECT_EQ(b.D.front()(0), 0.0);
    EXPECT_EQ(b.D.front()(1), 0.0);
}

// With the lens model chosen, noise alone leaves the lens undistorted,
// and a real distortion is still found.
namespace {

// The block adjusted with its focal length, principal point and lens free,
// the lens model chosen.
void adjustSelectingTheLens(Block& b)
{
    const std::size_t n = b.P.size();
    BundleAdjustmentOptions options;
    options.adjustFocal = true;
    options.adjustPrincipalPoint = true;
    options.adjustRadialDistortion = true;
    options.adjustK3 = true;
    options.maxIterations = 200;
    options.selectLensModel = true;
    bundleAdjust(options, b.K, b.D, b.P, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<int>(n, 0),
                 b.lists, b.X);
}

} // namespace

TEST(BundleAdjust, SelectedLensModelFitsDistortionAndNotNoise)
{
    for (const double k1 : {0.0, -0.05}) {
        SCOPED_TRACE(k1);
        Block b(5.0, 0.0, k1, 0.3);
        adjustSelectingTheLens(b);
        // Tilts of 5 degrees determine the focal length only loosely.
        EXPECT_NEAR(b.K.front()(0, 0), 500.0, 5.0);
        if (k1 == 0.0) {
            EXPECT_TRUE(b.D.front().isZero(0.0)) << b.D.front().transpose();
        } else {
            EXPECT_NEAR(b.D.front()(0), k1, 0.005);
            EXPECT_EQ(b.D.front()(4), 0.0) << "k3 is not worth its parameter";
        }
    }
    // Terms that are not refined keep the values they came with.
    Block b(5.0, 0.0, -0.05, 0.3);
    const std::size_t n = b.P.size();
    for (Eigen::VectorXd& d : b.D)
        d << 0.0, 0.0, 1e-4, -1e-4, 0.002;
    BundleAdjustmentOptions options;
    options.adjustFocal = true;
    options.adjustRadialDistortion = true;
    options.maxIterations = 200;
    options.selectLensModel = true;
    bundleAdjust(options, b.K, b.D, b.P, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<int>(n, 0),
                 b.lists, b.X);
    EXPECT_NEAR(b.D.front()(0), -0.05, 0.005);
    EXPECT_EQ(b.D.front().tail<3>(), Eigen::Vector3d(1e-4, -1e-4, 0.002));
}

// The lens candidates run side by side on several threads and one after the
// other on one, with the same result bit for bit: where k1 and k2 are not
// worth their terms and where they are (then k3 starts from their result).
// Three threads run the three candidates on one thread each; five share
// theirs out among them, the more so as candidates finish, which needs
// enough observations for the optimiser's own threads.
TEST(BundleAdjust, SelectedLensModelDoesNotDependOnTheThreads)
{
    for (const double k1 : {0.0, -0.05}) {
        SCOPED_TRACE(k1);
        std::vector<Block> runs;
        for (const int threads : {1, 3, 5}) {
            VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
            Block b(5.0, 0.0, k1, 0.3, 1200);
            adjustSelectingTheLens(b);
            runs.push_back(b);
            EXPECT_EQ(omp_get_max_threads(), threads) << "the caller's thread count is kept";
        }
        std::size_t observations = 0;
        for (const CameraObservationList& list : runs[0].lists)
            observations += list.size();
        ASSERT_GE(observations, static_cast<std::size_t>(VeskSBA::BundleOptimizer::kParallelMinimum));
        for (std::size_t r = 1; r < runs.size(); ++r) {
            EXPECT_EQ(runs[0].D.front(), runs[r].D.front()) << r;
            EXPECT_EQ(runs[0].K.front(), runs[r].K.front()) << r;
            for (std::size_t c = 0; c < runs[0].P.size(); ++c)
                EXPECT_EQ(runs[0].P[c], runs[r].P[c]) << r << " " << c;
            EXPECT_EQ(runs[0].X, runs[r].X) << r;
        }
        EXPECT_EQ(runs[0].D.front()(0) != 0.0, k1 != 0.0) << runs[0].D.front().transpose();
    }
}

// The residuals come back in the lists' order, camera 0's list first, also
// when the lists are many enough to be read on several threads; an
// observation of a point beyond the matrix is refused.
TEST(BundleAdjust, ResidualsFollowTheListsAndMissingPointsAreRefused)
{
    const VeskCore::Threads::ScopedOpenMpThreads threads(4);
    Block b(5.0, 0.0, 0.0, 0.5, 4500);
    const std::size_t n = b.P.size();
    std::size_t observations = 0;
    for (const CameraObservationList& list : b.lists)
        observations += list.size();
    ASSERT_GE(observations, 16384u);
    BundleAdjustmentOptions options;
    options.fixAllPoints = true;
    Eigen::VectorXd residuals;
    const std::vector<char> held(n, 1);
    bundleAdjust(options, b.K, b.D, b.P, held, held, std::vector<int>(n, 0), b.lists, b.X, residuals);
    ASSERT_EQ(residuals.size(), static_cast<Eigen::Index>(observations));
    Eigen::Index k = 0;
    for (std::size_t c = 0; c < n; ++c)
        for (const CameraObservation& o : b.lists[c]) {
            const Eigen::Vector3d x = b.P[c] * b.X.col(o.index).homogeneous();
            ASSERT_NEAR(residuals[k], (x.head<2>() / x(2) - Eigen::Vector2d(o.x, o.y)).norm(), 1e-9) << c << " " << k;
            ++k;
        }
    b.lists.back().back().index = static_cast<std::uint32_t>(b.X.cols());
    EXPECT_THROW(bundleAdjust(options, b.K, b.D, b.P, held, held, std::vector<int>(n, 0), b.lists, b.X, residuals),
                 VeskCore::ProgrammingError);
}

// Given the images' size, a refined principal point and distortion stay
// only where the normal equations determine them, inside the image's bounds
// and, for the principal point, set apart from the image centre by the
// observations; the rest is reset to the centre or zero and named with the
// reason. (A principal point left open, by views of one ring at one height,
// is the rendered ring's case: tests/DozuViD/PhotoSelfCalibrationTest.cpp.)
TEST(BundleAdjust, UndeterminedOrOutlandishIntrinsicsAreResetAndNamed)
{
    struct Case {
        const char* what;
        double tilt, k1;
        Eigen::Vector2d principalPoint;
        const char* refused; // the refusal's first words, or nothing
    };
    const Eigen::Vector2d centre(319.5, 239.5), aside(331.0, 246.0);
    for (const Case& c :
         {Case{"tilted up to 30 degrees, the principal point aside", 30.0, 0.0, aside, ""},
          Case{"tilted up to 30 degrees, the principal point at the centre", 30.0, 0.0, centre,
               "principal point held: the observations do not set it apart from the image centre"},
          Case{"a lens that moves the corners by 16 %", 30.0, 0.5, aside, "lens distortion held: it moved"}}) {
        SCOPED_TRACE(c.what);
        Block b(c.tilt, 0.0, c.k1, 0.3, 300, c.principalPoint);
        const std::size_t n = b.P.size();
        BundleAdjustmentOptions options;
        options.adjustFocal = true;
        options.adjustPrincipalPoint = true;
        options.adjustRadialDistortion = true;
        options.maxIterations = 200;
        options.imageSizes.assign(n, {640, 480});
        std::vector<IntrinsicsRefusal> refusals;
        options.refusals = &refusals;
        bundleAdjust(options, b.K, b.D, b.P, std::vector<char>(n, 0), std::vector<char>(n, 0),
                     std::vector<int>(n, 0), b.lists, b.X);
        const Eigen::MatrixXd& K = b.K.front();
        std::string lines;
        for (const IntrinsicsRefusal& r : refusals)
            lines += r.text() + "\n";
        if (*c.refused == 0) {
            EXPECT_TRUE(refusals.empty()) << lines;
            EXPECT_NEAR(K(0, 2), c.principalPoint(0), 1.0);
            EXPECT_NEAR(K(1, 2), c.principalPoint(1), 1.0);
            continue;
        }
        ASSERT_FALSE(refusals.empty());
        EXPECT_EQ(refusals.front().text().rfind(c.refused, 0), 0u) << lines;
        if (c.k1 != 0.0) {
            EXPECT_TRUE(b.D.front().isZero(0.0)) << b.D.front().transpose();
        } else {
            EXPECT_EQ(K(0, 2), centre(0));
            EXPECT_EQ(K(1, 2), centre(1));
        }
    }
}

TEST(BundleAdjust, NoCamerasIsNoWork)
{
    std::vector<Eigen::MatrixXd> K, P;
    std::vector<Eigen::VectorXd> D;
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(3, 4);
    EXPECT_EQ(bundleAdjust(BundleAdjustmentOptions(), K, D, P, {}, {}, {}, {}, X), 0);
    EXPECT_TRUE(X.isZero());
}
