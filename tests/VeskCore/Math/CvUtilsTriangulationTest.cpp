// Triangulation, reprojection errors and relative pose on synthetic scenes.
#include <cmath>
#include <limits>

#include "VeskCore/Math/DenseDecompositions.h"
#include <gtest/gtest.h>

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"
#include "support/LogCapture.h"

using namespace VeskCore;
using VeskTest::LogCapture;

namespace {

// Builds small scenes with known geometry, projects or writes down their observations, and checks
// that triangulation, reprojection errors and relative pose give back the known values. Exact
// two-camera cases use camera() and obs(), while noisy ones use RingScene, whose points and
// cameras stay free of noise as the reference. Missing observations are NaN columns in the dense
// form and absent entries in the list form, and several tests run both forms on the same data.
// List indices name cameras when triangulating and points when computing reprojection errors, so a
// list often has to be converted or transposed first.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds P = [I | t], whose centre is -t: camera({-1, 0, 0}) stands at (1, 0, 0) and sees the
// point (0, 0, 5) at (-1/5, 0).
Eigen::MatrixXd camera(const Eigen::Vector3d& t)
{
    Eigen::MatrixXd P = Eigen::MatrixXd::Identity(3, 4);
    P.col(3) = t;
    return P;
}

Eigen::MatrixXd obs(double u, double v)
{
    return Eigen::Vector2d(u, v);
}

struct ErrorStats {
    double mean = 0, max = 0;
};

// Both figures are needed to catch a failed point. A NaN column turns the mean into NaN, which
// fails any EXPECT_LT, but std::max(s.max, e) keeps the old maximum when e is NaN.
ErrorStats pointErrors(const Eigen::MatrixXd& X, const Eigen::MatrixXd& truth)
{
    ErrorStats s;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        const double e = (X.col(j) - truth.col(j)).norm();
        s.mean += e / static_cast<double>(X.cols());
        s.max = std::max(s.max, e);
    }
    return s;
}

// Cameras about 10 units away on an arc around a 4-unit cube of points,
// with noisy observations of every point.
struct RingScene {
    RingScene(int cameraCount, int pointCount, std::uint32_t seed, double sigma)
    {
        VeskTest::SyntheticDatasetOptions o;
        o.seed = seed;
        o.numCameras = cameraCount;
        o.numPoints = pointCount;
        o.cameraAngleStep = 0.6;
        o.cameraAngleJitter = 0.1;
        o.cameraHeightJitter = 2.0;
        o.targetJitter = 0.3;
        VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
        // Cameras and points are copied out before the noise is applied to d, and the observations
        // only afterwards. Reading the observations earlier would give exact ones.
        cameras = d.projectionMatrices();
        points = d.pointMatrix();
        VeskTest::SyntheticNoiseOptions n;
        n.seed = seed + 1;
        n.pixelSigma = sigma;
        VeskTest::SynthesizeNoise(n, &d);
        noisy = d.observationMatrices();
    }
    // noisy[c] has a row for each of the two image coordinates, and its column j observes
    // points.col(j).
    std::vector<Eigen::MatrixXd> cameras, noisy;
    Eigen::MatrixXd points;
};

} // namespace

TEST(Triangulation, TwoCamerasExactPointByEveryMethod)
{
    const std::vector<Eigen::MatrixXd> cams{camera({0, 0, 0}), camera({-1, 0, 0})};
    // The centres are (0, 0, 0) and (1, 0, 0), so the point at depth 5 appears at (0, 0) and at
    // (-0.2, 0).
    const std::vector<Eigen::MatrixXd> o{obs(0, 0), obs(-0.2, 0)};
    const Eigen::Vector3d truth(0, 0, 5);
    Eigen::MatrixXd X;
    CvUtils::triangulateIterative(cams, o, X, 20);
    EXPECT_LT((X.col(0) - truth).norm(), 1e-9);
    CvUtils::triangulateIterativeWithMissing(cams, o, X, 20);
    EXPECT_LT((X.col(0) - truth).norm(), 1e-9);
    CvUtils::triangulateRays(cams, o, X, 100000);
    EXPECT_LT((X.col(0) - truth).norm(), 1e-9);
    // This form takes one list per point, and each element's index names the camera: (-0.2, 0)
    // belongs to camera 1.
    CvUtils::triangulateRays(cams, std::vector<ObservationList>{{{0, 0, 0}, {-0.2, 0, 1}}}, X, 100000);
    EXPECT_LT((X.col(0) - truth).norm(), 1e-9);
    CvUtils::triangulatePoint(cams, o, X, 20);
    EXPECT_LT((X - truth).norm(), 1e-9);
}

// 8 cameras 10 units from 300 points in a 4-unit cube, 0.5 px noise: the
// points come back within a few millimetres (one pixel is about 1 cm at
// that distance).
TEST(Triangulation, NoisySyntheticSceneRecoversPoints)
{
    const RingScene s(8, 300, 11, 0.5);
    const std::vector<Eigen::MatrixXd>& noisy = s.noisy;
    Eigen::MatrixXd X;

    CvUtils::triangulateIterative(s.cameras, noisy, X, 20);
    ErrorStats e = pointErrors(X, s.points);
    EXPECT_LT(e.mean, 0.004);
    EXPECT_LT(e.max, 0.015);

    CvUtils::triangulateRays(s.cameras, noisy, X, 100000);
    e = pointErrors(X, s.points);
    EXPECT_LT(e.mean, 0.004);
    EXPECT_LT(e.max, 0.015);

    // Every third observation missing.
    std::vector<Eigen::MatrixXd> missing = noisy;
    // Shifting the pattern by the camera number spreads the gaps: each point loses 2 or 3 of its 8
    // views and keeps at least 5, so every point can still be triangulated. With fewer views the
    // limits below are wider.
    for (std::size_t c = 0; c < missing.size(); ++c)
        for (Eigen::Index j = 0; j < missing[c].cols(); ++j)
            if ((j + static_cast<Eigen::Index>(c)) % 3 == 0)
                missing[c].col(j).setConstant(kNaN);
    CvUtils::triangulateIterativeWithMissing(s.cameras, missing, X, 20);
    e = pointErrors(X, s.points);
    EXPECT_LT(e.mean, 0.005);
    EXPECT_LT(e.max, 0.02);

    // The matrices first become one list per camera, then one per point, which is what
    // triangulateRays expects. The order of the lists matches the columns of s.points.
    const std::vector<ObservationList> perPoint =
        CvUtils::transposeObservationLists(CvUtils::observationMatricesToLists(missing));
    CvUtils::triangulateRays(s.cameras, perPoint, X, 100000);
    e = pointErrors(X, s.points);
    EXPECT_LT(e.mean, 0.005);
    EXPECT_LT(e.max, 0.02);
}

TEST(Triangulation, UndeterminedPointsAreNan)
{
    std::vector<Eigen::MatrixXd> cams{camera({0, 0, 0}), camera({-1, 0, 0}), camera({0, -1, 0})};
    // Point 0 seen by all but the third camera, point 1 by the first only.
    Eigen::MatrixXd o0(2, 2), o1(2, 2), o2(2, 2);
    // Row by row, this puts point 0 at (0, 0) and point 1 at (0.1, 0.1).
    o0 << 0, 0.1, 0, 0.1;
    o1 << -0.2, kNaN, 0, kNaN;
    o2 << kNaN, kNaN, kNaN, kNaN;
    Eigen::MatrixXd X;
    CvUtils::triangulateRays(cams, {o0, o1, o2}, X, 100000);
    EXPECT_LT((X.col(0) - Eigen::Vector3d(0, 0, 5)).norm(), 1e-9);
    EXPECT_TRUE(X.col(1).array().isNaN().all());

    // The second camera sees a single point: it has no normalising scale.
    CvUtils::triangulateIterativeWithMissing(cams, {o0, o1, o2}, X, 20);
    // The second camera is still used: without its view, point 0 would be seen by one camera only
    // and could not be located.
    EXPECT_LT((X.col(0) - Eigen::Vector3d(0, 0, 5)).norm(), 1e-9);
    EXPECT_TRUE(X.col(1).array().isNaN().all());

    // A condition limit of 1 is never met.
    CvUtils::triangulateRays(cams, {o0, o1, o2}, X, 1.0);
    EXPECT_TRUE(X.array().isNaN().all());

    // Two cameras with the same centre see the point along one line.
    CvUtils::triangulateRays({camera({0, 0, 0}), camera({0, 0, 0})}, {obs(0.1, 0), obs(0.1, 0)}, X, 100000);
    EXPECT_TRUE(X.array().isNaN().all());

    // Per-point lists with one element and with none.
    CvUtils::triangulateTracks(cams, std::vector<ObservationList>{{{0, 0, 0}}, {}}, X, 100000);
    // Points that cannot be determined keep their column, so column numbers still match list
    // positions.
    ASSERT_EQ(X.cols(), 2);
    EXPECT_TRUE(X.array().isNaN().all());
}

TEST(Triangulation, InvalidInputIsReportedAndNothingIsRead)
{
    LogCapture log;
    // Starts filled, so that size 0 afterwards shows the output was cleared and not merely left
    // alone.
    Eigen::MatrixXd X = Eigen::MatrixXd::Ones(3, 1);
    CvUtils::triangulateIterative({camera({0, 0, 0})}, {obs(0, 0)}, X, 20);
    EXPECT_EQ(X.size(), 0);
    CvUtils::triangulateRays({camera({0, 0, 0}), Eigen::MatrixXd::Identity(3, 3)}, {obs(0, 0), obs(0, 0)}, X, 1e5);
    EXPECT_EQ(X.size(), 0);
    CvUtils::triangulateRays({camera({0, 0, 0}), camera({1, 0, 0})}, {obs(0, 0), Eigen::MatrixXd::Zero(2, 3)}, X,
                             1e5);
    EXPECT_EQ(X.size(), 0);
    // One message per refused call: a single camera, a camera that is not 3x4, and observation
    // matrices with 1 and 3 columns.
    EXPECT_EQ(log.count("Invalid input."), 3);

    // A camera index from a file that names no camera is left out.
    log.clear();
    CvUtils::triangulateRays({camera({0, 0, 0}), camera({-1, 0, 0})},
                             std::vector<ObservationList>{{{0, 0, 0}, {-0.2, 0, 1}, {9, 9, 0xFFFFFFFFu}}}, X, 1e5);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_LT((X.col(0) - Eigen::Vector3d(0, 0, 5)).norm(), 1e-9);
}

// --- reprojection errors -------------------------------------------------

TEST(ReprojectionErrors, MeanMaxAndMatrixInBothForms)
{
    const std::vector<Eigen::MatrixXd> cams{camera({0, 0, 0}), camera({-1, 0, 0})};
    Eigen::MatrixXd X(3, 3);
    // All three points are (0, 0, 5), seen at (0, 0) by camera 0 and at (-0.2, 0) by camera 1.
    // Errors are squared distances: camera 1 observes point 0 at (2.8, 4), off by (3, 4), which
    // gives 9 + 16 = 25.
    X << 0, 0, 0, 0, 0, 0, 5, 5, 5;
    // Point 0: errors 0 and 25; point 1: errors 9 (cam 0) and missing;
    // point 2: no observation.
    Eigen::MatrixXd o0(2, 3), o1(2, 3);
    o0 << 0, 3, kNaN, 0, 0, kNaN;
    o1 << -0.2 + 3, kNaN, kNaN, 4, kNaN, kNaN;
    const std::vector<Eigen::MatrixXd> dense{o0, o1};
    // These are lists per camera with point indices, the opposite of what triangulateRays takes.
    const std::vector<ObservationList> lists = CvUtils::observationMatricesToLists(dense);

    Eigen::VectorXd mean, max;
    Eigen::MatrixXd matrix;
    for (int form = 0; form < 2; ++form) {
        const double r1 = form ? CvUtils::computeMeanReprojectionErrors(cams, lists, X, mean)
                               : CvUtils::computeMeanReprojectionErrors(cams, dense, X, mean);
        const double r2 = form ? CvUtils::computeMaxReprojectionErrors(cams, lists, X, max)
                               : CvUtils::computeMaxReprojectionErrors(cams, dense, X, max);
        const double r3 = form ? CvUtils::computeReprojectionErrorMatrix(cams, lists, X, matrix)
                               : CvUtils::computeReprojectionErrorMatrix(cams, dense, X, matrix);
        // The return value averages over observations, (0 + 25 + 9) / 3. Averaging the point means
        // instead would give (12.5 + 9) / 2 = 10.75. All three functions return this same mean,
        // including the one that fills maxima.
        for (double r : {r1, r2, r3})
            EXPECT_NEAR(r, 34.0 / 3.0, 1e-9) << form;
        EXPECT_NEAR(mean(0), 12.5, 1e-9);
        EXPECT_NEAR(mean(1), 9.0, 1e-9);
        // A point without observations has a NaN mean but a maximum of 0 and zeros in the matrix.
        // There a missing observation looks like a perfect one, so only the observations
        // themselves tell them apart.
        EXPECT_TRUE(std::isnan(mean(2)));
        EXPECT_NEAR(max(0), 25, 1e-9);
        EXPECT_NEAR(max(1), 9, 1e-9);
        EXPECT_EQ(max(2), 0);
        ASSERT_EQ(matrix.rows(), 2);
        EXPECT_NEAR(matrix(1, 0), 25, 1e-9);
        EXPECT_EQ(matrix(1, 1), 0);
        EXPECT_EQ(matrix.col(2).norm(), 0);
    }
}

TEST(ReprojectionErrors, MaximumStartsFromZeroAndNoObservationIsNan)
{
    const std::vector<Eigen::MatrixXd> cams{camera({0, 0, 0}), camera({0, 0, 0})};
    Eigen::MatrixXd X(3, 2);
    X << 0, 0, 0, 0, 1, 1;
    Eigen::MatrixXd o0(2, 2), o1(2, 2);
    o0 << 3, 1, 0, 0; // errors 9 and 1
    o1 << 0, 0, 4, 2; // errors 16 and 4
    Eigen::VectorXd e;
    CvUtils::computeMaxReprojectionErrors(cams, {o0, o1}, X, e);
    EXPECT_NEAR(e(0), 16, 1e-12);
    EXPECT_NEAR(e(1), 4, 1e-12);

    const Eigen::MatrixXd none = Eigen::MatrixXd::Constant(2, 2, kNaN);
    // With nothing observed the result is NaN and not 0, which would read as a perfect fit.
    EXPECT_TRUE(std::isnan(CvUtils::reprojectionErrors(cams, {none, none}, X, e)));
}

TEST(ReprojectionErrors, InvalidInputAndBadListIndices)
{
    LogCapture log;
    const std::vector<Eigen::MatrixXd> cams{camera({0, 0, 0}), camera({0, 0, 0})};
    Eigen::VectorXd e = Eigen::VectorXd::Ones(3);
    EXPECT_TRUE(std::isnan(CvUtils::computeMeanReprojectionErrors(cams, {Eigen::MatrixXd::Zero(2, 1)},
                                                                  Eigen::MatrixXd::Zero(3, 1), e)));
    EXPECT_EQ(e.size(), 0);
    CvUtils::computeMeanReprojectionErrors(cams, {Eigen::MatrixXd::Zero(2, 2), Eigen::MatrixXd::Zero(2, 1)},
                                           Eigen::MatrixXd::Zero(3, 1), e);
    EXPECT_EQ(e.size(), 0);
    EXPECT_EQ(log.count("Invalid input."), 2);

    // A point index beyond the points is left out and reported.
    log.clear();
    Eigen::MatrixXd X(3, 1);
    X << 0, 0, 1;
    // Camera 0 sees point 0 exactly and also names point 7, though only point 0 exists. Camera 1
    // is off by (3, 4), so the mean is (0 + 25) / 2 = 12.5, with the left-out entry not counted.
    const std::vector<ObservationList> lists{{{0, 0, 0}, {5, 5, 7}}, {{3, 4, 0}}};
    EXPECT_NEAR(CvUtils::computeReprojectionErrors(cams, lists, X, e), 12.5, 1e-12);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_NEAR(e(0), 12.5, 1e-12);
}

TEST(ReprojectionErrors, DenseAndListFormsAgreeOnASyntheticScene)
{
    const RingScene s(5, 200, 3, 0.5);
    std::vector<Eigen::MatrixXd> noisy = s.noisy;
    // Each affected point loses one of its five views, and j % 5 moves the gap through all
    // cameras. No point loses every view, which would make its mean NaN and fail the norm
    // comparison below.
    for (Eigen::Index j = 0; j < 200; j += 7)
        noisy[j % 5].col(j).setConstant(kNaN);
    Eigen::VectorXd a, b;
    const double ra = CvUtils::computeMeanReprojectionErrors(s.cameras, noisy, s.points, a);
    const double rb =
        CvUtils::computeMeanReprojectionErrors(s.cameras, CvUtils::observationMatricesToLists(noisy), s.points, b);
    EXPECT_NEAR(ra, rb, 1e-12);
    EXPECT_LT((a - b).norm(), 1e-9);
    // Two coordinates of 0.5 px noise: mean squared error near 0.5.
    EXPECT_NEAR(ra, 0.5, 0.1);
}

// Large enough for the parallel accumulation: each point's errors follow
// the camera order whatever the threads, as the dense form sums them.
TEST(ReprojectionErrors, ListFormMatchesTheDenseFormToTheBitAtAnyThreadCount)
{
    const RingScene s(6, 3000, 5, 0.7);
    std::vector<Eigen::MatrixXd> noisy = s.noisy;
    for (Eigen::Index j = 0; j < 3000; j += 5)
        noisy[static_cast<std::size_t>(j % 6)].col(j).setConstant(kNaN);
    const std::vector<ObservationList> lists = CvUtils::observationMatricesToLists(noisy);
    Eigen::VectorXd denseMean, denseMax;
    Eigen::MatrixXd denseMatrix;
    CvUtils::computeMeanReprojectionErrors(s.cameras, noisy, s.points, denseMean);
    CvUtils::computeMaxReprojectionErrors(s.cameras, noisy, s.points, denseMax);
    CvUtils::computeReprojectionErrorMatrix(s.cameras, noisy, s.points, denseMatrix);
    double total = 0.0;
    // The single-threaded run must come first, because it sets the total that the later runs are
    // compared with.
    for (int threads : {1, 4, 3}) {
        const VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
        Eigen::VectorXd mean, max;
        Eigen::MatrixXd matrix;
        const double r = CvUtils::computeMeanReprojectionErrors(s.cameras, lists, s.points, mean);
        CvUtils::computeMaxReprojectionErrors(s.cameras, lists, s.points, max);
        CvUtils::computeReprojectionErrorMatrix(s.cameras, lists, s.points, matrix);
        // Exact equality is intended, since a tolerance would hide a changed summation order. It
        // also relies on every point keeping at least one view, as NaN never equals NaN.
        EXPECT_TRUE(mean == denseMean) << threads;
        EXPECT_TRUE(max == denseMax) << threads;
        EXPECT_TRUE(matrix == denseMatrix) << threads;
        if (threads == 1)
            total = r;
        // The overall mean is compared between thread counts of the list form only, not with the
        // dense form's return value.
        EXPECT_EQ(r, total) << threads;
    }
}

// --- relative pose -------------------------------------------------------

namespace {

// Gives the matrix with skewOf(t) * v = t x v; its first row, for instance, yields t(1) * v(2) -
// t(2) * v(1).
Eigen::Matrix3d skewOf(const Eigen::Vector3d& t)
{
    Eigen::Matrix3d m;
    m << 0, -t(2), t(1), t(2), 0, -t(0), -t(1), t(0), 0;
    return m;
}

// For a point moving from the first camera to the second as X1 = R * X0 + t, the pixels satisfy
// x1^T * F * x0 = 0. K1 therefore stands on the left and K0 on the right, and swapping the cameras
// would transpose F.
Eigen::MatrixXd fundamental(const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1, const Eigen::Matrix3d& R,
                            const Eigen::Vector3d& t)
{
    return K1.inverse().transpose() * skewOf(t) * R * K0.inverse();
}

} // namespace

TEST(RelativePose, RecoversRotationAndTranslationDirection)
{
    const Eigen::Matrix3d K = VeskTest::intrinsicMatrix(1000, 640, 480);
    VeskTest::SyntheticRandom rng(21);
    for (int trial = 0; trial < 10; ++trial) {
        const Eigen::Matrix3d R = VeskTest::rotationFromAngles(
            rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3));
        Eigen::Vector3d t(rng.uniform(-1, 1), rng.uniform(-0.3, 0.3),
                          rng.uniform(-0.3, 0.3));
        // The baseline gets length 2, but scaling t only scales F, so its length cannot be
        // recovered. The result is therefore compared with t.normalized().
        t *= 2.0 / t.norm();
        Eigen::MatrixXd X(3, 200);
        // Depths of 8 to 14 keep the points in front of the second camera too, despite its
        // rotation and the baseline of 2.
        for (int j = 0; j < 200; ++j)
            X.col(j) = Eigen::Vector3d(rng.uniform(-3, 3), rng.uniform(-3, 3),
                                       rng.uniform(8, 14));
        Eigen::MatrixXd P0 = Eigen::MatrixXd::Zero(3, 4), P1(3, 4);
        P0.leftCols(3) = K;
        P1.leftCols(3) = K * R;
        P1.col(3) = K * t;
        const std::vector<Eigen::MatrixXd> pts{VeskTest::projectPoints(P0, X) + rng.gaussianMatrix(2, 200, 0.5),
                                               VeskTest::projectPoints(P1, X) + rng.gaussianMatrix(2, 200, 0.5)};
        for (bool useRays : {false, true}) {
            Eigen::MatrixXd Re;
            Eigen::VectorXd te;
            // F comes from the true pose while the points carry 0.5 px noise. The pose still has
            // to match to 1e-9, so it must come from F alone, with the points only deciding which
            // candidate is right.
            ASSERT_TRUE(CvUtils::relativePoseFromFundamental({K, K}, pts, fundamental(K, K, R, t), Re, te, useRays));
            EXPECT_LT((Re - R).norm(), 1e-9);
            EXPECT_LT((te - t.normalized()).norm(), 1e-9);
        }
    }
}

TEST(RelativePose, NeedsMoreThanHalfInFrontOfBothCameras)
{
    const Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d t(-1, 0, 0);
    Eigen::MatrixXd P0 = Eigen::MatrixXd::Identity(3, 4), P1 = camera(t);
    // Points in front of both cameras and one behind both.
    Eigen::MatrixXd X(3, 3);
    // The columns are (0.3, 0.2, 5), (-0.2, 0.1, 6) and (0.1, -0.3, -7). Projection divides by the
    // depth, so the point behind still gets ordinary image coordinates and only its triangulated
    // depth gives it away.
    X << 0.3, -0.2, 0.1, 0.2, 0.1, -0.3, 5, 6, -7;
    const Eigen::MatrixXd F = fundamental(K, K, R, t);
    Eigen::MatrixXd Re;
    Eigen::VectorXd te;

    // Two points, one of them behind: exactly half is not enough for any
    // candidate.
    const Eigen::MatrixXd two(X.leftCols(1)), behind(X.rightCols(1));
    Eigen::MatrixXd X2(3, 2);
    X2 << two, behind;
    EXPECT_FALSE(CvUtils::relativePoseFromFundamental(
        {K, K}, {VeskTest::projectPoints(P0, X2), VeskTest::projectPoints(P1, X2)}, F, Re, te, false));
    // Even on failure a unit translation and a proper rotation are written, so callers must go by
    // the return value and not by the look of the outputs.
    EXPECT_NEAR(te.norm(), 1.0, 1e-12);
    EXPECT_NEAR(Re.determinant(), 1.0, 1e-12);

    // With all three points, 2 of 3 lie in front, which is more than half.
    ASSERT_TRUE(CvUtils::relativePoseFromFundamental({K, K}, {VeskTest::projectPoints(P0, X), VeskTest::projectPoints(P1, X)},
                                                     F, Re, te, false));
    EXPECT_LT((Re - R).norm(), 1e-9);
    // t already has length 1 here, so it is compared without normalising.
    EXPECT_LT((te - t).norm(), 1e-9);

    // A single point must lie in front of both cameras.
    ASSERT_TRUE(CvUtils::relativePoseFromFundamental(
        {K, K}, {VeskTest::projectPoints(P0, X.leftCols(1)), VeskTest::projectPoints(P1, X.leftCols(1))}, F, Re, te, true));
    EXPECT_LT((te - t).norm(), 1e-9);
}

TEST(RelativePose, InvalidInputFails)
{
    LogCapture log;
    Eigen::MatrixXd R;
    Eigen::VectorXd t;
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(3, 3);
    EXPECT_FALSE(CvUtils::relativePoseFromFundamental({I}, {Eigen::MatrixXd::Zero(2, 3), Eigen::MatrixXd::Zero(2, 3)},
                                                      I, R, t, false));
    EXPECT_FALSE(CvUtils::relativePoseFromFundamental({I, I}, {Eigen::MatrixXd::Zero(2, 3), Eigen::MatrixXd::Zero(2, 2)},
                                                      I, R, t, false));
    // The refusals are for a single intrinsic matrix and for point sets of 3 and 2 columns, which
    // cannot be paired. R has stayed empty throughout.
    EXPECT_EQ(log.count("Invalid input."), 2);
    EXPECT_EQ(R.size(), 0);
}
