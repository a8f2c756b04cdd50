/*
 * Exercises iterative closest point alignment on a synthetic surface whose true motion is known.
 * The moving set is made by applying the inverse of a chosen similarity to reference points, so
 * the transform found, moving to reference, can be compared with that similarity directly. Further
 * tests cover the building blocks: nearest-neighbour search, selection of pairs by a fixed limit
 * or the X84 rule, and the point helpers. A failed run is recognised by its state: identity
 * transform, scale 1, no correspondences and the largest double as error.
 */
#include "VeskCore/Math/ICP.h"

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <random>

using VeskCore::ICP;

namespace {

// The error value expected after a failed run; it compares worse than any finite result.
constexpr double kLargest = std::numeric_limits<double>::max();

// A non-symmetric synthetic surface: a wavy sheet over [0, 1] x [0, 0.7].
Eigen::MatrixXd sheet(int n, unsigned seed)
{
    // The seed fixes the point sequence, so two calls with equal arguments give identical sheets.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Eigen::MatrixXd p(3, n);
    for (int i = 0; i < n; ++i) {
        const double x = u(gen), y = 0.7 * u(gen);
        p.col(i) << x, y, 0.15 * std::sin(4 * x) * std::cos(5 * y) + 0.1 * x * x;
    }
    return p;
}

// Builds x -> s R x + t. The axis is normalised here because AngleAxisd needs a unit vector, so
// callers may pass any non-zero direction.
Eigen::Matrix4d similarity(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& t, double s)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = s * Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.topRightCorner<3, 1>() = t;
    return m;
}

// Uses the upper three rows only, which is enough for a similarity, whose last row is (0, 0, 0,
// 1).
Eigen::MatrixXd apply(const Eigen::Matrix4d& m, const Eigen::MatrixXd& p)
{
    return (m.topLeftCorner<3, 3>() * p).colwise() + m.topRightCorner<3, 1>();
}

// Rotation angle between the rotation parts of two similarities.
double angleBetween(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
    // The determinant of sR is s^3, so the cube root recovers s. For s = 0.8 it is the cube root
    // of 0.512. Dividing by it leaves pure rotations, without which AngleAxisd would get an
    // invalid matrix.
    Eigen::Matrix3d ra = a.topLeftCorner<3, 3>(), rb = b.topLeftCorner<3, 3>();
    ra /= std::cbrt(ra.determinant());
    rb /= std::cbrt(rb.determinant());
    return Eigen::AngleAxisd(ra.transpose() * rb).angle();
}

} // namespace

TEST(ICP, RecoversAKnownRigidTransform)
{
    // The moving set is a subset of the reference moved by the inverse of
    // `truth`; ICP must find `truth` (moving -> reference).
    const Eigen::MatrixXd reference = sheet(3000, 1);
    const Eigen::Matrix4d truth = similarity(0.12, {0.3, -1, 0.5}, {0.04, -0.03, 0.05}, 1.0);
    // Taking reference columns 0 to 1499 means every moving point has an exact partner, so the
    // residual can drop to rounding level.
    const Eigen::MatrixXd moving = apply(truth.inverse(), reference.leftCols(1500));

    ICP icp(false);
    icp.compute(reference, moving);
    const Eigen::Matrix4d found = icp.getTransform();
    // Stated tolerance without noise: 1e-6 on every entry.
    EXPECT_LT((found - truth).cwiseAbs().maxCoeff(), 1e-6) << found;
    EXPECT_LT(icp.getError(), 1e-12);
    // An exact comparison: the scale must be left at 1, not estimated close to it.
    EXPECT_EQ(icp.getScale(), 1.0);
    // Outlier rejection may drop some pairs even on clean data, hence a range and not exactly
    // 1500.
    EXPECT_GE(icp.getCorrespondenceCount(), 1000);
    EXPECT_LE(icp.getCorrespondenceCount(), 1500);
}

TEST(ICP, RecoversAKnownSimilarityWithNoise)
{
    // 2000 of 5000 surface points with 0.5 mm noise on a 1 m sheet, moved
    // and scaled by 1.25.
    const Eigen::MatrixXd reference = sheet(5000, 2);
    // Noise is added before the points are moved, so its 0.0005 is in reference units; in the
    // enlarged moving set it becomes 0.000625.
    Eigen::MatrixXd moving = reference.rightCols(2000);
    std::mt19937 gen(4);
    std::normal_distribution<double> noise(0, 0.0005);
    for (Eigen::Index i = 0; i < moving.size(); ++i)
        moving(i) += noise(gen);
    // truth maps moving to reference, so its scale is 1 / 1.25 = 0.8, and its inverse enlarges the
    // moving set by 1.25.
    const Eigen::Matrix4d truth = similarity(-0.08, {1, 0.2, 0.4}, {-0.02, 0.05, 0.01}, 1.0 / 1.25);
    moving = apply(truth.inverse(), moving);

    ICP icp; // scale estimation and X84 on
    icp.compute(reference, moving);
    const Eigen::Matrix4d found = icp.getTransform();
    const double angle = angleBetween(found, truth);
    const double shift = (found.topRightCorner<3, 1>() - truth.topRightCorner<3, 1>()).norm();
    // Stated tolerances with noise: 0.05 degree, 1 mm, 0.2 % of scale.
    EXPECT_LT(angle, 0.05 * M_PI / 180) << found;
    EXPECT_LT(shift, 1e-3);
    // 0.2 % of 0.8 is 0.0016. getScale below reports the reciprocal ratio, 1 / 0.8 = 1.25, with
    // 0.2 % of that being 0.0025.
    EXPECT_NEAR(std::cbrt(found.topLeftCorner<3, 3>().determinant()), 0.8, 0.0016);
    // The moving set is 1.25 times the reference.
    EXPECT_NEAR(icp.getScale(), 1.25, 0.0025);
    EXPECT_GT(icp.getCorrespondenceCount(), 1500);
}

TEST(ICP, ToleranceIsRelativeToTheResidual)
{
    // One scene at three sizes: with the tolerance relative to the mean
    // squared residual, every size stops at the same relative accuracy.
    const Eigen::MatrixXd unit = sheet(3000, 3);
    const Eigen::Matrix4d motion = similarity(0.1, {0.3, -1, 0.5}, {0.04, -0.03, 0.05}, 1.0);
    for (const double size : {1e-3, 1.0, 1e3}) {
        for (const bool automatic : {true, false}) {
            const Eigen::MatrixXd reference = size * unit;
            Eigen::Matrix4d truth = motion;
            // Only the translation grows with the scene; a rotation is the same at each size. At
            // size 1e3 the shift becomes (40, -30, 50).
            truth.topRightCorner<3, 1>() *= size;
            const Eigen::MatrixXd moving = apply(truth.inverse(), reference.leftCols(1500));
            ICP icp(false);
            icp.setTolerance(1e-8);
            icp.setAutomaticPointRemoval(automatic);
            // A maximum distance of 0 means no limit. The fixed limit scales with the scene,
            // 0.0003 at size 1e-3 and 300 at size 1e3, so it admits the same pairs each time.
            icp.setMaxDistance(automatic ? 0.0 : 0.3 * size);
            icp.compute(reference, moving);
            const Eigen::Matrix4d found = icp.getTransform();
            EXPECT_LT(angleBetween(found, truth), 1e-6) << "size " << size << (automatic ? ", X84" : ", limit");
            // An absolute bound would be far too loose for the small scene and too strict for the
            // large one, so it is multiplied by size.
            EXPECT_LT((found.topRightCorner<3, 1>() - truth.topRightCorner<3, 1>()).norm(), 1e-6 * size)
                << "size " << size << (automatic ? ", X84" : ", limit");
        }
    }
}

TEST(ICP, IdenticalSetsStopWithZeroError)
{
    const Eigen::MatrixXd pts = sheet(400, 5);
    // This constructor takes both sets and runs the alignment itself; results are read without a
    // call to compute.
    ICP icp(true, pts, pts);
    EXPECT_LT((icp.getTransform() - Eigen::MatrixXd::Identity(4, 4)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT(icp.getError(), 1e-20);
    // With all distances zero, the rejection rule must keep every one of the 400 pairs.
    EXPECT_EQ(icp.getCorrespondenceCount(), 400);
    // Two iterations: the second one changes nothing, so a limit of 2 gives
    // the same result.
    ICP two(true);
    two.setMaxIterations(2);
    two.compute(pts, pts);
    EXPECT_EQ(two.getError(), icp.getError());
}

TEST(ICP, FailuresEndWithIdentityAndLargestError)
{
    const Eigen::MatrixXd pts = sheet(100, 6);
    const Eigen::MatrixXd moved = apply(similarity(0.1, {0, 0, 1}, {0.5, 0, 0}, 1.0), pts);
    // maxDistance 0 keeps the default pair rejection; a positive value switches to the fixed
    // limit.
    struct Case {
        const char* name;
        Eigen::MatrixXd reference, moving;
        int maxIterations;
        double maxDistance;
    };
    Eigen::MatrixXd twoClose = moved;
    twoClose.leftCols(2) = pts.leftCols(2); // only two points within 1e-3
    const Case cases[] = {
        {"no iterations", pts, moved, 0, 0.0},
        {"distance keeps two", pts, twoClose, 100, 1e-3},
        {"empty reference", Eigen::MatrixXd(3, 0), moved, 100, 0.0},
        {"empty moving", pts, Eigen::MatrixXd(3, 0), 100, 0.0},
        {"two moving points", pts, moved.leftCols(2), 100, 0.0},
        {"reference without 3 rows", Eigen::MatrixXd::Ones(2, 50), moved, 100, 0.0},
        {"moving without 3 rows", pts, Eigen::MatrixXd::Ones(4, 50), 100, 0.0},
    };
    for (const Case& c : cases) {
        VeskTest::LogCapture log;
        ICP icp(true);
        icp.setMaxIterations(c.maxIterations);
        if (c.maxDistance > 0) {
            icp.setAutomaticPointRemoval(false);
            icp.setMaxDistance(c.maxDistance);
        }
        // Failure must show in the object's state and not as an exception. The getters below are
        // compared exactly, since these are assigned values and not computed ones.
        EXPECT_NO_THROW(icp.compute(c.reference, c.moving)) << c.name;
        EXPECT_EQ(icp.getTransform(), Eigen::MatrixXd::Identity(4, 4)) << c.name;
        EXPECT_EQ(icp.getScale(), 1.0) << c.name;
        EXPECT_EQ(icp.getError(), kLargest) << c.name;
        EXPECT_EQ(icp.getCorrespondenceCount(), 0) << c.name;
    }
}

TEST(ICP, RigidModeKeepsScaleOne)
{
    const Eigen::MatrixXd reference = sheet(1000, 7);
    // The moving set is 1.5 times too large, so a run that estimated scale would move away from 1.
    const Eigen::MatrixXd moving = apply(similarity(0.02, {0, 1, 0}, {0, 0, 0.01}, 1.5), reference);
    ICP icp(true);
    // Turns scale off after construction; the setter has to override the constructor argument.
    icp.setEstimateScale(false);
    icp.compute(reference, moving);
    EXPECT_EQ(icp.getScale(), 1.0);
    // Determinant 1 in absolute value shows that no scale leaked into the matrix itself.
    EXPECT_NEAR(std::abs(icp.getTransform().topLeftCorner(3, 3).determinant()), 1.0, 1e-9);
}

TEST(ICP, SelectionRules)
{
    ICP icp;
    icp.setMaxDistance(2.0);
    EXPECT_DOUBLE_EQ(icp.getMaxDistance(), 2.0);
    // The values are squared distances, so a limit of 2 compares against 4: 3.9 passes, 4.0 itself
    // is dropped, and so is NaN.
    const std::vector<double> d = {3.9, 4.0, 4.1, std::nan(""), 0.0};
    EXPECT_EQ(icp.selectByDistance(d), (std::vector<std::uint32_t>{0, 4}));
    icp.setMaxDistance(0.0);
    // Limit 0 accepts any distance but still rejects the NaN at index 3.
    EXPECT_EQ(icp.selectByDistance(d), (std::vector<std::uint32_t>{0, 1, 2, 4}));

    // Identical distances: the X84 rule keeps all of them.
    EXPECT_EQ(icp.selectAutomatic(std::vector<double>(6, 2.5)).size(), 6u);
    // One far outlier among similar distances is dropped.
    std::vector<double> sq = {1.0, 1.1, 0.9, 1.05, 0.95, 400.0};
    // The returned indices are ascending positions in the input. The caller uses them to pick
    // pairs, so they must not be renumbered.
    EXPECT_EQ(icp.selectAutomatic(sq), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(icp.getMinimumCorrespondences(), 3);
}

TEST(ICP, CorrespondencesAndPointHelpers)
{
    const Eigen::MatrixXd ref = sheet(200, 8);
    Eigen::MatrixXd mov = ref.leftCols(10);
    // A shift of 1e-4 in z is tiny next to the point spacing, so each point keeps its own column
    // as nearest neighbour, at squared distance 1e-8.
    mov.row(2).array() += 1e-4;
    ICP icp;
    std::vector<double> d;
    std::vector<std::int32_t> r;
    icp.findCorrespondences(ref, mov, d, r);
    ASSERT_EQ(d.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r[static_cast<std::size_t>(i)], i);
        EXPECT_NEAR(d[static_cast<std::size_t>(i)], 1e-8, 1e-12);
    }
    const VeskCore::NFKdTree<double, 3> tree(ref);
    // Two rows are not 3D points. The vectors still hold ten entries from the previous call, so
    // this also shows that a refused call empties them.
    icp.findCorrespondences(tree, Eigen::MatrixXd(2, 4), d, r);
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(r.empty());

    // Inverse transform undoes the transform.
    const Eigen::Matrix4d m = similarity(0.4, {1, 1, 0}, {1, 2, 3}, 2.0);
    Eigen::MatrixXd p = apply(m, ref);
    // Works in place on p and has to undo the scale 2 as well as the rotation and shift.
    ICP::transformPointsInverse(m, p);
    EXPECT_LT((p - ref).cwiseAbs().maxCoeff(), 1e-12);
    VeskTest::LogCapture log;
    ICP::transformPointsInverse(Eigen::MatrixXd::Identity(3, 3), p);
    EXPECT_TRUE(log.contains("Invalid matrix."));

    Eigen::VectorXd a(2), b(2), c(3);
    a << 1, 2;
    b << 3, 4;
    c << 5, 6, 7;
    Eigen::MatrixXd expected(3, 2);
    // Two-component points become columns with a zero third row: (1, 2, 0) and (3, 4, 0).
    expected << 1, 3, 2, 4, 0, 0;
    EXPECT_EQ(ICP::pointsToMatrix({a, b}), expected);
    // Mixing two- and three-component points yields an empty matrix, while an empty list yields 3
    // x 0, which still has the row count of a point set.
    EXPECT_EQ(ICP::pointsToMatrix({a, c}).size(), 0);
    EXPECT_EQ(ICP::pointsToMatrix({}).rows(), 3);
    EXPECT_EQ(ICP::pointsToMatrix({}).cols(), 0);
    EXPECT_EQ(ICP::pointsToMatrix({c, c}).col(1), Eigen::Vector3d(5, 6, 7));
}
