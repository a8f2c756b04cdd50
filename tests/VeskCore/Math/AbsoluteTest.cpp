/*
 * Tests the estimate of a similarity or rigid transform between two 3D point sets. Correspondences
 * travel as 6-row matrices built by stack: reference points in rows 0-2, the points to be mapped
 * in rows 3-5. The matrix maps the lower half onto the upper, while the scale describes the
 * opposite direction, from the reference to the moved points. Expected values come from known
 * motions made with moved and from Eigen's umeyama. The remaining tests show that a refused input
 * leaves the earlier transform in force.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"
#include <Eigen/Geometry>

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/Absolute.h"
#include "support/LogCapture.h"

using VeskCore::Absolute;
using VeskTest::LogCapture;

namespace {

// A fixed seed makes the points repeatable; tests use different seeds to get independent sets.
Eigen::MatrixXd randomPoints(int n, unsigned seed)
{
    VeskTest::SyntheticRandom rng(seed);
    Eigen::MatrixXd p(3, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < 3; ++i)
            p(i, j) = rng.uniform(-5, 5);
    return p;
}

Eigen::MatrixXd stack(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
{
    Eigen::MatrixXd x(6, a.cols());
    x << a, b;
    return x;
}

// b = s R0 a + t0, so the estimate maps b back onto a.
Eigen::MatrixXd moved(const Eigen::MatrixXd& a, double s, const Eigen::Matrix3d& R0, const Eigen::Vector3d& t0)
{
    Eigen::MatrixXd b = s * R0 * a;
    b.colwise() += t0;
    return b;
}

} // namespace

TEST(Absolute, NewObjectIsIdentity)
{
    Absolute abs;
    EXPECT_EQ(abs.getMatrix(), Eigen::MatrixXd::Identity(4, 4));
    EXPECT_EQ(abs.getScale(), 1.0);
    EXPECT_EQ(abs.getMinNumberOfPoints(), 3);
    Eigen::MatrixXd p = randomPoints(5, 1);
    const Eigen::MatrixXd before = p;
    // transform works in place, and the identity must return the coordinates bit for bit, hence
    // the exact comparison.
    abs.transform(p);
    EXPECT_EQ(p, before);
}

TEST(Absolute, ScaledCopyAndRigidMotion)
{
    const Eigen::MatrixXd a = randomPoints(10, 2);
    Absolute abs(true, stack(a, 2.0 * a));
    EXPECT_NEAR(abs.getScale(), 2.0, 1e-12);
    Eigen::MatrixXd expected = Eigen::MatrixXd::Identity(4, 4);
    // Points doubled from a must be halved to get back, so the matrix holds 0.5 where getScale
    // reports 2.
    expected.topLeftCorner(3, 3) *= 0.5;
    EXPECT_LT((abs.getMatrix() - expected).norm(), 1e-12);

    const Eigen::Matrix3d R0 = VeskTest::rotationFromAngles(0.3, -1.1, 2.0);
    const Eigen::Vector3d t0(1, -2, 3);
    // The same object is used again, so a second compute has to replace the earlier scale of 2
    // completely.
    ASSERT_TRUE(abs.compute(stack(a, moved(a, 1.0, R0, t0))));
    EXPECT_NEAR(abs.getScale(), 1.0, 1e-12);
    // forward takes a to its moved copy; the estimate runs the other way and is therefore compared
    // with the inverse.
    Eigen::Matrix4d forward = Eigen::Matrix4d::Identity();
    forward.topLeftCorner<3, 3>() = R0;
    forward.topRightCorner<3, 1>() = t0;
    EXPECT_LT((abs.getMatrix() - Eigen::MatrixXd(forward.inverse())).norm(), 1e-12);
}

TEST(Absolute, ThreePointsAreReproducedExactly)
{
    const Eigen::MatrixXd a = randomPoints(3, 3);
    const Eigen::MatrixXd b = moved(a, 0.7, VeskTest::rotationFromAngles(1, 2, 3), Eigen::Vector3d(5, 5, -1));
    Absolute abs(true, stack(a, b));
    Eigen::VectorXd r;
    abs.computeResiduals(stack(a, b), r);
    ASSERT_EQ(r.size(), 3);
    // Residuals are squared distances, so 1e-20 corresponds to about 1e-10 in length.
    EXPECT_LT(r.maxCoeff(), 1e-20);
}

// With noise the scale rule differs from Umeyama's, the rotation does not;
// without scale the two estimates are the same.
TEST(Absolute, AgreesWithUmeyamaOnNoisyData)
{
    const Eigen::MatrixXd a = randomPoints(300, 4);
    const Eigen::Matrix3d R0 = VeskTest::rotationFromAngles(-0.4, 0.9, 0.2);
    Eigen::MatrixXd b = moved(a, 1.7, R0, Eigen::Vector3d(10, 0, -4));
    VeskTest::SyntheticRandom rng(5);
    for (Eigen::Index j = 0; j < b.cols(); ++j)
        for (int i = 0; i < 3; ++i)
            b(i, j) += 0.01 * rng.gaussian();

    Absolute similar(true, stack(a, b));
    const Eigen::Matrix4d u = Eigen::umeyama(b, a, true);
    // The matrix block is a rotation divided by the scale; multiplying by getScale leaves the bare
    // rotation.
    const Eigen::Matrix3d ours = similar.getMatrix().topLeftCorner(3, 3) * similar.getScale();
    // The determinant of c * R is c^3 for a 3x3 rotation R, so its cube root is umeyama's scale,
    // and dividing by it removes the part in which the two methods differ.
    const Eigen::Matrix3d theirs = u.topLeftCorner<3, 3>() / std::cbrt(u.topLeftCorner<3, 3>().determinant());
    EXPECT_LT((ours - theirs).norm(), 1e-12);
    EXPECT_NEAR(similar.getScale(), 1.7, 1e-3);
    // b was made with R0 and the estimate maps b back, so the transpose, which is the inverse of a
    // rotation, is expected.
    EXPECT_LT((ours - R0.transpose()).norm(), 1e-3);

    Absolute rigid(false, stack(a, b));
    EXPECT_EQ(rigid.getScale(), 1.0);
    EXPECT_LT((rigid.getMatrix() - Eigen::MatrixXd(Eigen::umeyama(b, a, false))).norm(), 1e-9);
    // Without scale the block itself has to be orthonormal, even though b is stretched by 1.7.
    const Eigen::Matrix3d block = rigid.getMatrix().topLeftCorner(3, 3);
    EXPECT_LT((block * block.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12);
}

TEST(Absolute, MirrorImageGivesARotation)
{
    const Eigen::MatrixXd a = randomPoints(20, 6);
    Eigen::MatrixXd b = a;
    // Flipping one axis makes a reflection the best orthogonal fit. Its determinant is -1, so the
    // estimate has to settle for the best proper rotation instead.
    b.row(0) *= -1.0;
    Absolute abs(true, stack(a, b));
    EXPECT_GT(Eigen::Matrix3d(abs.getMatrix().topLeftCorner(3, 3)).determinant(), 0.0);
}

TEST(Absolute, DegenerateInputKeepsThePreviousTransform)
{
    LogCapture log;
    const Eigen::MatrixXd a = randomPoints(5, 7);
    // A good estimate with scale 3 comes first; being unlike the identity, it tells "kept" apart
    // from "reset".
    Absolute abs(true, stack(a, 3.0 * a));
    const Eigen::MatrixXd good = abs.getMatrix();
    const double goodScale = abs.getScale();

    const Eigen::MatrixXd same = Eigen::MatrixXd::Constant(3, 5, 2.5);
    const Eigen::MatrixXd nan = Eigen::MatrixXd::Constant(3, 5, std::numeric_limits<double>::quiet_NaN());
    // In order: two points where three are needed, all reference points in one place, all moved
    // points in one place, NaN coordinates, and five rows in place of six.
    const Eigen::MatrixXd cases[] = {stack(a.leftCols(2), a.leftCols(2)), stack(same, a), stack(a, same),
                                     stack(a, nan), Eigen::MatrixXd::Ones(5, 5)};
    for (bool estimateScale : {true, false}) {
        // The refusals hold in both modes, since a rotation cannot be found from coinciding points
        // even when no scale is wanted.
        abs.setEstimateScale(estimateScale);
        for (const Eigen::MatrixXd& c : cases) {
            // Clearing here ties the warning to this case and not to an earlier one.
            log.clear();
            EXPECT_FALSE(abs.compute(c));
            EXPECT_NE(log.text().find("Warning: "), std::string::npos);
            EXPECT_EQ(abs.getMatrix(), good);
            EXPECT_EQ(abs.getScale(), goodScale);
        }
    }
    log.clear();
    // An object whose first estimate fails has no earlier result, so it stays at the identity.
    Absolute fresh(true, stack(same, same));
    EXPECT_EQ(fresh.getMatrix(), Eigen::MatrixXd::Identity(4, 4));
    EXPECT_TRUE(fresh.getMatrix().allFinite());
}

TEST(Absolute, SetMatrixTransformAndResiduals)
{
    LogCapture log;
    Absolute abs;
    Eigen::MatrixXd M = Eigen::MatrixXd::Identity(4, 4);
    M.topRightCorner(3, 1) << 1, 2, 3;
    abs.setMatrix(M);
    // The 3x3 matrix is refused and M stays in place, which the exact comparison below confirms.
    abs.setMatrix(Eigen::MatrixXd::Zero(3, 3));
    EXPECT_TRUE(log.contains("Wrong Absolute Matrix"));
    EXPECT_EQ(abs.getTransform(), M);

    Eigen::MatrixXd p = Eigen::MatrixXd::Zero(3, 2);
    abs.transformPoints(p);
    EXPECT_EQ(p.col(1), Eigen::Vector3d(1, 2, 3));

    // The second correspondence misses its reference by 2 units.
    Eigen::MatrixXd x(6, 2);
    // Values fill the matrix row by row: the references are (1, 2, 3) and (3, 2, 3), both moved
    // points are the origin. M sends the origin to (1, 2, 3), so the squared residuals are 0 and 2
    // * 2 = 4.
    x << 1, 3, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0;
    Eigen::VectorXd r;
    abs.computeResiduals(x, r);
    EXPECT_NEAR(r(0), 0.0, 1e-15);
    EXPECT_NEAR(r(1), 4.0, 1e-15);

    log.clear();
    Eigen::MatrixXd wrong = Eigen::MatrixXd::Ones(2, 3);
    abs.transform(wrong);
    EXPECT_EQ(wrong, Eigen::MatrixXd::Ones(2, 3));
    abs.computeResiduals(Eigen::MatrixXd::Ones(4, 3), r);
    // r still held two values from the call above; a refused input empties it.
    EXPECT_EQ(r.size(), 0);
    // One message comes from transform and one from computeResiduals.
    EXPECT_EQ(log.count("Invalid input."), 2);
}
