/*
 * Builds synthetic two-view scenes with a known motion and checks that matrices estimated from
 * their pixels lead back to it. makePair supplies the pixels, the true R and t and the outlier
 * flags; bestOf then picks, from the motions a matrix decomposes into, the one that most
 * correspondences support. The tests go from five exact points given straight to the solver,
 * through robust fits with noise and outliers, to planar and purely rotating scenes.
 */
#include "VeskCore/Math/Essential.h"

#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/TwoViewPose.h"
#include "support/SyntheticDataset.h"

#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>

using VeskCore::Essential;
namespace TwoViewPose = VeskCore::TwoViewPose;

namespace {

// Matrix form of the cross product, used to build the true essential matrix cross(t) * R. For v =
// (1, 0, 0) the nonzero entries are m(1,2) = -1 and m(2,1) = 1, so (0, 1, 0) maps to (0, 0, 1).
Eigen::Matrix3d cross(const Eigen::Vector3d& v)
{
    Eigen::Matrix3d m;
    m << 0, -v(2), v(1), v(2), 0, -v(0), -v(1), v(0), 0;
    return m;
}

// Camera 0 at the origin looking along +z at an object about 6 units away;
// camera 1 on a circle about the object, turned by angleDegrees and raised a
// little. Points fill a box about the object, or lie on one plane through it
// (tilted towards the cameras). Pixels of 1000 x 800 images with focal 900.
struct PairScene {
    Eigen::Matrix3d K, R; // R, t: X1 = R X0 + t, |t| = 1
    Eigen::Vector3d t;
    Eigen::MatrixXd data; // 4 x N pixels
    std::vector<bool> outlier;
};

PairScene makePair(std::uint32_t seed, double angleDegrees, int n, double noise, double outliers, bool planar)
{
    VeskTest::SyntheticRandom draw(seed);
    PairScene s;
    s.K = VeskTest::intrinsicMatrix(900.0, 500.0, 400.0);
    const Eigen::Vector3d target(0.0, 0.0, 6.0);
    const double a = angleDegrees * M_PI / 180.0;
    const Eigen::Vector3d eye(6.0 * std::sin(a), -0.4, 6.0 - 6.0 * std::cos(a));
    const Eigen::Matrix3d R1 = VeskTest::lookAtRotation(eye, target, Eigen::Vector3d(0.0, -1.0, 0.0));
    const Eigen::Matrix3d R0 = VeskTest::lookAtRotation(Eigen::Vector3d::Zero(), target, Eigen::Vector3d(0.0, -1.0, 0.0));
    // Frame of camera 0 = world frame rotated by R0.
    s.R = R1 * R0.transpose();
    // Camera 0 sits at the origin, so X1 = R1 (X - eye) = R1 R0^T X0 - R1 eye, whose last term is
    // t. Its length is divided out because image points alone do not fix the scale.
    s.t = -R1 * eye;
    const double scale = s.t.norm();
    s.t /= scale;
    s.data.resize(4, n);
    s.outlier.assign(static_cast<std::size_t>(n), false);
    const Eigen::Vector3d normal = Eigen::Vector3d(0.3, -0.5, -1.0).normalized();
    int j = 0;
    while (j < n) {
        Eigen::Vector3d X = target + Eigen::Vector3d(draw.uniform(-1.5, 1.5), draw.uniform(-1.2, 1.2),
                                                     draw.uniform(-1.5, 1.5));
        // Taking away the component along the normal drops X onto the plane through target, which
        // needs a normal of unit length.
        if (planar)
            X -= normal * normal.dot(X - target);
        const Eigen::Vector3d X0 = R0 * X, X1 = R1 * X - R1 * eye;
        Eigen::Vector2d x0 = (s.K * X0).hnormalized() + draw.gaussian2(noise);
        Eigen::Vector2d x1 = (s.K * X1).hnormalized() + draw.gaussian2(noise);
        if (draw.uniform() < outliers) {
            x1 = Eigen::Vector2d(draw.uniform(0.0, 1000.0), draw.uniform(0.0, 800.0));
            s.outlier[static_cast<std::size_t>(j)] = true;
        }
        s.data.col(j++) << x0, x1;
    }
    return s;
}

// Angle between two directions, sign included: opposite vectors give 180 degrees. Without the
// clamp, rounding could push the dot product just past 1, where acos returns NaN.
double directionErrorDegrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return std::acos(std::max(-1.0, std::min(1.0, a.normalized().dot(b.normalized())))) * 180.0 / M_PI;
}

// The candidate of most support and its support.
TwoViewPose::Candidate bestOf(const std::vector<TwoViewPose::Candidate>& candidates, const PairScene& s,
                              std::size_t* count = nullptr)
{
    TwoViewPose::Candidate best{Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()};
    std::size_t most = 0;
    for (const TwoViewPose::Candidate& c : candidates) {
        const std::size_t k = TwoViewPose::support(c, s.K, s.K, s.data, 2.0, 0.5).columns.size();
        // The strict comparison keeps the first of equal candidates. If none has support, the
        // identity with a zero translation comes back and count receives 0.
        if (k > most) {
            most = k;
            best = c;
        }
    }
    if (count)
        *count = most;
    return best;
}

} // namespace

TEST(Essential, FivePointRootsHoldTheTrueMatrixAndTheConstraints)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        for (bool planar : {false, true}) {
            const PairScene s = makePair(seed, 10.0 + 10.0 * seed, 5, 0.0, 0.0, planar);
            Eigen::Matrix<double, 2, 5> p, q;
            for (int j = 0; j < 5; ++j) {
                // The inverse of K turns pixels into the normalised coordinates in which the
                // essential constraint holds: (950, 400) becomes (0.5, 0).
                p.col(j) = (s.K.inverse() * s.data.block<2, 1>(0, j).homogeneous()).hnormalized();
                q.col(j) = (s.K.inverse() * s.data.block<2, 1>(2, j).homogeneous()).hnormalized();
            }
            const std::vector<Eigen::Matrix3d> roots = Essential::fivePoint(p, q);
            ASSERT_FALSE(roots.empty());
            EXPECT_LE(roots.size(), 10u);
            // E is known up to scale and sign, so the truth gets unit Frobenius norm and both
            // signs are compared below. A root of another norm would not come near it.
            const Eigen::Matrix3d truth = (cross(s.t) * s.R).normalized();
            double nearest = 1.0;
            for (const Eigen::Matrix3d& E : roots) {
                EXPECT_NEAR(E.determinant(), 0.0, 1e-9);
                // Vanishes when E has two equal singular values and a zero one: for (s, s, 0) each
                // of the first two gives 2s^3 - 2s^2 * s = 0.
                const Eigen::Matrix3d trace = 2.0 * E * E.transpose() * E - (E * E.transpose()).trace() * E;
                EXPECT_LT(trace.norm(), 1e-9);
                for (int j = 0; j < 5; ++j)
                    EXPECT_NEAR(q.col(j).homogeneous().dot(E * p.col(j).homogeneous()), 0.0, 1e-10);
                nearest = std::min({nearest, (E - truth).norm(), (E + truth).norm()});
            }
            EXPECT_LT(nearest, 1e-7) << "seed " << seed << (planar ? " planar" : "");
        }
    }
}

// Robust fit on pixels refined on its inliers, the four motions of E and the
// one of most support.
TEST(Essential, RobustFitGivesTheTrueMotion)
{
    struct Case {
        double angle, noise, outliers;
        double rotationTolerance, directionTolerance;
    };
    const Case cases[] = {
        {30.0, 0.0, 0.0, 1e-6, 1e-5},
        {30.0, 0.5, 0.0, 0.1, 1.0},
        {30.0, 0.5, 0.3, 0.1, 1.0},
        {8.0, 0.5, 0.2, 0.3, 3.0},
    };
    for (const Case& c : cases) {
        const PairScene s = makePair(7, c.angle, 300, c.noise, c.outliers, false);
        VeskCore::MobSac<Essential> estimator(Essential(s.K, s.K));
        const std::vector<std::int32_t> inliers = estimator.run(s.data, 4.0, 1000, false, true);
        int wrong = 0;
        for (std::int32_t i : inliers)
            wrong += s.outlier[static_cast<std::size_t>(i)] ? 1 : 0;
        // A few wrong inliers are allowed because an outlier's random second pixel can land near
        // its epipolar line by chance.
        EXPECT_LE(wrong, 3) << c.angle << " " << c.outliers;
        const TwoViewPose::Candidate pose = bestOf(TwoViewPose::fromEssential(estimator.model().getMatrix()), s);
        EXPECT_LT(TwoViewPose::rotationAngleDegrees(pose.R, s.R), c.rotationTolerance) << c.angle << " " << c.noise;
        // The exact case cannot ask for much less than 1e-5 degrees: a cosine one rounding step
        // below 1 (about 1.1e-16) already gives an angle near 8.5e-7 degrees.
        EXPECT_LT(directionErrorDegrees(pose.t, s.t), c.directionTolerance) << c.angle << " " << c.noise;
    }
}

// A scene on one plane: E keeps a twofold ambiguity, the homography's
// motions hold the true one with full support; a pure rotation gives no
// homography motion and no essential motion with parallax.
TEST(Essential, PlanarSceneAndPureRotation)
{
    const PairScene s = makePair(11, 25.0, 200, 0.3, 0.0, true);
    VeskCore::MobSac<VeskCore::Homography2D> homography;
    ASSERT_GE(homography.run(s.data, 4.0, 1000, true, false).size(), 190u);
    const std::vector<TwoViewPose::Candidate> fromH =
        TwoViewPose::fromHomography(Eigen::Matrix3d(homography.model().getMatrix()), s.K, s.K);
    ASSERT_FALSE(fromH.empty());
    std::size_t most = 0;
    bestOf(fromH, s, &most);
    bool found = false;
    for (const TwoViewPose::Candidate& c : fromH)
        if (TwoViewPose::rotationAngleDegrees(c.R, s.R) < 0.2 && directionErrorDegrees(c.t, s.t) < 2.0) {
            found = true;
            // The true motion need not be the winner, since another candidate may explain the
            // plane about as well; it must come within two correspondences of the best count.
            EXPECT_GE(TwoViewPose::support(c, s.K, s.K, s.data, 2.0, 0.5).columns.size(), most - 2);
        }
    EXPECT_TRUE(found);
    EXPECT_GE(most, 190u);

    // Pure rotation: x1 = K R K^-1 x0.
    PairScene r = s;
    // Replaces the second pixels by the first ones mapped through the rotation. r.t still holds
    // the old translation, which does no harm because bestOf reads just K and data.
    for (Eigen::Index j = 0; j < r.data.cols(); ++j)
        r.data.block<2, 1>(2, j) = (s.K * s.R * s.K.inverse() * s.data.block<2, 1>(0, j).homogeneous()).hnormalized();
    const Eigen::Matrix3d H = s.K * s.R * s.K.inverse();
    EXPECT_TRUE(TwoViewPose::fromHomography(H, s.K, s.K).empty());
    // With q parallel to R p, the constraint q . (t x R p) = 0 holds for every t, so the data do
    // not determine E. The test therefore checks the support count and not the motion itself.
    VeskCore::MobSac<Essential> estimator(Essential(s.K, s.K));
    estimator.run(r.data, 4.0, 1000, false, false);
    std::size_t withParallax = 0;
    bestOf(TwoViewPose::fromEssential(estimator.model().getMatrix()), r, &withParallax);
    EXPECT_LT(withParallax, 20u);
}
