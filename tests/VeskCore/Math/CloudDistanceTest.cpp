#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/CloudDistance.h"

using VeskCore::CloudDistance;

namespace {

// n points in the plane z = height, uniform in [0, 10]^2.
Eigen::MatrixXd planar(int n, double height, unsigned seed)
{
    VeskTest::SyntheticRandom rng(seed);
    Eigen::MatrixXd p(3, n);
    for (int j = 0; j < n; ++j)
        p.col(j) = Eigen::Vector3d(rng.uniform(0, 10), rng.uniform(0, 10), height);
    return p;
}

// Partners 10 units apart along x, the second cloud offset by d_i along y.
void partners(const std::vector<double>& d, Eigen::MatrixXd& a, Eigen::MatrixXd& b)
{
    const Eigen::Index n = static_cast<Eigen::Index>(d.size());
    a = Eigen::MatrixXd::Zero(3, n);
    b = Eigen::MatrixXd::Zero(3, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        a(0, i) = b(0, i) = 10.0 * static_cast<double>(i);
        b(1, i) = d[static_cast<std::size_t>(i)];
    }
}

} // namespace

TEST(CloudDistance, TooFewPointsLeaveTheObjectAlone)
{
    CloudDistance cd;
    const Eigen::MatrixXd big = planar(50, 0, 1);
    cd.compute(big, big, 1.0, false);
    const std::size_t kept = cd.getDistances().size();
    cd.compute(planar(9, 0, 2), big, 1.0, false);
    cd.compute(big, planar(9, 0, 2), -1.0, true);
    EXPECT_EQ(cd.getDistances().size(), kept);
    EXPECT_EQ(cd.getFirstDistances().size(), 50u);
    EXPECT_EQ(cd.getMaxDistance(), 1.0);

    CloudDistance fresh;
    fresh.compute(planar(9, 0, 3), planar(9, 0, 4), 0, false);
    EXPECT_TRUE(fresh.getDistances().empty());
    EXPECT_EQ(fresh.mean(), 0.0);
    EXPECT_EQ(fresh.median(), 0.0);
    EXPECT_EQ(fresh.variance(), 0.0);
}

TEST(CloudDistance, IdenticalCloudsAreAtDistanceZero)
{
    CloudDistance cd;
    const Eigen::MatrixXd p = planar(200, 1.5, 5);
    cd.compute(p, p, 0.0, true);
    EXPECT_EQ(cd.getDistances().size(), 400u);
    EXPECT_EQ(cd.getMaxDistance(), 0.0);
    EXPECT_EQ(cd.mean(), 0.0);
}

TEST(CloudDistance, PerPointDistancesThresholdAndStatistics)
{
    std::vector<double> d{1, 2, 3, 4, 7, 8, 9, 9.5, 6, 5};
    Eigen::MatrixXd a, b;
    partners(d, a, b);
    CloudDistance cd;
    cd.compute(a, b, std::numeric_limits<double>::max(), false);
    EXPECT_EQ(cd.getFirstToSecond(), d);
    EXPECT_EQ(cd.getSecondToFirst(), d);
    EXPECT_EQ(cd.getDistances().size(), 20u);
    EXPECT_EQ(cd.getMaxDistance(), std::numeric_limits<double>::max());
    EXPECT_NEAR(cd.mean(), 5.45, 1e-12);
    EXPECT_NEAR(cd.median(), 5.5, 1e-12);

    // Only 1, 2, 3 and 4 of both directions stay below 4.5.
    cd.compute(a, b, 4.5, false);
    ASSERT_EQ(cd.getDistances(), (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_NEAR(cd.median(), 2.5, 1e-12);
    EXPECT_NEAR(cd.variance(), 10.0 / 7.0, 1e-12);
    EXPECT_EQ(cd.getMaxDistance(), 4.5);

    // A threshold every distance reaches keeps none; the per-point lists
    // stay complete.
    cd.compute(a, b, 1.0, false);
    EXPECT_TRUE(cd.getDistances().empty());
    EXPECT_EQ(cd.mean(), 0.0);
    EXPECT_EQ(cd.median(), 0.0);
    EXPECT_EQ(cd.variance(), 0.0);
    EXPECT_EQ(cd.getMaxDistance(), 1.0);
    EXPECT_EQ(cd.getFirstDistances().size(), 10u);
}

TEST(CloudDistance, MadRuleDropsGrossOutliers)
{
    std::vector<double> d(20, 1.0);
    for (int i = 0; i < 20; ++i)
        d[static_cast<std::size_t>(i)] += 0.01 * i;
    d[7] = 9.0;
    Eigen::MatrixXd a, b;
    partners(d, a, b);
    CloudDistance cd;
    cd.compute(a, b, 0.0, false);
    EXPECT_EQ(cd.getDistances().size(), 38u);
    EXPECT_NEAR(cd.getMaxDistance(), 1.19, 1e-12);
    for (double v : cd.getDistances())
        EXPECT_LT(v, 2.0);

    // Distances are unsigned: a point that meets its partner is no outlier,
    // however far below the median it lies.
    d[3] = 0.0;
    partners(d, a, b);
    cd.compute(a, b, 0.0, false);
    EXPECT_EQ(cd.getDistances().size(), 38u);
    EXPECT_EQ(*std::min_element(cd.getDistances().begin(), cd.getDistances().end()), 0.0);
}

// Two noisy samplings of planes 0.05 apart (0.01 of noise on every
// coordinate, samples about 0.1 apart, as in a dense cloud): the local
// plane of six samples measures the gap within 5 %; the plane through
// three tilts with the noise, and the nearer of it and the nearest sample
// falls 11 % short.
TEST(CloudDistance, LocalPlanesOfNoisySamplesMeasureTheGap)
{
    VeskTest::SyntheticRandom rng(11);
    const auto noisy = [&](double height) {
        Eigen::MatrixXd p = planar(10000, height, static_cast<unsigned>(height * 1000) + 3);
        for (Eigen::Index j = 0; j < p.cols(); ++j)
            p.col(j) += rng.gaussian3(0.01);
        return p;
    };
    const Eigen::MatrixXd a = noisy(0.05), b = noisy(0.0);
    CloudDistance cd;
    cd.compute(a, b, 0.0, true);
    EXPECT_GT(cd.median(), 0.95 * 0.05);
    EXPECT_LT(cd.median(), 1.05 * 0.05);
}

// Two samplings of parallel planes 0.3 apart: point-to-plane distances are
// exactly the gap, point-to-point ones are larger.
TEST(CloudDistance, PointToPlaneOnASyntheticSurface)
{
    const Eigen::MatrixXd a = planar(400, 0.3, 6);
    const Eigen::MatrixXd b = planar(500, 0.0, 7);
    CloudDistance points, planes;
    points.compute(a, b, 100.0, false);
    planes.compute(a, b, 100.0, true);
    for (std::size_t i = 0; i < planes.getFirstDistances().size(); ++i) {
        EXPECT_NEAR(planes.getFirstDistances()[i], 0.3, 1e-9);
        EXPECT_GE(points.getFirstDistances()[i], 0.3 - 1e-12);
    }
    EXPECT_GT(points.mean(), planes.mean() + 0.05);

    // Neighbours far away but coplanar with the point give distance 0.
    const Eigen::MatrixXd far = planar(30, 0.0, 8) * 100.0;
    Eigen::MatrixXd onPlane = planar(30, 0.0, 9);
    onPlane.row(0).array() += 2000.0;
    planes.compute(onPlane, far, 1e9, true);
    for (double v : planes.getFirstDistances())
        EXPECT_NEAR(v, 0.0, 1e-9);
}

TEST(CloudDistance, CollinearNeighboursKeepThePointDistance)
{
    Eigen::MatrixXd line = Eigen::MatrixXd::Zero(3, 20);
    for (int i = 0; i < 20; ++i)
        line(0, i) = i;
    Eigen::MatrixXd above = line;
    above.row(2).setConstant(2.0);
    CloudDistance cd;
    cd.compute(above, line, 100.0, true);
    for (double v : cd.getFirstDistances())
        EXPECT_NEAR(v, 2.0, 1e-12);
}
