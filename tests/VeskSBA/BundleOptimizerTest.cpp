#include "VeskSBA/BundleOptimizer.h"

#include "SyntheticBundle.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"

#include <Eigen/Geometry>
#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using VeskSBA::BundleCamera;
using VeskSBA::BundleOptimizer;
using VeskSBA::LensDistortion;
using VeskSBA::VectorBlockArray;

// The optimiser's camera model, templated for Ceres: x_camera = Rot(w) R0 X + t.
template <typename T>
void projectModel(const Eigen::Matrix3d& R0, const T* camera, const T* X, const T& fx, const T& fy, double cx,
                  double cy, const T& k1, const T& k2, double k3, double p1, double p2, T* uv)
{
    T y0[3];
    for (int i = 0; i < 3; ++i)
        y0[i] = R0(i, 0) * X[0] + R0(i, 1) * X[1] + R0(i, 2) * X[2];
    T y[3];
    ceres::AngleAxisRotatePoint(camera + 3, y0, y);
    for (int i = 0; i < 3; ++i)
        y[i] += camera[i];
    const T x = y[0] / y[2];
    const T v = y[1] / y[2];
    const T r2 = x * x + v * v;
    const T radial = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    const T xd = x * radial + 2.0 * p1 * x * v + p2 * (r2 + 2.0 * x * x);
    const T yd = v * radial + p1 * (r2 + 2.0 * v * v) + 2.0 * p2 * x * v;
    uv[0] = fx * xd + cx;
    uv[1] = fy * yd + cy;
}

struct PoseCost {
    Eigen::Matrix3d R0;
    Eigen::Matrix3d K;
    LensDistortion d;
    Eigen::Vector2d observed;
    template <typename T>
    bool operator()(const T* camera, const T* X, T* r) const
    {
        T uv[2];
        projectModel(R0, camera, X, T(K(0, 0)), T(K(1, 1)), K(0, 2), K(1, 2), T(d[0]), T(d[1]), d[2], d[3], d[4], uv);
        r[0] = uv[0] - observed.x();
        r[1] = uv[1] - observed.y();
        return true;
    }
};

// Intrinsics per group: focal (fx = fy) and k1, k2.
struct IntrinsicCost {
    Eigen::Matrix3d R0;
    Eigen::Matrix3d K;
    LensDistortion d;
    Eigen::Vector2d observed;
    template <typename T>
    bool operator()(const T* camera, const T* X, const T* intr, T* r) const
    {
        T uv[2];
        projectModel(R0, camera, X, intr[0], intr[0], K(0, 2), K(1, 2), intr[1], intr[2], d[2], d[3], d[4], uv);
        r[0] = uv[0] - observed.x();
        r[1] = uv[1] - observed.y();
        return true;
    }
};

// Half the sum of Huber costs, as Ceres reports it.
double huberCost(const BundleScene& s)
{
    double cost = 0.0;
    for (std::size_t i = 0; i < s.observations.size(); ++i) {
        const int c = s.cameraIndex[i];
        const Eigen::Vector2d r = BundleOptimizer::project(s.cameras[static_cast<std::size_t>(c)],
                                                           s.distortions[static_cast<std::size_t>(c)],
                                                           s.points[static_cast<std::size_t>(s.pointIndex[i])]) -
                                  s.observations[i];
        const double sq = r.squaredNorm();
        const double d = s.thresholds[i];
        cost += sq <= d * d ? sq : 2.0 * d * std::sqrt(sq) - d * d;
    }
    return 0.5 * cost;
}

// Ceres on the same problem; returns its final cost.
double solveWithCeres(const BundleScene& start, bool intrinsics, bool holdFirstCamera)
{
    std::vector<std::array<double, 6>> cams(start.cameras.size());
    std::vector<std::array<double, 3>> pts(start.points.size());
    std::vector<std::array<double, 3>> intr(static_cast<std::size_t>(start.groupCount));
    for (std::size_t c = 0; c < cams.size(); ++c)
        cams[c] = {start.cameras[c].t.x(), start.cameras[c].t.y(), start.cameras[c].t.z(), 0.0, 0.0, 0.0};
    for (std::size_t p = 0; p < pts.size(); ++p)
        pts[p] = {start.points[p].x(), start.points[p].y(), start.points[p].z()};
    for (std::size_t c = 0; c < start.cameras.size(); ++c) {
        const int g = start.groups[c];
        intr[static_cast<std::size_t>(g)] = {start.cameras[c].K(0, 0), start.distortions[c][0], start.distortions[c][1]};
    }
    ceres::Problem problem;
    for (std::size_t i = 0; i < start.observations.size(); ++i) {
        const std::size_t c = static_cast<std::size_t>(start.cameraIndex[i]);
        const std::size_t p = static_cast<std::size_t>(start.pointIndex[i]);
        auto* loss = new ceres::HuberLoss(start.thresholds[i]);
        if (intrinsics) {
            auto* f = new IntrinsicCost{start.cameras[c].R, start.cameras[c].K, start.distortions[c], start.observations[i]};
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<IntrinsicCost, 2, 6, 3, 3>(f), loss, cams[c].data(),
                                     pts[p].data(), intr[static_cast<std::size_t>(start.groups[c])].data());
        } else {
            auto* f = new PoseCost{start.cameras[c].R, start.cameras[c].K, start.distortions[c], start.observations[i]};
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<PoseCost, 2, 6, 3>(f), loss, cams[c].data(),
                                     pts[p].data());
        }
    }
    if (holdFirstCamera)
        problem.SetParameterBlockConstant(cams[0].data());
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_SCHUR;
    options.max_num_iterations = 60;
    options.function_tolerance = 1e-10;
    options.gradient_tolerance = 1e-12;
    options.parameter_tolerance = 1e-12;
    options.num_threads = 1;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    return summary.final_cost;
}

struct BundleRun {
    BundleScene scene;
    double cost;
    int iterations;
    int status;
};

BundleRun runOptimizer(BundleScene s, bool intrinsics, bool schur, bool threads)
{
    BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex, s.groups,
                        s.groupCount);
    if (intrinsics) {
        opt.setAdjustFocal(true);
        opt.setAdjustRadialDistortion(true);
    }
    opt.setWeights(s.thresholds);
    opt.setIterations(10, 50);
    opt.setMultithreaded(threads);
    opt.setUseSchurComplement(schur);
    EXPECT_TRUE(opt.optimize());
    BundleRun r{s, 0.0, opt.getIterationCount(), opt.getStatus()};
    r.cost = huberCost(r.scene);
    return r;
}

TEST(BundleOptimizer, PosesAndPointsMatchCeres)
{
    SceneOptions o;
    o.seed = 3;
    BundleScene s = makeRingScene(o);
    s.cameras[0].fixed = true;
    ASSERT_GT(s.observations.size(), 5000u);
    ASSERT_GT(s.wrong.size(), 10u);
    const double startCost = huberCost(s);
    const double ceresCost = solveWithCeres(s, false, true);
    for (bool schur : {false, true}) {
        const BundleRun r = runOptimizer(s, false, schur, true);
        EXPECT_LT(r.cost, 0.1 * startCost);
        EXPECT_NEAR(r.cost, ceresCost, 0.01 * ceresCost) << "schur " << schur;
        // Camera 0 is held; the others come back close to the truth.
        EXPECT_EQ(r.scene.cameras[0].t, s.cameras[0].t);
        for (std::size_t c = 1; c < s.cameras.size(); ++c)
            EXPECT_LT((r.scene.cameras[c].center - s.trueCameras[c].center).norm(), 0.05);
    }
}

// Noise of half the threshold and gross errors put many observations beyond
// it. The error the damping loop judges the steps by is the Huber cost the
// steps minimise (twice Ceres' cost), so the run gets as low as Ceres
// instead of stalling where the two disagree.
TEST(BundleOptimizer, ErrorIsTheHuberCostOfTheSteps)
{
    SceneOptions o;
    o.seed = 3;
    o.wrongFraction = 0.02;
    BundleScene s = makeRingScene(o);
    s.cameras[0].fixed = true;
    const double ceresCost = solveWithCeres(s, false, true);
    for (bool schur : {false, true}) {
        BundleScene t = s;
        BundleOptimizer opt(t.distortions, t.cameras, t.points, 0, t.observations, t.cameraIndex, t.pointIndex,
                            t.groups, t.groupCount);
        opt.setWeights(t.thresholds);
        opt.setIterations(1, 100);
        opt.setUseSchurComplement(schur);
        ASSERT_TRUE(opt.optimize());
        const VeskSBA::LMSummary& summary = opt.getSummary();
        EXPECT_NEAR(summary.initialCost, 2.0 * huberCost(s), 1e-9 * summary.initialCost);
        EXPECT_NEAR(summary.finalCost, 2.0 * huberCost(t), 1e-9 * summary.finalCost);
        EXPECT_LT(huberCost(t), (1.0 + 1e-6) * ceresCost) << "schur " << schur << ": " << summary.brief();
        EXPECT_NE(summary.termination, VeskSBA::LMSummary::Termination::DampingCap) << summary.brief();
    }
}

TEST(BundleOptimizer, SharedIntrinsicsMatchCeres)
{
    SceneOptions o;
    o.seed = 5;
    o.groupCount = 2;
    o.focalError = 0.01;
    o.k1Error = 0.01;
    BundleScene s = makeRingScene(o);
    const double ceresCost = solveWithCeres(s, true, false);
    const BundleRun r = runOptimizer(s, true, false, true);
    EXPECT_NEAR(r.cost, ceresCost, 0.01 * ceresCost);
    // Cameras of one group leave with equal intrinsics, near the truth.
    for (std::size_t c = 0; c < s.cameras.size(); ++c) {
        const std::size_t first = static_cast<std::size_t>(s.groups[c]);
        EXPECT_EQ(r.scene.cameras[c].K, r.scene.cameras[first].K);
        EXPECT_EQ(r.scene.distortions[c], r.scene.distortions[first]);
        EXPECT_EQ(r.scene.cameras[c].K(0, 0), r.scene.cameras[c].K(1, 1));
    }
}

// The deviations of the intrinsics come from a sum over the points that
// several threads share out by columns: one thread and three give them bit
// for bit, every refined parameter determined by the ring's views.
TEST(BundleOptimizer, IntrinsicDeviationsDoNotDependOnTheThreads)
{
    SceneOptions o;
    o.seed = 7;
    o.groupCount = 2;
    BundleScene s = makeRingScene(o);
    s.cameras[0].fixed = true;
    ASSERT_GT(s.observations.size(), 5000u);
    std::vector<Eigen::VectorXd> deviations;
    for (const int threads : {1, 3}) {
        const VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
        BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex,
                            s.groups, s.groupCount);
        opt.setAdjustFocal(true);
        opt.setAdjustPrincipalPoint(true);
        opt.setAdjustRadialDistortion(true);
        opt.setAdjustTangentialDistortion(true);
        opt.setWeights(s.thresholds);
        deviations.push_back(opt.intrinsicStandardDeviations());
    }
    ASSERT_EQ(deviations[0].size(), 2 * 8);
    EXPECT_EQ(deviations[0], deviations[1]);
    for (Eigen::Index k = 0; k < deviations[0].size(); ++k) {
        // k3 is not refined: no observation moves it.
        if (k % 8 == 5)
            EXPECT_EQ(deviations[0][k], 0.0) << k;
        else
            EXPECT_TRUE(std::isfinite(deviations[0][k]) && deviations[0][k] > 0.0) << k << " " << deviations[0][k];
    }
}

// Over repeated noise on the ring (least squares, the focal length refined)
// per camera the mean of its centre's squared error after a similarity
// alignment to the truth over its predicted variance; noise(camera) is the
// pixel noise of that camera's observations.
std::vector<double> centreErrorRatios(const BundleScene& truth, const std::function<double(int)>& noise)
{
    const int n = static_cast<int>(truth.cameras.size());
    std::mt19937 rng(17);
    std::normal_distribution<double> pixel(0.0, 1.0);
    std::vector<double> ratio(static_cast<std::size_t>(n), 0.0);
    const int trials = 40;
    for (int trial = 0; trial < trials; ++trial) {
        BundleScene s = truth;
        s.cameras = s.trueCameras;
        s.points = s.truePoints;
        for (std::size_t i = 0; i < s.observations.size(); ++i) {
            const int c = s.cameraIndex[i];
            const double sigma = noise(c);
            s.observations[i] = BundleOptimizer::project(s.trueCameras[static_cast<std::size_t>(c)],
                                                         s.distortions[static_cast<std::size_t>(c)],
                                                         s.truePoints[static_cast<std::size_t>(s.pointIndex[i])]) +
                                sigma * Eigen::Vector2d(pixel(rng), pixel(rng));
        }
        std::fill(s.thresholds.begin(), s.thresholds.end(), 1e3);
        BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex,
                            s.groups, s.groupCount);
        opt.setAdjustFocal(true);
        opt.setWeights(s.thresholds);
        opt.setIterations(5, 50);
        EXPECT_TRUE(opt.optimize());
        const Eigen::VectorXd sigma = opt.centreStandardDeviations();
        EXPECT_EQ(sigma.size(), n);
        if (sigma.size() != n)
            return ratio;
        Eigen::Matrix3Xd ours(3, n), real(3, n);
        for (int c = 0; c < n; ++c) {
            ours.col(c) = s.cameras[static_cast<std::size_t>(c)].center;
            real.col(c) = s.trueCameras[static_cast<std::size_t>(c)].center;
        }
        const Eigen::Matrix4d T = Eigen::umeyama(ours, real, true);
        for (int c = 0; c < n; ++c) {
            EXPECT_TRUE(std::isfinite(sigma[c]) && sigma[c] > 0.0) << c;
            const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * ours.col(c) + T.block<3, 1>(0, 3);
            // The deviations are in the adjusted scene's units.
            const double scale = std::cbrt(T.topLeftCorner<3, 3>().determinant());
            ratio[static_cast<std::size_t>(c)] +=
                (aligned - real.col(c)).squaredNorm() / std::pow(scale * sigma[c], 2) / trials;
        }
    }
    return ratio;
}

// The centres' deviations describe the errors the adjustment leaves: with
// the same noise everywhere the squared error of each centre averages its
// predicted variance; with one photograph eight times as noisy as the others
// (whose centre the residuals' pooled variance alone places too well) no
// centre's deviation understates its error, and the noisy one's error
// averages its variance. A held camera gives none.
TEST(BundleOptimizer, CentreDeviationsMatchTheErrorsAfterAlignment)
{
    SceneOptions o;
    o.seed = 3;
    o.cameras = 8;
    o.points = 400;
    BundleScene truth = makeRingScene(o);
    const int n = static_cast<int>(truth.cameras.size());
    {
        const std::vector<double> ratio = centreErrorRatios(truth, [](int) { return 0.5; });
        double all = 0.0;
        for (int c = 0; c < n; ++c) {
            const double mean = ratio[static_cast<std::size_t>(c)];
            all += mean / n;
            EXPECT_GT(mean, 0.4) << "camera " << c;
            EXPECT_LT(mean, 2.0) << "camera " << c;
        }
        EXPECT_NEAR(all, 1.0, 0.25);
    }
    {
        const std::vector<double> ratio = centreErrorRatios(truth, [](int c) { return c == 0 ? 4.0 : 0.5; });
        for (int c = 0; c < n; ++c)
            EXPECT_LT(ratio[static_cast<std::size_t>(c)], 2.0) << "one noisy photograph: camera " << c;
        EXPECT_NEAR(ratio[0], 1.0, 0.4) << "one noisy photograph";
    }

    BundleScene s = truth;
    s.cameras[2].fixed = true;
    BundleOptimizer held(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex, s.groups,
                         s.groupCount);
    EXPECT_TRUE(held.centreStandardDeviations().array().isNaN().all());
}

// On a small problem the residuals the adjustment leaves fall short of the
// noise by more than the points' share: 70 points on the ring, 163
// observations, where the poses and the focal length take a third of the
// residuals' freedom. The robust deviations allow for that, so one photograph
// sixteen times as noisy as the others still gets its centre's error right.
TEST(BundleOptimizer, CentreDeviationsOfANoisyPhotographAllowForTheAdjustedParameters)
{
    SceneOptions o;
    o.seed = 5;
    o.cameras = 8;
    o.points = 70;
    const BundleScene truth = makeRingScene(o);
    ASSERT_LT(truth.observations.size(), 200u);
    const std::vector<double> ratio = centreErrorRatios(truth, [](int c) { return c == 0 ? 8.0 : 0.5; });
    EXPECT_NEAR(ratio[0], 1.0, 0.3);
}

// Every camera with its own focal length and distortion, as in the BAL
// problems: the focal length (in pixels) and the distortion terms are damped
// on their own scale as the poses are, so the start's 3 % focal error is
// gone within a few steps and few steps are rejected.
TEST(BundleOptimizer, PerCameraIntrinsicsConvergeInFewSteps)
{
    SceneOptions o;
    o.seed = 11;
    o.cameras = 10;
    o.points = 1500;
    o.groupCount = o.cameras;
    o.noise = 0.0;
    o.wrongFraction = 0.0;
    o.focalError = 0.03;
    o.k1Error = 0.02;
    const BundleScene s = makeRingScene(o);
    const double startCost = huberCost(s);
    for (bool schur : {false, true}) {
        BundleScene t = s;
        BundleOptimizer opt(t.distortions, t.cameras, t.points, 0, t.observations, t.cameraIndex, t.pointIndex,
                            t.groups, t.groupCount);
        opt.setAdjustFocal(true);
        opt.setAdjustRadialDistortion(true);
        opt.setWeights(t.thresholds);
        opt.setIterations(1, 20);
        opt.setUseSchurComplement(schur);
        ASSERT_TRUE(opt.optimize());
        const VeskSBA::LMSummary& summary = opt.getSummary();
        EXPECT_LT(huberCost(t), 1e-12 * startCost) << "schur " << schur << ": " << summary.brief();
        EXPECT_LE(summary.iterations, 8) << "schur " << schur << ": " << summary.brief();
        EXPECT_LE(summary.rejectedSteps, 2) << "schur " << schur << ": " << summary.brief();
        for (std::size_t c = 0; c < t.cameras.size(); ++c)
            EXPECT_NEAR(t.cameras[c].K(0, 0) / s.trueCameras[c].K(0, 0), 1.0, 1e-6) << "camera " << c;
    }
}

// Records every step handed to the updates.
class RecordingOptimizer : public BundleOptimizer {
public:
    using BundleOptimizer::BundleOptimizer;
    std::vector<Eigen::VectorXd> steps;

protected:
    void updateCameras(const VectorBlockArray& d) override
    {
        record(d);
        BundleOptimizer::updateCameras(d);
    }
    void updatePoints(const VectorBlockArray& d) override
    {
        record(d);
        BundleOptimizer::updatePoints(d);
    }
    void updateIntrinsics(const Eigen::VectorXd& d) override
    {
        steps.push_back(d);
        BundleOptimizer::updateIntrinsics(d);
    }

private:
    void record(const VectorBlockArray& d)
    {
        Eigen::VectorXd v(d.count() * d.length());
        for (int i = 0; i < d.count(); ++i)
            v.segment(i * d.length(), d.length()) = d[i];
        steps.push_back(v);
    }
};

TEST(BundleOptimizer, WholeSystemAndSchurStepsAgree)
{
    SceneOptions o;
    o.seed = 9;
    o.points = 800;
    o.groupCount = 2;
    o.focalError = 0.005;
    BundleScene s = makeRingScene(o);
    s.cameras[3].fixed = true;
    std::vector<std::vector<Eigen::VectorXd>> steps;
    for (bool schur : {false, true}) {
        BundleScene t = s;
        RecordingOptimizer opt(t.distortions, t.cameras, t.points, 2, t.observations, t.cameraIndex, t.pointIndex,
                               t.groups, t.groupCount);
        opt.setAdjustFocal(true);
        opt.setAdjustPrincipalPoint(true);
        opt.setAdjustRadialDistortion(true);
        opt.setAdjustK3(true);
        opt.setAdjustTangentialDistortion(true);
        opt.setWeights(t.thresholds);
        opt.setIterations(6, 6);
        opt.setTau(1e-4);
        opt.setUseSchurComplement(schur);
        opt.optimize();
        steps.push_back(opt.steps);
    }
    ASSERT_EQ(steps[0].size(), steps[1].size());
    ASSERT_GE(steps[0].size(), 9u);
    for (std::size_t k = 0; k < steps[0].size(); ++k) {
        const double scale = steps[0][k].cwiseAbs().maxCoeff();
        EXPECT_LT((steps[0][k] - steps[1][k]).cwiseAbs().maxCoeff(), 1e-9 * scale) << "step " << k;
    }
}

} // namespace

TEST(BundleOptimizer, TinyRotationStepsStillTurnTheCameras)
{
    // Noiseless, points held at the truth, cameras turned by some 1e-7 rad:
    // only rotation steps far below a microradian close the gap.
    SceneOptions o;
    o.seed = 4;
    o.points = 600;
    o.noise = 0.0;
    o.wrongFraction = 0.0;
    o.positionError = 0.0;
    o.rotationError = 2e-7;
    BundleScene s = makeRingScene(o);
    s.points = s.truePoints;
    BundleOptimizer opt(s.distortions, s.cameras, s.points, static_cast<int>(s.points.size()), s.observations,
                        s.cameraIndex, s.pointIndex, s.groups, s.groupCount);
    opt.setAdjustPositions(false);
    opt.setWeights(s.thresholds);
    opt.setIterations(1, 20);
    // Lightly damped steps: the first closes the gap, and no later one is left
    // to fall under the small-update stop.
    opt.setTau(1e-6);
    opt.setUseSchurComplement(true);
    ASSERT_TRUE(opt.optimize());
    double worst = 0.0;
    for (std::size_t c = 0; c < s.cameras.size(); ++c)
        worst = std::max(worst, Eigen::AngleAxisd(s.cameras[c].R * s.trueCameras[c].R.transpose()).angle());
    EXPECT_LT(worst, 1e-10);
}

// A trial keeps every point on its side of the cameras that see it: a point
// carried past infinity onto the far side (where it projects to the same
// pixels) or through a camera's plane takes back its step, a point moved on
// its side keeps it, and the cameras keep theirs.
class TrialProbe : public BundleOptimizer {
public:
    using BundleOptimizer::BundleOptimizer;
    using BundleOptimizer::constrainTrial;
    using BundleOptimizer::saveState;
};

TEST(BundleOptimizer, TrialPointsStayOnTheirSideOfTheCameras)
{
    SceneOptions o;
    o.seed = 5;
    o.points = 200;
    BundleScene s = makeRingScene(o);
    TrialProbe probe(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex, s.groups,
                     s.groupCount);
    probe.saveState();
    const std::vector<Eigen::Vector3d> before = s.points;
    const BundleCamera& first = s.cameras[static_cast<std::size_t>(s.cameraIndex[0])];
    const int p = s.pointIndex[0];
    const std::size_t pi = static_cast<std::size_t>(p);
    // Past infinity: the mirror image through the camera centre, at 50 times
    // the distance (the same pixel in this camera).
    const Eigen::Vector3d farSide = first.center - 50.0 * (before[pi] - first.center);
    std::size_t q = 0;
    while (q == pi)
        ++q;
    const Eigen::Vector3d nudge(0.01, -0.02, 0.005);
    s.points[pi] = farSide;
    s.points[q] += nudge;
    const Eigen::Vector3d cameraShift(0.003, 0.0, 0.0);
    s.cameras[1].setTranslation(s.cameras[1].t + cameraShift);
    const Eigen::Vector3d movedCamera = s.cameras[1].t;
    EXPECT_NEAR((BundleOptimizer::project(first, s.distortions[static_cast<std::size_t>(s.cameraIndex[0])], farSide) -
                 BundleOptimizer::project(first, s.distortions[static_cast<std::size_t>(s.cameraIndex[0])], before[pi]))
                    .norm(),
                0.0, 1e-6);
    probe.constrainTrial();
    EXPECT_EQ(s.points[pi], before[pi]);
    EXPECT_EQ(s.points[q], before[q] + nudge);
    EXPECT_EQ(s.cameras[1].t, movedCamera);
    // Through the camera's plane: just behind it.
    s.points[pi] = first.center - 0.01 * (before[pi] - first.center);
    probe.constrainTrial();
    EXPECT_EQ(s.points[pi], before[pi]);
}

// Points seen by two neighbouring cameras whose rays miss each other by six
// thresholds: both observations lie beyond the threshold, where the Huber cost
// is linear, and each point lies in a nearly flat valley. The weighted squares
// curve where the cost does not, so even undamped steps cover a fraction of
// the valley each (some 450 iterations to its end); the run must reach the
// end of the valleys well inside its limit.
TEST(BundleOptimizer, PointsOfMissingRaysDoNotCrawl)
{
    SceneOptions o;
    o.seed = 4;
    o.points = 400;
    o.wrongFraction = 0.0;
    o.noise = 0.2;
    o.positionError = 0.01;
    o.rotationError = 0.001;
    BundleScene s = makeRingScene(o);
    s.cameras[0].fixed = true;
    const int cameras = static_cast<int>(s.cameras.size());
    for (int k = 0; k < 8; ++k) {
        const int a = 1 + k % (cameras - 2), b = a + 1;
        const BundleCamera& ca = s.trueCameras[static_cast<std::size_t>(a)];
        const BundleCamera& cb = s.trueCameras[static_cast<std::size_t>(b)];
        const Eigen::Vector3d X = (0.15 + 0.02 * k) * (ca.center + cb.center);
        const int p = static_cast<int>(s.points.size());
        s.points.push_back(X);
        // Opposite shifts across the epipolar lines.
        const Eigen::Vector2d shift(0.0, 3.0 * o.threshold);
        for (int c : {a, b}) {
            const std::size_t ci = static_cast<std::size_t>(c);
            s.observations.push_back(BundleOptimizer::project(s.trueCameras[ci], s.distortions[ci], X) +
                                     (c == a ? shift : Eigen::Vector2d(-shift)));
            s.cameraIndex.push_back(c);
            s.pointIndex.push_back(p);
            s.thresholds.push_back(o.threshold);
        }
    }
    const double ceresCost = solveWithCeres(s, false, true);
    for (bool schur : {false, true}) {
        BundleScene t = s;
        BundleOptimizer opt(t.distortions, t.cameras, t.points, 0, t.observations, t.cameraIndex, t.pointIndex,
                            t.groups, t.groupCount);
        opt.setWeights(t.thresholds);
        opt.setIterations(10, 150);
        opt.setUseSchurComplement(schur);
        ASSERT_TRUE(opt.optimize());
        const VeskSBA::LMSummary& summary = opt.getSummary();
        EXPECT_EQ(summary.termination, VeskSBA::LMSummary::Termination::SmallErrorChange)
            << "schur " << schur << ": " << summary.brief();
        EXPECT_LE(summary.iterations, 100) << "schur " << schur << ": " << summary.brief();
        EXPECT_GT(summary.extendedSteps, 0) << "schur " << schur << ": " << summary.brief();
        EXPECT_LT(huberCost(t), (1.0 + 1e-6) * ceresCost) << "schur " << schur << ": " << summary.brief();
    }
}
