/*
 * Checks the bundle optimiser's projection derivatives, parameter updates and residual weights
 * against values worked out independently, then runs whole optimisations. Scenes come from
 * makeRingScene, and the optimiser gets their camera, distortion and point vectors and writes its
 * results back into them. The tests therefore copy the starting values first and read the outcome
 * from the same vectors afterwards. A derived class opens the single steps, so they can be called
 * without a full run.
 */
#include "VeskSBA/BundleOptimizer.h"

#include "SyntheticBundle.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using VeskSBA::BundleCamera;
using VeskSBA::BundleOptimizer;
using VeskSBA::LensDistortion;
using VeskSBA::VectorBlockArray;

// Opens the problem operations to the tests.
class OpenBundle : public BundleOptimizer {
public:
    using BundleOptimizer::BundleOptimizer;
    using BundleOptimizer::computeJacobian;
    using BundleOptimizer::computeWeights;
    using BundleOptimizer::getIntrinsicRange;
    using BundleOptimizer::getParameterNorm;
    using BundleOptimizer::updateCameras;
    using BundleOptimizer::updateIntrinsics;
};

// Owns the vectors an optimiser works on in place, so it has to outlive that optimiser. ci and pi
// have one entry per observation, groups one per camera.
struct Small {
    std::vector<LensDistortion> dist;
    std::vector<BundleCamera> cams;
    std::vector<Eigen::Vector3d> pts;
    std::vector<Eigen::Vector2d> obs;
    std::vector<int> ci, pi, groups;
};

Small makeSmall()
{
    SceneOptions o;
    o.cameras = 6;
    o.points = 60;
    o.groupCount = 2;
    o.wrongFraction = 0.0;
    BundleScene s = makeRingScene(o);
    Small m{s.distortions, s.cameras, s.points, s.observations, s.cameraIndex, s.pointIndex, s.groups};
    // Nonzero coefficients make distortion contribute to the camera and point derivatives too;
    // with zeros, an error in those terms would go unnoticed.
    for (auto& d : m.dist)
        d << -0.04, 0.02, 0.003, 0.001, -0.002;
    for (auto& c : m.cams) {
        Eigen::Matrix3d K = c.K;
        // Unequal focal lengths expose a mix-up of the two axes and give the aspect ratio check a
        // ratio other than 1.
        K(1, 1) = 1.05 * K(0, 0);
        K(0, 1) = 0.0;
        c.setK(K);
    }
    return m;
}

// Compares each analytic column with a central difference of project, for three observations.
// Focal adjustment stays off, so a group has 2 principal point, 3 radial and 2 tangential
// parameters.
TEST(BundleModel, JacobianMatchesNumericDerivatives)
{
    Small m = makeSmall();
    OpenBundle opt(m.dist, m.cams, m.pts, 0, m.obs, m.ci, m.pi, m.groups, 2);
    opt.setAdjustPrincipalPoint(true);
    opt.setAdjustRadialDistortion(true);
    opt.setAdjustK3(true);
    opt.setAdjustTangentialDistortion(true);
    int first = 0, count = 0;
    opt.getIntrinsicRange(3, first, count);
    EXPECT_EQ(first, 7); // group 1, seven parameters per group
    EXPECT_EQ(count, 7);
    for (int i : {0, 17, 55}) {
        const int c = m.ci[static_cast<std::size_t>(i)];
        const int p = m.pi[static_cast<std::size_t>(i)];
        // Two rows for the two image coordinates. The matrices start uninitialised, so
        // computeJacobian has to write each entry through the maps.
        Eigen::MatrixXd cb(2, 6), pb(2, 3), ib(2, 7);
        opt.computeJacobian(VeskSBA::LMOptimizerSparse::BlockMap(cb.data(), cb.rows(), cb.cols()), VeskSBA::LMOptimizerSparse::BlockMap(pb.data(), pb.rows(), pb.cols()), VeskSBA::LMOptimizerSparse::BlockMap(ib.data(), ib.rows(), ib.cols()), c, p, i);
        const BundleCamera cam = m.cams[static_cast<std::size_t>(c)];
        const LensDistortion d = m.dist[static_cast<std::size_t>(c)];
        const Eigen::Vector3d X = m.pts[static_cast<std::size_t>(p)];
        // Small enough for a negligible truncation error, large enough for rounding: a coordinate
        // near 1000 is rounded by about 1e-13, which division by 2e-6 turns into about 1e-7, far
        // below the tolerance.
        const double h = 1e-6;
        auto projectWith = [&](const BundleCamera& k, const LensDistortion& dd, const Eigen::Vector3d& x) {
            return BundleOptimizer::project(k, dd, x);
        };
        for (int a = 0; a < 6; ++a) {
            BundleCamera plus = cam, minus = cam;
            if (a < 3) {
                plus.setTranslation(cam.t + h * Eigen::Vector3d::Unit(a));
                minus.setTranslation(cam.t - h * Eigen::Vector3d::Unit(a));
            } else {
                // The increment multiplies R from the left and leaves t alone. updateCameras must
                // use the same convention, or its steps would not fit these derivatives.
                plus.setRotation(Eigen::AngleAxisd(h, Eigen::Vector3d::Unit(a - 3)).toRotationMatrix() * cam.R);
                minus.setRotation(Eigen::AngleAxisd(-h, Eigen::Vector3d::Unit(a - 3)).toRotationMatrix() * cam.R);
            }
            const Eigen::Vector2d num = (projectWith(plus, d, X) - projectWith(minus, d, X)) / (2 * h);
            // The bound is absolute for small columns and relative for large ones: a norm of 0
            // allows 1e-4, a norm of 500 about 0.05.
            EXPECT_LT((num - cb.col(a)).norm(), 1e-4 * (1.0 + num.norm())) << "camera column " << a;
        }
        for (int a = 0; a < 3; ++a) {
            const Eigen::Vector2d num =
                (projectWith(cam, d, X + h * Eigen::Vector3d::Unit(a)) - projectWith(cam, d, X - h * Eigen::Vector3d::Unit(a))) /
                (2 * h);
            EXPECT_LT((num - pb.col(a)).norm(), 1e-4 * (1.0 + num.norm())) << "point column " << a;
        }
        // Principal point, then k1 k2 k3, then p1 p2.
        for (int a = 0; a < 7; ++a) {
            BundleCamera kp = cam, km = cam;
            LensDistortion dp = d, dm = d;
            if (a < 2) {
                Eigen::Matrix3d K = cam.K;
                K(a, 2) += h;
                kp.setK(K);
                // K already holds +h here, so taking off 2h leaves -h.
                K(a, 2) -= 2 * h;
                km.setK(K);
            } else {
                // Columns 2 to 6 map to coefficients 0 to 4; column 5, for example, is p1 at index
                // 3.
                dp[a - 2] += h;
                dm[a - 2] -= h;
            }
            const Eigen::Vector2d num = (projectWith(kp, dp, X) - projectWith(km, dm, X)) / (2 * h);
            EXPECT_LT((num - ib.col(a)).norm(), 1e-4 * (1.0 + num.norm())) << "intrinsic column " << a;
        }
    }
}

TEST(BundleModel, IntrinsicUpdatesFollowTheGroup)
{
    Small m = makeSmall();
    // Holding a camera freezes its pose, but its K and distortion still follow the group, so the
    // loop below expects camera 2 to change as well.
    m.cams[2].fixed = true; // group 0
    OpenBundle opt(m.dist, m.cams, m.pts, 0, m.obs, m.ci, m.pi, m.groups, 2);
    opt.setAdjustFocal(true);
    opt.setAdjustK3(true); // radial block of three, only k3 moves
    // One focal length plus the radial block of three gives 4 per group, 8 for two groups.
    ASSERT_EQ(opt.getIntrinsicsPerGroup(), 4);
    ASSERT_EQ(opt.getIntrinsicCount(), 8);
    const std::vector<BundleCamera> before = m.cams;
    const std::vector<LensDistortion> distBefore = m.dist;
    Eigen::VectorXd delta(8);
    // Group 0 fills the first four entries and group 1 the last four, each as focal, k1, k2, k3.
    delta << 10.0, 0.0, 0.0, 0.01, -5.0, 0.0, 0.0, -0.02;
    opt.updateIntrinsics(delta);
    for (std::size_t c = 0; c < m.cams.size(); ++c) {
        const bool g0 = m.groups[c] == 0;
        const double df = g0 ? 10.0 : -5.0;
        // The increment applies to K(0, 0), and K(1, 1) scales along: 1000 and 1050 plus 10 become
        // 1010 and 1060.5.
        EXPECT_NEAR(m.cams[c].K(0, 0), before[c].K(0, 0) + df, 1e-9);
        // The aspect ratio stays.
        EXPECT_NEAR(m.cams[c].K(1, 1) / m.cams[c].K(0, 0), before[c].K(1, 1) / before[c].K(0, 0), 1e-12);
        EXPECT_EQ(m.dist[c][0], distBefore[c][0]);
        EXPECT_EQ(m.dist[c][1], distBefore[c][1]);
        EXPECT_NEAR(m.dist[c][2], distBefore[c][2] + (g0 ? 0.01 : -0.02), 1e-15);
        // Kinv is stored beside K, so an update that changes K has to renew it.
        EXPECT_LT((m.cams[c].Kinv * m.cams[c].K - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-12);
    }
    // The held camera: no intrinsic columns, pose untouched by updates.
    int first = 0, count = 0;
    opt.getIntrinsicRange(2, first, count);
    EXPECT_EQ(count, 0);
    VectorBlockArray d(6, 6);
    for (int c = 0; c < 6; ++c)
        d[c] << 0.1, 0.2, 0.3, 0.01, 0.02, 0.03;
    opt.updateCameras(d);
    EXPECT_EQ(m.cams[2].t, before[2].t);
    EXPECT_EQ(m.cams[2].R, before[2].R);
    EXPECT_NE(m.cams[1].t, before[1].t);
}

TEST(BundleModel, TinyRotationIncrementAndRobustWeights)
{
    Small m = makeSmall();
    OpenBundle opt(m.dist, m.cams, m.pts, 0, m.obs, m.ci, m.pi, m.groups, 2);
    opt.setAdjustPositions(false);
    const Eigen::Matrix3d R = m.cams[1].R;
    VectorBlockArray d(6, 6);
    // A tiny increment still turns the camera (by its own angle), on both
    // sides of the switch to the series.
    d[1] << 1.0, 1.0, 1.0, 1e-6, 0.0, 0.0;
    opt.updateCameras(d);
    // Multiplying by the old transpose isolates the increment. A turn about x has its sine at (2,
    // 1), which equals the angle here to far below 1e-15.
    EXPECT_NEAR((m.cams[1].R * R.transpose())(2, 1), 1e-6, 1e-15);
    const Eigen::Matrix3d R1 = m.cams[1].R;
    d[1] << 0.0, 0.0, 0.0, 0.0, 0.0, 1e-3;
    opt.updateCameras(d);
    // The sine of 1e-3 is about 1.7e-10 less than the angle, so this tolerance rejects a
    // first-order rotation.
    EXPECT_NEAR((m.cams[1].R * R1.transpose())(1, 0), std::sin(1e-3), 1e-12);
    // Identity plus the skew matrix would have determinant 1 + 1e-6 and fail.
    EXPECT_NEAR((m.cams[1].R * R1.transpose()).determinant(), 1.0, 1e-14);

    // Threshold 2: lengths 1, 2 and 8.
    std::vector<double> thresholds(m.obs.size(), 2.0);
    opt.setWeights(thresholds);
    VectorBlockArray r(static_cast<int>(m.obs.size()), 2);
    r[0] << 0.6, 0.8;
    r[1] << 1.2, 1.6;
    r[2] << 0.0, 8.0;
    Eigen::VectorXd w;
    // Lengths up to and including the threshold keep weight 1. Beyond it the weight matches the
    // square root of threshold over length: sqrt(2 / 8) = 0.5.
    opt.computeWeights(r, w);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_DOUBLE_EQ(w[2], 0.5);
}

TEST(BundleModel, PointRefinementWithHeldCameras)
{
    Small m = makeSmall();
    for (auto& c : m.cams)
        c.fixed = true;
    // One point seen by every camera that sees point 5, measured exactly.
    std::vector<Eigen::Vector3d> point{m.pts[5]};
    std::vector<Eigen::Vector2d> obs;
    std::vector<int> ci, pi;
    for (std::size_t i = 0; i < m.ci.size(); ++i)
        if (m.pi[i] == 5) {
            // Projecting with the same model makes the residual zero at the true point, so the
            // tight bound below can be reached.
            obs.push_back(BundleOptimizer::project(m.cams[static_cast<std::size_t>(m.ci[i])], m.dist[static_cast<std::size_t>(m.ci[i])], m.pts[5]));
            ci.push_back(m.ci[i]);
            // The list handed over holds a single point, so its index is 0; camera indices stay
            // valid because all cameras are passed.
            pi.push_back(0);
        }
    // One view gives two equations for three unknowns, so at least two are needed.
    ASSERT_GE(obs.size(), 2u);
    const Eigen::Vector3d truth = point[0];
    point[0] += Eigen::Vector3d(0.05, -0.04, 0.03);
    const std::vector<BundleCamera> before = m.cams;
    std::vector<int> zeros(m.cams.size(), 0);
    OpenBundle opt(m.dist, m.cams, point, 0, obs, ci, pi, zeros, 0);
    opt.setAdjustRotations(false);
    opt.setAdjustPositions(false);
    opt.setIterations(10, 50);
    opt.setMultithreaded(false);
    EXPECT_TRUE(opt.optimize());
    EXPECT_LT((point[0] - truth).norm(), 1e-7);
    for (std::size_t c = 0; c < m.cams.size(); ++c) {
        EXPECT_EQ(m.cams[c].R, before[c].R);
        EXPECT_EQ(m.cams[c].t, before[c].t);
        EXPECT_EQ(m.cams[c].K, before[c].K);
    }
    // Only the point is free: the norm is that of the point.
    EXPECT_NEAR(opt.getParameterNorm(), (truth + Eigen::Vector3d(0.05, -0.04, 0.03)).norm(), 1e-12);
}

} // namespace

namespace {

// Above the size where the optimiser uses threads: the threaded run gives
// exactly the serial result.
TEST(BundleModel, ThreadedRunEqualsSerialRun)
{
    SceneOptions o;
    o.cameras = 12;
    o.points = 10000;
    o.seed = 17;
    o.focalError = 0.002;
    const BundleScene s = makeRingScene(o);
    // With fewer observations both runs could be serial, and the comparison would prove nothing.
    ASSERT_GT(s.observations.size(), 32768u);
    for (bool schur : {false, true}) {
        std::vector<BundleScene> out;
        for (bool threads : {false, true}) {
            // Each run needs its own copy, since the optimiser overwrites the scene it is given.
            BundleScene t = s;
            BundleOptimizer opt(t.distortions, t.cameras, t.points, 0, t.observations, t.cameraIndex, t.pointIndex,
                                t.groups, t.groupCount);
            opt.setAdjustFocal(true);
            opt.setWeights(t.thresholds);
            opt.setIterations(3, 3);
            opt.setMultithreaded(threads);
            opt.setUseSchurComplement(schur);
            EXPECT_TRUE(opt.optimize());
            out.push_back(t);
        }
        // out[0] is the serial run and out[1] the threaded one, both with the same solver setting.
        // Equality is exact because floating-point sums depend on their order, so a
        // thread-dependent order of summation could show up here.
        for (std::size_t c = 0; c < s.cameras.size(); ++c) {
            EXPECT_EQ(out[0].cameras[c].R, out[1].cameras[c].R);
            EXPECT_EQ(out[0].cameras[c].t, out[1].cameras[c].t);
            EXPECT_EQ(out[0].cameras[c].K, out[1].cameras[c].K);
        }
        EXPECT_EQ(out[0].points, out[1].points);
    }
}

} // namespace
