/*
 * Checks ICPBundleOptimizer against synthetic point clouds whose true poses are known. The helpers
 * sample one analytic height field, cut or draw views from it and move them into local frames by
 * the inverse of their true pose, so a perfect run ends with the pose vector equal to the truth.
 * The optimiser works on the caller's pose vector: the tests pass start poses in, call optimize()
 * or refine(), and read the results from the same vector. Entry (i, j) of the neighbours matrix
 * lets view i be matched against view j, and a view whose row is zero keeps its pose. Further
 * tests drive the single steps directly, where matches must be made by computeResiduals(r, true)
 * before the Jacobian or the deviations are asked for.
 */
#include "VeskSBA/ICPBundleOptimizer.h"

#include "support/LogCapture.h"

using VeskTest::LogCapture;

#include "VeskCore/ProgressBar.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

using VeskSBA::ICPBundleOptimizer;
using Mode = ICPBundleOptimizer::Mode;
using Termination = VeskSBA::LMSummary::Termination;

// Only resetTicks and update leave a trace here, so a test can tell how often work was announced,
// with how many ticks, and how often it advanced. The remaining overrides do nothing.
class CountingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int t, const char* text) override
    {
        ++resets;
        ticks = t;
        lastText = text;
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char* text) override
    {
        ++updates;
        lastText = text;
    }
    void updateGlobal(const char*) override {}
    // Zero resets after optimize() on invalid input proves that it returned before announcing any
    // work.
    int resets = 0, updates = 0;
    unsigned int ticks = 0;
    std::string lastText;
};

// Height of the common test surface over (x, y), for example surface(0, 0) = 0 + 0 - 0 + 0.2 =
// 0.2. It bends in both directions, which is what pins a matched view down: on a plane a view
// could slide and turn about the normal unnoticed.
double surface(double x, double y)
{
    return 0.35 * std::sin(1.7 * x) * std::cos(1.3 * y) + 0.08 * x * x - 0.05 * x * y + 0.2 * std::cos(2.1 * y);
}

// Builds the rigid transform p -> R p + t, turning first and shifting afterwards. The axis may
// have any length but zero, since it is normalised here; with 0 degrees the result is a pure
// shift.
Eigen::Matrix4d motion(const Eigen::Vector3d& axis, double degrees, const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
    m.block<3, 1>(0, 3) = t;
    return m;
}

// Two noisy patches of the surface, each count points over x in
// [start, start + width] and y in [-1, 1]: the reference's (start0) in the
// common frame, the other's (start1) in the frame of a view moved by truth.
std::vector<Eigen::MatrixXd> twoPatches(unsigned seed, double sigma, int count, const Eigen::Matrix4d& truth,
                                        double start0, double start1, double width)
{
    // One generator feeds both patches in turn, so the second has its own random positions and
    // shares no sample with the first: matches are near neighbours on the surface, not identical
    // points.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<Eigen::MatrixXd> pts;
    for (int v = 0; v < 2; ++v) {
        Eigen::MatrixXd local(3, count);
        // Points are drawn in the common frame and taken into the view's own by this inverse, so
        // truth is the pose that brings them back. The explicit Matrix4d gives both branches of
        // the conditional a common type.
        const Eigen::Matrix4d inverse = v == 0 ? Eigen::Matrix4d::Identity() : Eigen::Matrix4d(truth.inverse());
        for (Eigen::Index k = 0; k < local.cols(); ++k) {
            // With starts -2.0 and -0.6 and a width of 2.6 the patches cover x in [-2.0, 0.6] and
            // [-0.6, 2.0], an overlap of 1.2.
            const double x = (v == 0 ? start0 : start1) + width * u(rng), y = -1.0 + 2.0 * u(rng);
            // The height is taken at the undisturbed x and y and noise is then added to all three
            // coordinates, so the samples scatter along the surface as well as off it.
            const Eigen::Vector3d p(x + noise(rng), y + noise(rng), surface(x, y) + noise(rng));
            local.col(k) = inverse.topLeftCorner<3, 3>() * p + inverse.block<3, 1>(0, 3);
        }
        pts.push_back(local);
    }
    return pts;
}

// The angle of the relative rotation a * b^T, which is the identity when both agree. It has no
// sign, and the translations play no part, so callers bound those separately.
double rotationErrorDegrees(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
    const Eigen::Matrix3d d = a.topLeftCorner<3, 3>() * b.topLeftCorner<3, 3>().transpose();
    return Eigen::AngleAxisd(d).angle() * 180.0 / M_PI;
}

// Four overlapping pieces of one sampled surface, each in its own
// coordinates (moved by up to 5 degrees); view 0 is the reference.
struct Clouds {
    // One 3 x N matrix per view, a point per column, in that view's own coordinates.
    std::vector<Eigen::MatrixXd> points;
    // truth[v] maps points[v] into the common frame, which is that of view 0.
    std::vector<Eigen::Matrix4d> truth;
    Eigen::MatrixXi neighbours;
};

// Cuts the views from one set of noiseless samples, so points in an overlap occur in several views
// as exact counterparts. That is why the recovery test can ask for 0.05 degrees and 2 mm.
Clouds makeClouds(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<Eigen::Vector3d> all;
    for (int k = 0; k < 2500; ++k) {
        const double x = u(rng), y = u(rng);
        all.emplace_back(x, y, surface(x, y));
    }
    Clouds c;
    // Each row is x from, x to, y from, y to. A box is 3.4 wide on a 4 x 4 area, so a view gets
    // about 2500 * (3.4 / 4)^2 = 1806 points, and the middle square from -1.4 to 1.4 is in all
    // four.
    const double boxes[4][4] = {{-2.0, 1.4, -2.0, 1.4}, {-1.4, 2.0, -2.0, 1.4}, {-2.0, 1.4, -1.4, 2.0}, {-1.4, 2.0, -1.4, 2.0}};
    const Eigen::Matrix4d moves[4] = {Eigen::Matrix4d::Identity(),
                                      motion({0.3, 1.0, 0.2}, 5.0, {0.08, -0.05, 0.04}),
                                      motion({1.0, -0.4, 0.5}, -4.0, {-0.06, 0.07, -0.05}),
                                      motion({-0.2, 0.3, 1.0}, 4.5, {0.05, 0.06, 0.08})};
    for (int v = 0; v < 4; ++v) {
        std::vector<Eigen::Vector3d> inside;
        for (const auto& p : all)
            if (p.x() >= boxes[v][0] && p.x() <= boxes[v][1] && p.y() >= boxes[v][2] && p.y() <= boxes[v][3])
                inside.push_back(p);
        // Local coordinates: the truth is the pose that maps them back.
        const Eigen::Matrix4d inverse = moves[v].inverse();
        Eigen::MatrixXd local(3, static_cast<Eigen::Index>(inside.size()));
        for (std::size_t k = 0; k < inside.size(); ++k)
            local.col(static_cast<Eigen::Index>(k)) = inverse.topLeftCorner<3, 3>() * inside[k] + inverse.block<3, 1>(0, 3);
        c.points.push_back(local);
        c.truth.push_back(moves[v]);
    }
    // The diagonal is set as well, but a view is not matched with itself:
    // DeviationRuleAndDistanceLimit counts 17 measurements for views of 5 and 12 points under a
    // matrix of ones.
    c.neighbours = Eigen::MatrixXi::Ones(4, 4);
    c.neighbours.row(0).setZero(); // the reference view is not adjusted
    return c;
}

TEST(ICPBundleOptimizer, RecoversFourCloudsOfOneSurface)
{
    // A limit of 0 does not mean that matches must coincide; far matches are then dropped by their
    // spread, as DeviationRuleAndDistanceLimit shows.
    for (double maxDistance : {0.0}) {
        const Clouds c = makeClouds(21);
        std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
        CountingProgress progress;
        ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, c.neighbours, maxDistance, &progress);
        ASSERT_TRUE(opt.isValid());
        opt.setIterations(10, 300);
        opt.setThresholds(1e-8, 1e-10, 1e-8);
        // Setting ICP_VERBOSE in the environment, to whatever value, prints the iterations of this
        // test.
        opt.setVerbose(std::getenv("ICP_VERBOSE") != nullptr);
        VeskCore::LogListenerOStream out;
        if (opt.isVerbose())
            VeskCore::Logger::instance().addListener(&out, 0);
        // A non-fatal check on purpose of the order: a failing ASSERT would leave the test here,
        // with the logger still holding a pointer to the listener that dies with this scope.
        EXPECT_TRUE(opt.optimize());
        VeskCore::Logger::instance().removeListener(&out);
        EXPECT_EQ(progress.resets, 1);
        EXPECT_EQ(progress.ticks, 300u);
        EXPECT_EQ(progress.lastText, "Bundle Adjustment");
        EXPECT_EQ(progress.updates, opt.getIterationCount());
        // Exact equality holds because the reference is left out of the update altogether, rather
        // than updated by a step near zero, which could leave rounding behind.
        EXPECT_EQ(poses[0], Eigen::MatrixXd::Identity(4, 4));
        for (int v = 1; v < 4; ++v) {
            const Eigen::Matrix4d pose = poses[static_cast<std::size_t>(v)];
            EXPECT_LT(rotationErrorDegrees(pose, c.truth[static_cast<std::size_t>(v)]), 0.05)
                << "view " << v << " maxDistance " << maxDistance;
            EXPECT_LT((pose.block<3, 1>(0, 3) - c.truth[static_cast<std::size_t>(v)].block<3, 1>(0, 3)).norm(), 2e-3);
            // Closeness to the truth alone would let a slight scale or shear pass, so
            // orthonormality is checked separately and far more tightly.
            EXPECT_LT((pose.topLeftCorner<3, 3>().transpose() * pose.topLeftCorner<3, 3>() - Eigen::Matrix3d::Identity())
                          .cwiseAbs()
                          .maxCoeff(),
                      1e-12);
        }
    }
}

// Two overlapping strips sampled apart, the second slid 4 cm along them, as
// a point-to-point stage can leave them: the matches past the strips' ends
// pull inwards, and charging every dropped match the distance limit holds
// the overlap too large. The minimisation then the point-to-plane steps, as
// the registration runs them, bring the strip back to within three of the
// deviations it reports (its 1.2 m overlap fixes the turn about the normal
// to about 0.15 degrees).
namespace {
struct StripsRun {
    double turn = 0, shift = 0; // the error: degrees, the worst point's
    ICPBundleOptimizer::PoseDeviation deviation;
};

// Runs the two stages in the order of a registration, minimisation and then refinement, and
// measures what error is left. If the minimisation fails, the errors stay at zero, so callers look
// at the deviation before they rely on them.
StripsRun slidStrips(unsigned seed)
{
    const Eigen::Matrix4d truth = motion({0.2, 0.4, 1.0}, 2.0, {0.03, -0.02, 0.01});
    const std::vector<Eigen::MatrixXd> pts = twoPatches(seed, 0.002, 8000, truth, -2.0, -0.6, 2.6);
    Eigen::MatrixXi nb = Eigen::MatrixXi::Zero(2, 2);
    // Only view 1 is matched, against view 0, so view 0 keeps the identity and the whole error
    // shows in poses[1].
    nb(1, 0) = 1;
    std::vector<Eigen::MatrixXd> poses{Eigen::MatrixXd::Identity(4, 4),
                                       Eigen::MatrixXd(motion({0, 0, 1}, 0.0, {-0.04, 0.0, 0.0}) * truth)};
    // The limit of 0.05 lies just above the slide of 0.04, so the true counterparts are still
    // within reach at the start.
    ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.05, nullptr);
    opt.setVerbose(false);
    opt.setIterations(10, 100);
    opt.setThresholds(1e-8, 0.001, 1e-8);
    StripsRun out;
    if (!opt.optimize())
        return out;
    // The registration's tolerances on a 3.3 m scene and its cell, 32
    // sample spacings.
    const double cell = 0.4;
    // In numbers, the tolerances are about 1.7e-6 rad and 3.3e-7 m.
    opt.refine(50, 1e-4 * M_PI / 180, 1e-7 * 3.3, cell, 0.05);
    // Taken after the refinement, so the deviation belongs to the final pose. The result has an
    // entry per view, and index 1 is the one that moved.
    out.deviation = opt.poseDeviations(cell)[1];
    const Eigen::Matrix4d pose = poses[1];
    out.turn = rotationErrorDegrees(pose, truth);
    // Maps a point's true place to where the estimated pose puts it; it is the identity for a
    // perfect result.
    const Eigen::Matrix4d off = pose * truth.inverse();
    const Eigen::MatrixXd atTruth = (truth.topLeftCorner<3, 3>() * pts[1]).colwise() + truth.block<3, 1>(0, 3);
    // The largest displacement over the points is compared, not the difference of the two
    // translations, because that difference depends on where the origin lies and can hide or
    // exaggerate the effect of a turn.
    out.shift =
        ((off.topLeftCorner<3, 3>() * atTruth).colwise() + off.block<3, 1>(0, 3) - atTruth).colwise().norm().maxCoeff();
    return out;
}
} // namespace

TEST(ICPBundleOptimizer, SlidStripsReturnToTheTruth)
{
    const StripsRun run = slidStrips(17);
    // The bounds below are multiples of the deviations and say nothing if the pose was not
    // determined, so the test stops here in that case.
    ASSERT_TRUE(run.deviation.determined);
    EXPECT_LT(run.shift, 0.01) << "a quarter of the slide";
    // The deviation's turn is in radians and the measured one in degrees, hence the conversion.
    EXPECT_LT(run.turn, 3 * run.deviation.turn * 180 / M_PI);
    EXPECT_LT(run.shift, 3 * run.deviation.displacement);
}

// The deviations come from the scatter of a few cells' scores, itself
// uncertain: widened by Student's t for that many cells, three of them
// cover the worst point's error in most noise draws of the strips.
TEST(ICPBundleOptimizer, ThreeDeviationsCoverTheStripsErrorInMostDraws)
{
    int covered = 0;
    const int draws = 40;
    for (int k = 0; k < draws; ++k) {
        const StripsRun run = slidStrips(17 + static_cast<unsigned>(k));
        // Adds 1 for a covered draw. The determined flag is tested first, so an undetermined pose
        // counts as not covered instead of passing on meaningless numbers.
        covered += run.deviation.determined && run.shift <= 3 * run.deviation.displacement;
    }
    // 34 of 40 is 85 percent. The seeds run from 17 to 56, so the same draws are repeated on each
    // run, and the first is the one SlidStripsReturnToTheTruth uses.
    EXPECT_GE(covered, 34) << "of " << draws;
}

// Two overlapping noisy patches 0.4 degrees off: the refinement's steps
// settle near the truth, within three deviations of the pose it ends on.
TEST(ICPBundleOptimizer, RefinementSettlesOnTheTruthWithinItsDeviations)
{
    const Eigen::Matrix4d truth = motion({0.3, -0.5, 1.0}, 1.5, {0.02, 0.01, -0.02});
    const std::vector<Eigen::MatrixXd> pts = twoPatches(23, 0.003, 6000, truth, -2.0, -1.0, 3.0);
    Eigen::MatrixXi nb = Eigen::MatrixXi::Zero(2, 2);
    nb(1, 0) = 1;
    // The disturbance is multiplied on the left, so it acts in the common frame after the true
    // pose, and rotationErrorDegrees would give exactly its 0.4 degrees at the start.
    std::vector<Eigen::MatrixXd> poses{Eigen::MatrixXd::Identity(4, 4),
                                       Eigen::MatrixXd(motion({1, 0, 0.5}, 0.4, {0.01, -0.01, 0.005}) * truth)};
    ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.1, nullptr);
    // Called without optimize() before it: the refinement makes its own matches and works from the
    // start poses alone.
    const ICPBundleOptimizer::Refinement refined = opt.refine(50, 1e-7, 1e-7);
    EXPECT_TRUE(refined.settled);
    EXPECT_GT(refined.iterations, 1);
    const Eigen::Matrix4d pose = poses[1];
    const double turn = rotationErrorDegrees(pose, truth);
    // The worst point's displacement from its true place.
    const Eigen::Matrix4d off = pose * truth.inverse();
    const Eigen::MatrixXd atTruth = (truth.topLeftCorner<3, 3>() * pts[1]).colwise() + truth.block<3, 1>(0, 3);
    const double shift =
        ((off.topLeftCorner<3, 3>() * atTruth).colwise() + off.block<3, 1>(0, 3) - atTruth).colwise().norm().maxCoeff();
    EXPECT_LT(turn, 0.1) << "a quarter of where it started";
    const std::vector<ICPBundleOptimizer::PoseDeviation> d = opt.poseDeviations(0.25);
    ASSERT_TRUE(d[1].determined);
    EXPECT_LT(turn, 3 * d[1].turn * 180 / M_PI);
    EXPECT_LT(shift, 3 * d[1].displacement);
    EXPECT_TRUE(poses[0].isIdentity()) << "the reference stays";
}

TEST(ICPBundleOptimizer, NormalsOnlyWhereTheNeighbourhoodIsPlanar)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd plane(3, 200), line(3, 200);
    // a and b complete the normal to an orthonormal basis, so combinations of a and b lie exactly
    // in the plane through the origin, and multiples of a alone give a line whose normal is
    // ambiguous.
    const Eigen::Vector3d normal = Eigen::Vector3d(0.3, -0.2, 1.0).normalized();
    const Eigen::Vector3d a = normal.unitOrthogonal(), b = normal.cross(a);
    for (Eigen::Index k = 0; k < 200; ++k) {
        plane.col(k) = u(rng) * a + u(rng) * b;
        line.col(k) = u(rng) * a;
    }
    std::vector<Eigen::MatrixXd> pts{plane, line, plane};
    std::vector<Eigen::MatrixXd> poses(3, Eigen::MatrixXd::Identity(4, 4));
    // Views 0 and 1 are matched against; view 2 is not and needs none.
    Eigen::MatrixXi nb = Eigen::MatrixXi::Zero(3, 3);
    nb(2, 0) = nb(2, 1) = 1;
    ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.0, nullptr);
    ASSERT_TRUE(opt.isValid());
    const Eigen::Matrix3Xf& onPlane = opt.getNormals(0);
    ASSERT_EQ(onPlane.cols(), 200);
    // The sign of a fitted normal is arbitrary, so only the absolute cosine is compared. The
    // normals are stored in single precision, which is why the tolerance is 1e-5 and not tighter.
    for (Eigen::Index k = 0; k < onPlane.cols(); ++k)
        EXPECT_NEAR(std::abs(onPlane.col(k).cast<double>().dot(normal)), 1.0, 1e-5) << "point " << k;
    // A zero vector marks a point without a usable normal, as opposed to view 2, for which no
    // normals are computed and the matrix has no columns.
    EXPECT_TRUE(opt.getNormals(1).isZero()) << "a line has no plane";
    EXPECT_EQ(opt.getNormals(2).cols(), 0);
}

TEST(ICPBundleOptimizer, UpAxisModeKeepsThatTranslationComponent)
{
    Clouds c = makeClouds(5);
    std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
    // The true z shift of view 3 is 0.08, beyond the 0.05 allowed below, so a run that followed
    // all three translation components to the truth would fail this test.
    ICPBundleOptimizer opt(Mode::FixedUpZ, c.points, poses, c.neighbours, 0.0, nullptr);
    opt.setIterations(1, 5);
    opt.setVerbose(false);
    EXPECT_TRUE(opt.optimize());
    // Residual gradients along z are dropped, so no step moves a view along z
    // by more than what the rotation of its points brings.
    for (int v = 1; v < 4; ++v)
        EXPECT_LT(std::fabs(poses[static_cast<std::size_t>(v)](2, 3)), 0.05);
}

TEST(ICPBundleOptimizer, ConstructionChecks)
{
    const Eigen::MatrixXd cloud = Eigen::MatrixXd::Random(3, 20);
    // One broken input with the message it must bring. Every case violates a single rule and is
    // otherwise well formed, so the message can be tied to that rule.
    struct Case {
        const char* message;
        std::vector<Eigen::MatrixXd> points;
        std::vector<Eigen::MatrixXd> poses;
        Eigen::MatrixXi neighbours;
    };
    std::vector<Case> cases;
    cases.push_back({"Invalid views parameters or points vector length", {cloud, cloud, cloud},
                     {Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(4, 4)}, Eigen::MatrixXi::Ones(2, 2)});
    cases.push_back({"Invalid RT Matrices", {cloud, cloud},
                     {Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(3, 4)}, Eigen::MatrixXi::Ones(2, 2)});
    cases.push_back({"Invalid point vector", {cloud, Eigen::MatrixXd(3, 0)},
                     {Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(4, 4)}, Eigen::MatrixXi::Ones(2, 2)});
    cases.push_back({"Invalid neighbors matrix size", {cloud, cloud},
                     {Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(4, 4)}, Eigen::MatrixXi::Ones(2, 3)});
    // Two views of 7 points give 14 measurements, which are refused, while the 17 of
    // DeviationRuleAndDistanceLimit are accepted.
    const Eigen::MatrixXd seven = Eigen::MatrixXd::Random(3, 7);
    cases.push_back({"Not enough measurement. Invalid measurement or view matrix", {seven, seven},
                     {Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(4, 4)}, Eigen::MatrixXi::Ones(2, 2)});
    // The reference is not const because the optimiser takes the poses as a vector it may change.
    for (Case& c : cases) {
        LogCapture log;
        CountingProgress progress;
        // Bad input does not throw: the constructor logs a warning and leaves an object on which
        // isValid() and optimize() return false.
        ICPBundleOptimizer opt(Mode::Normalised, c.points, c.poses, c.neighbours, 0.0, &progress);
        EXPECT_EQ(log.count(c.message), 1) << c.message;
        // Equal counts mean that the class name appears as often as the warning prefix, so its
        // messages here are all issued as warnings.
        EXPECT_EQ(log.count("ICPBundleOptimizer"), log.count("Warning: "));
        EXPECT_FALSE(opt.isValid());
        EXPECT_FALSE(opt.optimize());
        EXPECT_EQ(progress.resets, 0);
    }
    // The 3 x 4 pose keeps the identity pose vector.
    LogCapture log;
    std::vector<Eigen::MatrixXd> pts{cloud, cloud};
    std::vector<Eigen::MatrixXd> poses{Eigen::MatrixXd::Identity(4, 4), Eigen::MatrixXd::Identity(3, 4)};
    Eigen::MatrixXi nb = Eigen::MatrixXi::Ones(2, 2);
    ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.0, nullptr);
    EXPECT_EQ(log.count("Invalid RT Matrices"), 1);
    // A second message, from converting the single pose. It is counted before the explicit
    // poseFromMatrix call below, so the constructor has already tried that conversion.
    EXPECT_EQ(log.count("Invalid RT Matrix\n"), 1);
    // Layout of a pose vector: the quaternion's vector part at 0 to 2, its scalar part at 3 and
    // the translation at 4 to 6. The identity therefore has its 1 at index 3.
    Eigen::VectorXd identity(7);
    identity << 0, 0, 0, 1, 0, 0, 0;
    EXPECT_EQ(opt.poseFromMatrix(poses[1]), identity);
}

TEST(ICPBundleOptimizer, PoseConversions)
{
    const Eigen::MatrixXd cloud = Eigen::MatrixXd::Random(3, 20);
    std::vector<Eigen::MatrixXd> pts{cloud, cloud};
    std::vector<Eigen::MatrixXd> poses(2, Eigen::MatrixXd::Identity(4, 4));
    Eigen::MatrixXi nb = Eigen::MatrixXi::Ones(2, 2);
    ICPBundleOptimizer normalised(Mode::Normalised, pts, poses, nb, 0.0, nullptr);
    ICPBundleOptimizer raw(Mode::Unnormalised, pts, poses, nb, 0.0, nullptr);

    Eigen::VectorXd identity(7);
    identity << 0, 0, 0, 1, 0, 0, 0;
    EXPECT_EQ(normalised.poseFromMatrix(Eigen::MatrixXd::Identity(4, 4)), identity);

    Eigen::MatrixXd rz = Eigen::MatrixXd::Identity(4, 4);
    rz(0, 0) = 0.0;
    rz(0, 1) = -1.0;
    rz(1, 0) = 1.0;
    rz(1, 1) = 0.0;
    rz(0, 3) = 0.5;
    // rz turns by +90 degrees about z, for which the usual quaternion has z = +0.7071. This one is
    // its conjugate, with -0.7071, so pose vectors must go through matrixFromPose and not straight
    // into an Eigen quaternion.
    const Eigen::VectorXd q = normalised.poseFromMatrix(rz);
    EXPECT_NEAR(q[2], -0.70710678, 1e-8);
    EXPECT_NEAR(q[3], 0.70710678, 1e-8);
    EXPECT_NEAR(q[4], 0.5, 1e-15);
    EXPECT_LT((normalised.matrixFromPose(q) - rz).cwiseAbs().maxCoeff(), 1e-12);

    // Random rotations survive the round trip, every branch of the conversion.
    std::mt19937 rng(4);
    std::normal_distribution<double> n(0.0, 1.0);
    for (int k = 0; k < 50; ++k) {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        // Normalising four Gaussian numbers gives a rotation drawn evenly from all of them. The
        // matrices are compared, not the quaternions, since q and -q describe the same rotation.
        m.topLeftCorner<3, 3>() = Eigen::Quaterniond(n(rng), n(rng), n(rng), n(rng)).normalized().toRotationMatrix();
        m.block<3, 1>(0, 3) << n(rng), n(rng), n(rng);
        EXPECT_LT((normalised.matrixFromPose(normalised.poseFromMatrix(m)) - Eigen::MatrixXd(m)).cwiseAbs().maxCoeff(),
                  1e-12);
    }

    // A quaternion of length 2 tells the modes apart. The normalised mode divides by the squared
    // length 4 and gets the identity; the other keeps the factor, so its rotation part is 4 times
    // the identity.
    Eigen::VectorXd two(7);
    two << 0, 0, 0, 2, 0, 0, 0;
    EXPECT_LT((normalised.matrixFromPose(two) - Eigen::MatrixXd::Identity(4, 4)).cwiseAbs().maxCoeff(), 1e-15);
    Eigen::MatrixXd four = Eigen::MatrixXd::Identity(4, 4);
    four.topLeftCorner(3, 3) *= 4.0;
    EXPECT_EQ(raw.matrixFromPose(two), four);

    // Captures from here on, so that only the message for the vector of 6 entries instead of 7 is
    // counted. The fallback is the identity.
    LogCapture log;
    EXPECT_EQ(normalised.matrixFromPose(Eigen::VectorXd::Zero(6)), Eigen::MatrixXd::Identity(4, 4));
    EXPECT_EQ(log.count("Invalid Quaternion"), 1);
}

// Two independent samples of a surface at their true poses, the second
// noised: its pose deviation grows with the noise, a flat surface leaves it
// free, and the reference has none.
TEST(ICPBundleOptimizer, PoseDeviationsFollowTheNoiseAndNameAFreePose)
{
    const auto sample = [](unsigned seed, double noise, bool flat) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        // A normal distribution needs a deviation above zero, so 1.0 is put in for the noiseless
        // case, where no number is drawn from it.
        std::normal_distribution<double> n(0.0, noise > 0 ? noise : 1.0);
        Eigen::MatrixXd p(3, 4000);
        for (Eigen::Index k = 0; k < p.cols(); ++k) {
            const double x = u(rng), y = u(rng);
            p.col(k) << x, y, (flat ? 0.0 : surface(x, y)) + (noise > 0 ? n(rng) : 0.0);
        }
        return p;
    };
    Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(2, 2);
    neighbours(1, 0) = 1;
    // Builds both clouds in the common frame, so the identity poses are already the true ones and
    // the deviations reflect the noise and the sampling, not a misalignment.
    const auto deviations = [&](double noise, bool flat) {
        const std::vector<Eigen::MatrixXd> points = {sample(1, 0, flat), sample(2, noise, flat)};
        std::vector<Eigen::MatrixXd> poses(2, Eigen::MatrixXd::Identity(4, 4));
        ICPBundleOptimizer optimizer(Mode::Normalised, points, poses, neighbours, 0.5, nullptr);
        EXPECT_TRUE(optimizer.isValid());
        Eigen::VectorXd r;
        // Neither optimize() nor refine() runs here, so this call is what makes the matches the
        // deviations are computed from.
        optimizer.computeResiduals(r, true);
        return optimizer.poseDeviations(0.5);
    };
    const auto low = deviations(0.005, false), high = deviations(0.02, false);
    ASSERT_EQ(low.size(), 2u);
    EXPECT_FALSE(low[0].determined) << "the reference is not adjusted";
    ASSERT_TRUE(low[1].determined && high[1].determined);
    EXPECT_GT(low[1].displacement, 0.0);
    // The covariance has its translation in the last three rows and columns. The worst point moves
    // at least as far as the largest translation deviation, since a turn can only add to it.
    EXPECT_GE(low[1].displacement, std::sqrt(low[1].covariance.bottomRightCorner<3, 3>().diagonal().maxCoeff()));
    // The noise grows by 0.02 / 0.005 = 4, and deviations proportional to it would grow likewise;
    // the bounds 2.5 and 6 leave room for the error estimated from one draw.
    const double ratio = high[1].displacement / low[1].displacement;
    EXPECT_GT(ratio, 2.5);
    EXPECT_LT(ratio, 6.0);
    EXPECT_GT(high[1].turn, low[1].turn);
    // On a flat surface, shifts along x and y and a turn about z leave the distances to the plane
    // unchanged, so three of the six freedoms have nothing to fix them.
    const auto flat = deviations(0.005, true);
    EXPECT_FALSE(flat[1].determined) << "a plane lets it slide";
}

// The second of two samples of a surface carries a smooth error (random
// waves of 3 m on a 4 m patch, ten times its noise): residuals correlated
// far beyond the given cell of 0.25 m. Over twelve such errors the pose the
// refinement settles on stays within three of its deviations of the truth.
TEST(ICPBundleOptimizer, PoseDeviationsCoverAnErrorCorrelatedBeyondTheCell)
{
    Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(2, 2);
    neighbours(1, 0) = 1;
    int uncovered = 0;
    for (unsigned trial = 0; trial < 12; ++trial) {
        std::mt19937 rng(100 + trial);
        std::uniform_real_distribution<double> u(-2.0, 2.0), phase(0.0, 2 * M_PI);
        std::normal_distribution<double> n(0.0, 0.0003);
        // Phases and a direction for three waves. Each wave is a product of a sine along its
        // direction and a cosine across it, both 3 m long.
        double a[3], b[3], angle[3];
        for (int w = 0; w < 3; ++w) {
            a[w] = phase(rng);
            b[w] = phase(rng);
            angle[w] = phase(rng);
        }
        std::vector<Eigen::MatrixXd> points(2, Eigen::MatrixXd(3, 5000));
        for (int v = 0; v < 2; ++v)
            for (Eigen::Index k = 0; k < points[v].cols(); ++k) {
                const double x = u(rng), y = u(rng);
                double wave = 0.0;
                for (int w = 0; w < 3; ++w)
                    wave += std::sin(2 * M_PI / 3.0 * (std::cos(angle[w]) * x + std::sin(angle[w]) * y) + a[w]) *
                            std::cos(2 * M_PI / 3.0 * (std::cos(angle[w]) * y - std::sin(angle[w]) * x) + b[w]);
                // Only view 1 carries the waves. A product has a mean square of 1/4, so three
                // together have a root mean square near 0.87, or about 0.0035 after scaling,
                // against noise of 0.0003.
                points[v].col(k) << x, y, surface(x, y) + n(rng) + (v == 1 ? 0.004 * wave : 0.0);
            }
        // The start is the true pose, so whatever distance the refinement moves away is the error
        // caused by the waves.
        std::vector<Eigen::MatrixXd> poses(2, Eigen::MatrixXd::Identity(4, 4));
        ICPBundleOptimizer optimizer(Mode::Normalised, points, poses, neighbours, 0.2, nullptr);
        optimizer.setVerbose(false);
        optimizer.refine(50, 1e-7, 1e-7);
        const std::vector<ICPBundleOptimizer::PoseDeviation> d = optimizer.poseDeviations(0.25);
        ASSERT_TRUE(d[1].determined) << "trial " << trial;
        const Eigen::Matrix4d pose = poses[1];
        const double turn = rotationErrorDegrees(pose, Eigen::Matrix4d::Identity()) * M_PI / 180;
        const Eigen::MatrixXd moved = (pose.topLeftCorner<3, 3>() * points[1]).colwise() + pose.block<3, 1>(0, 3);
        const double shift = (moved - points[1]).colwise().norm().maxCoeff();
        // A trial counts once if either the turn, here in radians like the deviation, or the shift
        // of the worst point exceeds three deviations.
        uncovered += turn > 3 * d[1].turn || shift > 3 * d[1].displacement;
    }
    EXPECT_EQ(uncovered, 0);
}

TEST(ICPBundleOptimizer, JacobianMatchesNumericDerivatives)
{
    Clouds c = makeClouds(8);
    std::vector<Eigen::MatrixXd> poses;
    for (int v = 0; v < 4; ++v)
        poses.push_back(motion({1.0, 0.2 * v, 0.3}, 1.0 + v, {0.01 * v, 0.0, -0.01}));
    // Gives the reference a row too, so all four views are adjusted and the Jacobian has 4 * 7 =
    // 28 columns, seven pose parameters per view.
    c.neighbours.row(0).setOnes();
    c.neighbours(0, 0) = 0;
    // A generous distance limit: the matches stay as they are.
    ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, c.neighbours, 100.0, nullptr);
    opt.setVerbose(false);
    Eigen::VectorXd r0;
    // Makes the matches the Jacobian refers to. Later calls pass false and keep them, since a
    // match that changed between the two sides of a difference would add a jump no derivative
    // describes.
    opt.computeResiduals(r0, true);
    Eigen::SparseMatrix<double> J;
    opt.computeJacobian(J);
    ASSERT_EQ(J.cols(), 28);
    // Residuals with the matches held, for a parameter moved by h.
    const double h = 1e-6;
    // Steps of 3 are coprime to the 7 parameters of a view: columns 0, 3, 6, 9, 12, 15 and 18 are
    // parameters 0, 3, 6, 2, 5, 1 and 4, so each kind is tested, and each view is visited.
    for (int col = 0; col < 28; col += 3) {
        Eigen::VectorXd step = Eigen::VectorXd::Zero(28);
        step[col] = h;
        // applyUpdate changes the poses in place, so the state is saved before and restored after
        // both the forward and the backward step; otherwise the steps would add up across columns.
        opt.saveState();
        opt.applyUpdate(step);
        Eigen::VectorXd rp;
        opt.setVerbose(false);
        opt.computeResiduals(rp, false);
        opt.restoreState();
        step[col] = -h;
        opt.saveState();
        opt.applyUpdate(step);
        Eigen::VectorXd rm;
        opt.computeResiduals(rm, false);
        opt.restoreState();
        // The central difference cancels the second-order term, which leaves an error of the order
        // of h squared plus rounding.
        const Eigen::VectorXd numeric = (rp - rm) / (2.0 * h);
        const Eigen::VectorXd analytic = Eigen::MatrixXd(J).col(col);
        // The quaternion is renormalised after a step, which the derivative
        // of M / s accounts for.
        EXPECT_LT((numeric - analytic).cwiseAbs().maxCoeff(), 2e-3) << "column " << col;
    }
}

TEST(ICPBundleOptimizer, DeviationRuleAndDistanceLimit)
{
    // View 1: a line of points; view 0: five points at 0.1 from it, then one
    // or two moved far away.
    Eigen::MatrixXd line(3, 12);
    for (int k = 0; k < 12; ++k)
        line.col(k) << k, 0.0, 0.0;
    // With one far point the distances are four of 0.1 and one of 5.0: mean 1.08, deviation 1.96,
    // so it lies 2 deviations out and is dropped. With two, the mean is 2.06 and the deviation
    // 2.40, so they lie only 1.2 out and stay: far points widen the spread they are judged by.
    for (int far : {1, 2}) {
        Eigen::MatrixXd five(3, 5);
        for (int k = 0; k < 5; ++k)
            five.col(k) << k, 0.1, 0.0;
        for (int f = 0; f < far; ++f)
            five(1, 4 - f) = 5.0;
        std::vector<Eigen::MatrixXd> pts{five, line};
        std::vector<Eigen::MatrixXd> poses(2, Eigen::MatrixXd::Identity(4, 4));
        Eigen::MatrixXi nb = Eigen::MatrixXi::Ones(2, 2);
        ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.0, nullptr);
        ASSERT_TRUE(opt.isValid());
        // 5 points of view 0 matched against view 1, and 12 the other way round.
        ASSERT_EQ(opt.getMeasurementCount(), 17);
        Eigen::VectorXd r;
        opt.computeResiduals(r, true);
        int dropped = 0;
        // The measurements are ordered by view, so the first five are those of view 0. A match of
        // -1 marks a dropped one.
        for (int m = 0; m < 5; ++m)
            dropped += opt.getMeasurements()[static_cast<std::size_t>(m)].match == -1;
        EXPECT_EQ(dropped, far == 1 ? 1 : 0) << far << " far points";
    }
    {
        Eigen::MatrixXd shifted = line;
        shifted.row(1).setConstant(0.8);
        std::vector<Eigen::MatrixXd> pts{shifted, line};
        std::vector<Eigen::MatrixXd> poses(2, Eigen::MatrixXd::Identity(4, 4));
        Eigen::MatrixXi nb = Eigen::MatrixXi::Ones(2, 2);
        ICPBundleOptimizer opt(Mode::Normalised, pts, poses, nb, 0.5, nullptr);
        Eigen::VectorXd r;
        // All distances are 0.8 or more, beyond the limit of 0.5. The error is then the limit
        // itself although the residuals are zero, so losing every match does not look like a
        // perfect fit.
        EXPECT_DOUBLE_EQ(opt.computeResiduals(r, true), 0.5);
        for (const auto& m : opt.getMeasurements())
            EXPECT_EQ(m.match, -1);
        EXPECT_EQ(r.cwiseAbs().maxCoeff(), 0.0);
    }
}

TEST(ICPBundleOptimizer, LoopEdgeCases)
{
    Clouds c = makeClouds(3);
    {
        // No positive entry: nothing to adjust, no progress, no log line.
        std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
        Eigen::MatrixXi none = Eigen::MatrixXi::Zero(4, 4);
        LogCapture log;
        ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, none, 0.0, nullptr);
        EXPECT_FALSE(opt.isValid()); // no measurement at all
        EXPECT_FALSE(opt.optimize());
    }
    {
        // Only view 2 compares: views 0 and 1 keep their poses.
        std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
        Eigen::MatrixXi only = Eigen::MatrixXi::Zero(4, 4);
        only(2, 0) = 1;
        only(2, 1) = 1;
        ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, only, 0.0, nullptr);
        ASSERT_TRUE(opt.isValid());
        // Maps a view to its parameter block, with -1 for a view that is held. Blocks are numbered
        // over the adjusted views only, so view 2 gets block 0.
        EXPECT_EQ(opt.getBlockIndex(), (std::vector<short>{-1, -1, 0, -1}));
        opt.setVerbose(false);
        opt.setIterations(1, 5);
        EXPECT_TRUE(opt.optimize());
        EXPECT_EQ(poses[0], Eigen::MatrixXd::Identity(4, 4));
        EXPECT_EQ(poses[1], Eigen::MatrixXd::Identity(4, 4));
        EXPECT_NE(poses[2], Eigen::MatrixXd::Identity(4, 4));
    }
    {
        // One iteration that improves: its two lines, then the limit.
        std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
        ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, c.neighbours, 0.0, nullptr);
        opt.setIterations(1, 1);
        LogCapture log;
        EXPECT_TRUE(opt.optimize());
        EXPECT_EQ(opt.getSummary().termination, Termination::IterationLimit);
        EXPECT_EQ(opt.getSummary().acceptedSteps, 1);
        EXPECT_LT(opt.getSummary().finalCost, opt.getSummary().initialCost);
        EXPECT_EQ(opt.getStatus(), 0);
        EXPECT_NE(poses[1], Eigen::MatrixXd::Identity(4, 4));
        // The lines of the iteration, then the end.
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("SparseLM: Iteration = 0 In. MSE = "), std::string::npos);
        EXPECT_NE(lines[1].find(" (Decreasing Lambda)  Inliers: "), std::string::npos);
        EXPECT_NE(lines[2].find("LM Finished: Maximum iterations."), std::string::npos);
    }
    {
        // Views far apart under a distance limit: no match, every trial is
        // rejected, the poses stay.
        std::vector<Eigen::MatrixXd> poses;
        for (int v = 0; v < 4; ++v)
            poses.push_back(motion({0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 10.0 * v}));
        // A copy to compare with, since the optimiser works on poses itself.
        const std::vector<Eigen::MatrixXd> start = poses;
        ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, c.neighbours, 0.5, nullptr);
        opt.setIterations(10, 100);
        LogCapture log;
        // True although no step was accepted: reaching the damping cap is an ordinary end of the
        // loop, and the status stays 0.
        EXPECT_TRUE(opt.optimize());
        EXPECT_EQ(opt.getSummary().termination, Termination::DampingCap);
        EXPECT_EQ(opt.getSummary().acceptedSteps, 0);
        EXPECT_TRUE(log.contains("LM Finished: Lambda reached maximum value."));
        EXPECT_EQ(opt.getStatus(), 0);
        for (std::size_t v = 0; v < poses.size(); ++v)
            EXPECT_EQ(poses[v], start[v]);
    }
}

} // namespace

namespace {

// Reports an error of exactly zero for the first trial step.
class ZeroAfterStep : public ICPBundleOptimizer {
public:
    using ICPBundleOptimizer::ICPBundleOptimizer;
    // Only calls that renew the matches are counted, because the && skips the increment otherwise.
    // The first is the error at the start, the second that of the first trial; the residuals are
    // cleared too so that they agree with the returned 0.
    double computeResiduals(Eigen::VectorXd& r, bool updateMatches) override
    {
        const double e = ICPBundleOptimizer::computeResiduals(r, updateMatches);
        if (updateMatches && ++fresh == 2) {
            r.setZero();
            return 0.0;
        }
        return e;
    }
    int fresh = 0;
};

// An error of exactly zero leaves nothing to improve and is an edge case for the acceptance rule.
// The loop has to keep the step and report a final cost of 0, not take the value for a failed
// trial.
TEST(ICPBundleOptimizer, StepThatRemovesTheErrorIsAccepted)
{
    const Clouds c = makeClouds(2);
    std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
    ZeroAfterStep opt(Mode::Normalised, c.points, poses, c.neighbours, 0.0, nullptr);
    opt.setIterations(1, 1);
    EXPECT_TRUE(opt.optimize());
    EXPECT_EQ(opt.getSummary().acceptedSteps, 1);
    EXPECT_EQ(opt.getSummary().finalCost, 0.0);
    EXPECT_NE(poses[1], Eigen::MatrixXd::Identity(4, 4)); // the step stayed
}

// Runs a registration from identity poses and returns them. Everything it changes is local, which
// lets the last test call it from two threads.
std::vector<Eigen::MatrixXd> registerClouds(const Clouds& c, bool verbose, int iterations)
{
    std::vector<Eigen::MatrixXd> poses(4, Eigen::MatrixXd::Identity(4, 4));
    ICPBundleOptimizer opt(Mode::Normalised, c.points, poses, c.neighbours, 0.0, nullptr);
    opt.setIterations(1, static_cast<unsigned>(iterations));
    opt.setVerbose(verbose);
    opt.optimize();
    return poses;
}

TEST(ICPBundleOptimizer, LogSwitchDoesNotChangeTheResult)
{
    const Clouds c = makeClouds(13);
    LogCapture log;
    const auto quiet = registerClouds(c, false, 15);
    const auto logged = registerClouds(c, true, 15);
    // Makes sure that the second run really logged; without this the comparison below would hold
    // trivially.
    EXPECT_GT(log.count("SparseLM: Iteration = "), 0);
    // Compared bit for bit, so even a change in the order of summation between the quiet and the
    // logged path would show.
    for (std::size_t v = 0; v < quiet.size(); ++v)
        EXPECT_EQ(quiet[v], logged[v]);
}

TEST(ICPBundleOptimizer, OptimisersSearchSideBySide)
{
    const Clouds a = makeClouds(31), b = makeClouds(32);
    // The results of undisturbed runs are the reference for the parallel ones. State shared
    // between two optimisers, such as a common search buffer, could make the results differ.
    const auto alone = registerClouds(a, false, 8);
    const auto aloneB = registerClouds(b, false, 8);
    std::vector<Eigen::MatrixXd> together, togetherB;
    std::thread first([&] { together = registerClouds(a, false, 8); });
    std::thread second([&] { togetherB = registerClouds(b, false, 8); });
    // Both threads write into vectors of this scope by reference, so they must be joined before
    // the vectors are read or destroyed.
    first.join();
    second.join();
    for (std::size_t v = 0; v < alone.size(); ++v) {
        EXPECT_EQ(alone[v], together[v]);
        EXPECT_EQ(aloneB[v], togetherB[v]);
    }
}

} // namespace

