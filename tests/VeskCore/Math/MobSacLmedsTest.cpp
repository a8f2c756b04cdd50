#include "VeskCore/Math/MobSacLmeds.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>

namespace {

using VeskCore::MobSac;
using VeskCore::PlaneModel;
using Estimator = MobSac<PlaneModel>;

Eigen::Vector3d normalOf(const Estimator& e)
{
    const Eigen::MatrixXd& c = e.model().getPlane().getCoefficients();
    return Eigen::Vector3d(c(0), c(1), c(2));
}

// Points of the plane through `origin` with normal `normal` (noise sigma),
// then a share of points scattered in the surrounding box.
Eigen::MatrixXd tiltedPlane(const Eigen::Vector3d& normal, int n, double outlierShare, double sigma, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-10.0, 10.0);
    std::normal_distribution<double> noise(0.0, sigma);
    const Eigen::Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    Eigen::MatrixXd points(3, n);
    const int outliers = static_cast<int>(outlierShare * n);
    for (int i = 0; i < n; ++i) {
        const bool outlier = i < outliers;
        points.col(i) = outlier ? Eigen::Vector3d(uniform(random), uniform(random), uniform(random))
                                : Eigen::Vector3d(u * uniform(random) + v * uniform(random) + normal * noise(random) +
                                                  Eigen::Vector3d(1, 2, 3));
    }
    return points;
}

TEST(MobSacLmeds, TiltedPlaneWithFortyPercentOutliers)
{
    const Eigen::Vector3d truth = Eigen::Vector3d(0.3, -0.2, 1.0).normalized();
    const Eigen::MatrixXd points = tiltedPlane(truth, 500, 0.4, 0.01, 7);
    Estimator estimator;
    const auto inliers = estimator.estimateLmeds(points, 1000, true, false, nullptr, 2.5);
    const double angle = std::acos(std::min(1.0, std::abs(normalOf(estimator).dot(truth)))) * 180.0 / M_PI;
    EXPECT_LT(angle, 0.1);
    EXPECT_NEAR(normalOf(estimator).norm(), 1.0, 1e-12);
    // Nearly every plane point, few of the scattered ones.
    int fromPlane = 0;
    for (int i : inliers)
        fromPlane += i >= 200;
    EXPECT_GT(fromPlane, 280);
    EXPECT_LT(static_cast<int>(inliers.size()) - fromPlane, 20);
    EXPECT_EQ(estimator.getSummary().termination, VeskCore::MobSacSummary::Termination::Converged);
}

TEST(MobSacLmeds, ExactAndDegenerateData)
{
    struct Case {
        const char* what;
        Eigen::MatrixXd points;
        std::size_t inliers;
    };
    Eigen::MatrixXd flat(3, 6), line(3, 4), three(3, 3);
    flat << 0, 1, 0, 1, 2, 3, 0, 0, 1, 1, 2, -1, 5, 5, 5, 5, 5, 5;
    // Three collinear columns and one off the line: every usable sample
    // holds the fourth, and all four lie on its plane.
    line << 0, 1, 2, 0, 0, 1, 2, 0, 0, 0, 0, 1;
    three << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    const Case cases[] = {{"exact plane", flat, 6}, {"collinear triple", line, 4}, {"three columns", three, 0}};
    for (const Case& c : cases) {
        Estimator estimator;
        const auto inliers = estimator.estimateLmeds(c.points, 1000, true, false, nullptr, 2.5);
        EXPECT_EQ(inliers.size(), c.inliers) << c.what;
        if (c.inliers) {
            Eigen::VectorXd r;
            estimator.model().computeErrors(c.points, r);
            EXPECT_LT(r.maxCoeff(), 1e-20) << c.what;
        } else {
            EXPECT_EQ(normalOf(estimator).norm(), 0.0) << c.what;
        }
    }
}

TEST(MobSacLmeds, SameGeneratorStateSameResultAndBudgetKeepsTheBest)
{
    const Eigen::MatrixXd points = tiltedPlane(Eigen::Vector3d(0, 0, 1), 60, 0.3, 0.05, 3);
    VeskCore::XorShiftRandom a, b;
    Estimator first(PlaneModel(), &a), second(PlaneModel(), &b);
    EXPECT_EQ(first.estimateLmeds(points, 200, true, false, nullptr, 2.5),
              second.estimateLmeds(points, 200, true, false, nullptr, 2.5));
    EXPECT_EQ(normalOf(first), normalOf(second));

    // Labels that leave one column per label on one side: samples soon run
    // out of distinct labels, yet the model stays the best one seen with
    // its own inliers.
    std::vector<std::int32_t> labels(60, 0);
    labels[59] = 1;
    labels[58] = 2;
    Estimator budget;
    const auto inliers = budget.estimateLmeds(points, 30, false, false, &labels, 2.5);
    Eigen::VectorXd r;
    budget.model().computeErrors(points, r);
    for (int i : inliers)
        EXPECT_LE(r[i], budget.getThreshold());
}

} // namespace
