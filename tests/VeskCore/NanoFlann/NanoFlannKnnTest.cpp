/*
 * Checks nearest-neighbour search over point columns against a plain scan and at its edges: too
 * few points, empty or misshapen clouds, short outputs. The tests build a tree from a matrix, then
 * pass a query and caller-sized outputs to computeKNN, which fills squared distances and column
 * indices, nearest first, and returns how many it found. One tree type has its dimension fixed by
 * a template argument, while EigenKdTree answers over the points it holds at the time.
 */
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using namespace VeskCore;

namespace {

Eigen::MatrixXd randomPoints(int rows, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-5, 5);
    Eigen::MatrixXd p(rows, n);
    for (Eigen::Index i = 0; i < p.size(); ++i)
        p(i) = u(gen);
    return p;
}

// Squared distances from q to every column, ascending, with their columns.
std::vector<std::pair<double, std::size_t>> bruteForce(const Eigen::MatrixXd& p, const Eigen::VectorXd& q)
{
    std::vector<std::pair<double, std::size_t>> d;
    for (Eigen::Index i = 0; i < p.cols(); ++i)
        d.push_back({(p.col(i) - q).squaredNorm(), static_cast<std::size_t>(i)});
    // Pairs compare by distance first and by column second, so equal distances come out in column
    // order.
    std::sort(d.begin(), d.end());
    return d;
}

} // namespace

TEST(NanoFlannKnn, MatchesBruteForceIn2DAnd3D)
{
    for (int dim : {2, 3}) {
        const Eigen::MatrixXd pts = randomPoints(dim, 500, 11 + dim);
        const Eigen::MatrixXd queries = randomPoints(dim, 40, 99);
        // The dimension is a template argument, so 2D and 3D need separate tree types; each pass
        // builds one and leaves the other null.
        std::unique_ptr<NFKdTree<double, 3>> t3;
        std::unique_ptr<NFKdTree<double, 2>> t2;
        if (dim == 3)
            t3 = std::make_unique<NFKdTree<double, 3>>(pts, 10);
        else
            t2 = std::make_unique<NFKdTree<double, 2>>(pts, 10);
        const int k = 7;
        Eigen::VectorXd dist(k);
        Eigen::Matrix<std::uint64_t, Eigen::Dynamic, 1> idx(k);
        for (Eigen::Index j = 0; j < queries.cols(); ++j) {
            const Eigen::VectorXd q = queries.col(j);
            const std::size_t found = dim == 3 ? computeKNN(*t3, q.data(), dist, idx, k, 0.0f, true)
                                               : computeKNN(*t2, q.data(), dist, idx, k, 0.0f, true);
            ASSERT_EQ(found, static_cast<std::size_t>(k));
            const auto truth = bruteForce(pts, q);
            for (int i = 0; i < k; ++i) {
                EXPECT_NEAR(dist(i), truth[i].first, 1e-12);
                EXPECT_EQ(idx(i), truth[i].second);
            }
        }
    }
}

TEST(NanoFlannKnn, IndexedPointIsItsOwnNearestNeighbour)
{
    const Eigen::MatrixXd pts = randomPoints(3, 200, 5);
    NFKdTree<double, 3> tree(pts);
    std::vector<double> dist(1);
    std::vector<std::uint64_t> idx(1);
    // Every 17th column is tried, 12 of the 200. The query is an exact copy of an indexed point,
    // so the distance must be exactly 0, without a tolerance.
    for (Eigen::Index i = 0; i < pts.cols(); i += 17) {
        const Eigen::Vector3d q = pts.col(i);
        computeKNN(tree, q.data(), dist, idx, 1, 0.0f, true);
        EXPECT_EQ(dist[0], 0.0);
        EXPECT_EQ(idx[0], static_cast<std::uint64_t>(i));
    }
}

TEST(NanoFlannKnn, FewerPointsThanKFillsOnlyTheFirstEntries)
{
    const Eigen::MatrixXd pts = randomPoints(3, 3, 8);
    NFKdTree<double, 3> tree(pts);
    std::vector<double> dist(5, -1.0);
    std::vector<std::uint64_t> idx(5, 77);
    const Eigen::Vector3d q(0, 0, 0);
    EXPECT_EQ(computeKNN(tree, q.data(), dist, idx, 5, 0.0f, true), 3u);
    EXPECT_LE(dist[0], dist[1]);
    EXPECT_LE(dist[1], dist[2]);
    // Only the returned count tells which entries are results. Entry 3 keeps the caller's -1, but
    // the search puts the largest double into the last distance before it starts, as a bound that
    // the first candidates must beat. The indices past the count stay at 77.
    EXPECT_EQ(dist[3], -1.0);
    EXPECT_EQ(dist[4], std::numeric_limits<double>::max());
    EXPECT_EQ(idx[3], 77u);
    EXPECT_EQ(idx[4], 77u);
}

TEST(NanoFlannKnn, TreeKeepsItsOwnCopyOfThePoints)
{
    Eigen::MatrixXd pts = randomPoints(3, 50, 2);
    const Eigen::Vector3d p7 = pts.col(7);
    NFKdTree<double, 3> tree(pts, 10);
    // Zeroing and then releasing the matrix would show in the result if the tree still read the
    // caller's memory. The query was copied out beforehand, so it survives this.
    pts.setZero();
    pts.resize(0, 0);
    std::vector<double> dist(1);
    std::vector<std::uint64_t> idx(1);
    computeKNN(tree, p7.data(), dist, idx, 1, 0.0f, true);
    EXPECT_EQ(idx[0], 7u);
    EXPECT_EQ(dist[0], 0.0);
}

TEST(NanoFlannKnn, InvalidInputsFailCleanly)
{
    VeskTest::LogCapture log;
    // Empty cloud and wrong row count: reported, then an empty tree that
    // finds nothing.
    for (const Eigen::MatrixXd& m : {Eigen::MatrixXd(3, 0), Eigen::MatrixXd(2, 10)}) {
        NFKdTree<double, 3> tree(m);
        EXPECT_FALSE(tree.cloud.isValid());
        EXPECT_EQ(tree.size(), 0u);
        std::vector<double> dist(2, -1.0);
        std::vector<std::uint64_t> idx(2, 5);
        const Eigen::Vector3d q(0, 0, 0);
        EXPECT_EQ(computeKNN(tree, q.data(), dist, idx, 2, 0.0f, true), 0u);
        EXPECT_EQ(dist[1], std::numeric_limits<double>::max());
    }
    // Outputs shorter than k: reported, the search writes only what fits.
    const Eigen::MatrixXd pts = randomPoints(3, 20, 4);
    NFKdTree<double, 3> tree(pts);
    std::vector<double> dist(2);
    std::vector<std::uint64_t> idx(3);
    const Eigen::Vector3d q(0, 0, 0);
    // The shorter output sets the limit: k = 6 with room for 2 distances and 3 indices gives 2.
    // With k = 0 nothing is found.
    EXPECT_EQ(computeKNN(tree, q.data(), dist, idx, 6, 0.0f, true), 2u);
    EXPECT_EQ(computeKNN(tree, q.data(), dist, idx, 0, 0.0f, true), 0u);
    EXPECT_TRUE(log.contains("Invalid point cloud size in NFPointCloud"));
    EXPECT_TRUE(log.contains("Error in computeKNN out vector sizes"));
}

TEST(NanoFlannKnn, FloatDescriptors)
{
    std::mt19937 gen(21);
    std::uniform_real_distribution<float> u(0, 1);
    Eigen::MatrixXf desc(128, 300);
    for (Eigen::Index i = 0; i < desc.size(); ++i)
        desc(i) = u(gen);
    NFKdTree<float, 128> tree(desc, 10);
    Eigen::VectorXf q = desc.col(123);
    q(0) += 0.01f;
    Eigen::VectorXf dist(2);
    std::vector<std::uint64_t> idx(2);
    computeKNN(tree, q.data(), dist, idx, 2, 0.0f, true);
    EXPECT_EQ(idx[0], 123u);
    // Only one of the 128 coordinates moved, by 0.01, so the squared distance is 0.01 * 0.01 =
    // 1e-4; the tolerance leaves room for float rounding.
    EXPECT_NEAR(dist(0), 1e-4f, 1e-6f);
    EXPECT_GT(dist(1), dist(0));
}

TEST(NanoFlannKnn, EigenKdTreeQueriesItsCurrentPoints)
{
    const Eigen::MatrixXd pts = randomPoints(3, 300, 6);
    EigenKdTree tree(pts);
    std::uint64_t i = 0;
    double d = -1;
    const Eigen::Vector3d q = pts.col(42);
    ASSERT_TRUE(tree.computeKNN(q.data(), i, d));
    EXPECT_EQ(i, 42u);
    EXPECT_EQ(d, 0.0);

    std::vector<std::uint64_t> idx(4);
    std::vector<double> dist(4);
    EXPECT_EQ(tree.computeKNN(q.data(), 4, idx, dist), 4u);
    const auto truth = bruteForce(pts, q);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(idx[k], truth[k].second);

    // After thinning the queries run over the kept points.
    tree.subsampleRandom(10);
    ASSERT_TRUE(tree.computeKNN(q.data(), i, d));
    // The index now counts columns of the ten kept points, not of pts. Column 42 may be gone, so
    // only the range can be checked.
    EXPECT_LT(i, 10u);

    EigenKdTree empty(Eigen::MatrixXd(3, 0));
    EXPECT_FALSE(empty.computeKNN(q.data(), i, d));
}
