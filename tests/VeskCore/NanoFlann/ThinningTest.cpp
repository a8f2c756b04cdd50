#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <omp.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using VeskCore::CellOctree;
using VeskCore::EigenKdTree;

namespace {

Eigen::MatrixXd randomCube(int n, unsigned seed, double size = 1.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, size);
    Eigen::MatrixXd p(3, n);
    for (Eigen::Index i = 0; i < p.size(); ++i)
        p(i) = u(gen);
    return p;
}

// Every kept point is its source column.
void expectConsistent(const EigenKdTree& t)
{
    ASSERT_EQ(static_cast<std::size_t>(t.getPoints().cols()), t.getIndices().size());
    for (std::size_t j = 0; j < t.getIndices().size(); ++j) {
        ASSERT_LT(t.getIndices()[j], static_cast<std::uint64_t>(t.getSourcePoints().cols()));
        EXPECT_EQ(t.getPoints().col(static_cast<Eigen::Index>(j)),
                  t.getSourcePoints().col(static_cast<Eigen::Index>(t.getIndices()[j])));
    }
}

double minSpacing(const Eigen::MatrixXd& p)
{
    double best = 1e300;
    for (Eigen::Index i = 0; i < p.cols(); ++i)
        for (Eigen::Index j = i + 1; j < p.cols(); ++j)
            best = std::min(best, (p.col(i) - p.col(j)).norm());
    return best;
}

// Cell of a point in the grid thinning, computed independently.
std::tuple<int, int, int> cellOf(const Eigen::Vector3d& p, const Eigen::Vector3d& mn, double s, int side)
{
    int c[3];
    for (int k = 0; k < 3; ++k) {
        double r = std::round(s * (p(k) - mn(k)) - 0.49999988079071045);
        r = std::min<double>(std::max(r, 0.0), side - 1);
        c[k] = static_cast<int>(r);
    }
    return {c[0], c[1], c[2]};
}

} // namespace

TEST(CellOctree, SparseLookupAndCreate)
{
    CellOctree cells(1024, -1);
    EXPECT_EQ(cells.lookup(5, 6, 7), -1);
    cells.getOrCreate(5, 6, 7) = 42;
    cells.getOrCreate(1023, 0, 1023) = 7;
    EXPECT_EQ(cells.lookup(5, 6, 7), 42);
    EXPECT_EQ(cells.lookup(1023, 0, 1023), 7);
    EXPECT_EQ(cells.lookup(5, 6, 6), -1);
    EXPECT_EQ(cells.getOrCreate(4, 6, 7), -1);
    CellOctree one(1, -1);
    one.getOrCreate(0, 0, 0) = 3;
    EXPECT_EQ(one.lookup(0, 0, 0), 3);
}

TEST(Thinning, UniformGivesExactCountSpreadEvenly)
{
    const Eigen::MatrixXd pts = randomCube(4000, 1);
    EigenKdTree a(pts);
    a.subsampleUniform(200);
    expectConsistent(a);
    EXPECT_EQ(a.getPoints().cols(), 200);
    std::set<std::uint64_t> unique(a.getIndices().begin(), a.getIndices().end());
    EXPECT_EQ(unique.size(), 200u);
    // Greedy suppression keeps points apart: a random choice of 200 points
    // of the cube has a far smaller closest pair.
    EigenKdTree r(pts);
    r.subsampleRandom(200);
    EXPECT_GT(minSpacing(a.getPoints()), 2.0 * minSpacing(r.getPoints()));

    // Fixed seed: the same input gives the same result.
    EigenKdTree b(pts);
    b.subsampleUniform(200);
    EXPECT_EQ(a.getIndices(), b.getIndices());
    EigenKdTree r2(pts);
    r2.subsampleRandom(200);
    EXPECT_EQ(r.getIndices(), r2.getIndices());
}

// The neighbour lookups run in parallel, from one table for small inputs
// and block by block for large ones: the kept points are those of the
// one-thread run, weighted or not.
TEST(Thinning, TheSameSubsetOnOneThreadAndOnMany)
{
    const int threads = omp_get_max_threads();
    struct Case {
        int points;
        std::uint32_t kept;
    };
    // 20,000 x 41 neighbours fit one table; 600,000 x 241 do not.
    for (const Case& c : {Case{20000, 1000}, Case{600000, 5000}}) {
        const Eigen::MatrixXd pts = randomCube(c.points, 11);
        Eigen::VectorXd w(pts.cols());
        for (Eigen::Index i = 0; i < w.size(); ++i)
            w(i) = double((i * 7919) % 101);
        std::vector<std::uint64_t> one[2], many[2];
        for (int run = 0; run < 2; ++run) {
            omp_set_num_threads(run == 0 ? 1 : std::max(threads, 4));
            EigenKdTree plain(pts), weighted(pts);
            plain.subsampleUniform(c.kept);
            weighted.subsampleUniform(c.kept, w);
            (run == 0 ? one : many)[0] = plain.getIndices();
            (run == 0 ? one : many)[1] = weighted.getIndices();
        }
        omp_set_num_threads(threads);
        EXPECT_EQ(one[0].size(), c.kept) << c.points;
        EXPECT_EQ(one[0], many[0]) << c.points;
        EXPECT_EQ(one[1], many[1]) << c.points << " weighted";
    }
}

TEST(Thinning, DuplicatesAndCountsAboveThePointCount)
{
    const Eigen::MatrixXd dup = Eigen::Vector3d(1, 2, 3).replicate(1, 20);
    for (std::uint32_t n : {1u, 5u, 20u}) {
        EigenKdTree t(dup);
        t.subsampleUniform(n);
        EXPECT_EQ(t.getPoints().cols(), 1) << n;
        expectConsistent(t);
    }
    EigenKdTree more(dup);
    more.subsampleUniform(21);
    EXPECT_EQ(more.getPoints().cols(), 20);
    EXPECT_EQ(more.getIndices()[19], 19u);

    // 30 distinct points, each twice: any n from 30 to 60 keeps all 30.
    const Eigen::MatrixXd distinct = randomCube(30, 3);
    Eigen::MatrixXd twice(3, 60);
    twice << distinct, distinct;
    EigenKdTree t(twice);
    t.subsampleUniform(45);
    EXPECT_EQ(t.getPoints().cols(), 30);
    std::set<std::uint64_t> cols;
    for (auto i : t.getIndices())
        cols.insert(i % 30);
    EXPECT_EQ(cols.size(), 30u);

    EigenKdTree zero(distinct);
    zero.subsampleUniform(0);
    EXPECT_EQ(zero.getPoints().cols(), 0);
    EXPECT_TRUE(zero.getIndices().empty());
    EigenKdTree empty(Eigen::MatrixXd(3, 0));
    empty.subsampleUniform(0);
    empty.subsampleRandom(0);
    EXPECT_EQ(empty.getPoints().cols(), 0);
}

TEST(Thinning, WeightsKeepTheHeaviestPoint)
{
    const Eigen::MatrixXd pts = randomCube(2000, 9);
    Eigen::VectorXd w = Eigen::VectorXd::Ones(pts.cols());
    w(1234) = 100.0;
    EigenKdTree t(pts);
    t.subsampleUniform(50, w);
    expectConsistent(t);
    EXPECT_EQ(t.getPoints().cols(), 50);
    EXPECT_NE(std::find(t.getIndices().begin(), t.getIndices().end(), 1234u), t.getIndices().end());

    // A weight vector of the wrong length is ignored.
    EigenKdTree plain(pts), wrong(pts);
    plain.subsampleUniform(50);
    wrong.subsampleUniform(50, Eigen::VectorXd::Ones(7));
    EXPECT_EQ(plain.getIndices(), wrong.getIndices());
}

TEST(Thinning, SubsampleWorksOnTheCurrentPoints)
{
    const Eigen::MatrixXd pts = randomCube(1000, 4);
    EigenKdTree a(pts), b(pts);
    a.subsample(100, 1024);
    b.subsampleUniform(100);
    EXPECT_EQ(a.getIndices(), b.getIndices());
    // Zero weights are no weights.
    EigenKdTree c(pts);
    c.subsample(100, Eigen::VectorXd::Zero(pts.cols()), 1024);
    EXPECT_EQ(c.getIndices(), b.getIndices());

    // After a first thinning the indices refer to the current points.
    a.subsample(10, 1024);
    ASSERT_EQ(a.getIndices().size(), 10u);
    for (auto i : a.getIndices())
        EXPECT_LT(i, 100u);
    // A count above the current size changes nothing.
    const auto before = a.getIndices();
    a.subsample(11, 1024);
    EXPECT_EQ(a.getIndices(), before);
}

TEST(Thinning, GridKeepsThePointNearestEachCellCentre)
{
    const Eigen::MatrixXd pts = randomCube(3000, 5, 2.0);
    EigenKdTree t(pts);
    Eigen::Vector3d mn = Eigen::Vector3d::Zero(), mx = Eigen::Vector3d::Zero();
    ASSERT_TRUE(t.subsampleGrid(5, mn, mx)); // acts as 8
    expectConsistent(t);
    const VeskCore::AABB box = t.getBoundingBox();
    EXPECT_EQ(mn, Eigen::Vector3d(box.min));
    EXPECT_EQ(mx, Eigen::Vector3d(box.max));

    const double extent = (mx - mn).maxCoeff();
    const double s = 7 / extent;
    std::map<std::tuple<int, int, int>, std::pair<double, Eigen::Index>> best;
    std::vector<std::tuple<int, int, int>> order;
    for (Eigen::Index j = 0; j < pts.cols(); ++j) {
        const auto c = cellOf(pts.col(j), mn, s, 8);
        double d = 0;
        for (int k = 0; k < 3; ++k) {
            const double g = s * (pts(k, j) - mn(k)) - 0.49999988079071045;
            const int ck = k == 0 ? std::get<0>(c) : k == 1 ? std::get<1>(c) : std::get<2>(c);
            d += (g - ck) * (g - ck);
        }
        auto it = best.find(c);
        if (it == best.end()) {
            best[c] = {d, j};
            order.push_back(c);
        } else if (d < it->second.first) {
            it->second = {d, j};
        }
    }
    ASSERT_EQ(t.getIndices().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(t.getIndices()[i], static_cast<std::uint64_t>(best[order[i]].second));

    // Grid size 1 keeps the first point; identical points keep the first.
    EigenKdTree one(pts);
    Eigen::Vector3d z0 = Eigen::Vector3d::Zero(), z1 = Eigen::Vector3d::Zero();
    one.subsampleGrid(1, z0, z1);
    ASSERT_EQ(one.getIndices().size(), 1u);
    EXPECT_EQ(one.getIndices()[0], 0u);
    EigenKdTree same(Eigen::Vector3d(4, 4, 4).replicate(1, 9));
    z0.setZero();
    z1.setZero();
    same.subsampleGrid(16, z0, z1);
    ASSERT_EQ(same.getIndices().size(), 1u);
    EXPECT_EQ(same.getIndices()[0], 0u);
}

TEST(Thinning, WeightedGridKeepsTheHeaviestPointPerCell)
{
    const Eigen::MatrixXd pts = randomCube(2000, 12);
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    Eigen::VectorXd w(pts.cols());
    for (Eigen::Index i = 0; i < w.size(); ++i)
        w(i) = u(gen);
    EigenKdTree t(pts);
    Eigen::Vector3d mn(0, 0, 0), mx(0, 0, 0);
    ASSERT_TRUE(t.subsampleGrid(4, w, mn, mx));
    const double s = 3 / (mx - mn).maxCoeff();
    std::map<std::tuple<int, int, int>, Eigen::Index> heaviest;
    for (Eigen::Index j = 0; j < pts.cols(); ++j) {
        const auto c = cellOf(pts.col(j), mn, s, 4);
        auto it = heaviest.find(c);
        if (it == heaviest.end() || w(j) > w(it->second))
            heaviest[c] = j;
    }
    ASSERT_EQ(t.getIndices().size(), heaviest.size());
    std::set<std::uint64_t> expected, got(t.getIndices().begin(), t.getIndices().end());
    for (const auto& kv : heaviest)
        expected.insert(static_cast<std::uint64_t>(kv.second));
    EXPECT_EQ(got, expected);

    // A weight vector of the wrong length: unweighted, on the source box,
    // and the caller's corners are left alone.
    EigenKdTree plain(pts), wrong(pts);
    Eigen::Vector3d a(0, 0, 0), b(0, 0, 0), c(5, 5, 5), d(6, 6, 6);
    plain.subsampleGrid(4, a, b);
    wrong.subsampleGrid(4, Eigen::VectorXd::Ones(3), c, d);
    EXPECT_EQ(plain.getIndices(), wrong.getIndices());
    EXPECT_EQ(c, Eigen::Vector3d(5, 5, 5));
}

TEST(Thinning, GridStepCellsAndRejectedArguments)
{
    const Eigen::MatrixXd pts = randomCube(5000, 8);
    EigenKdTree t(pts);
    ASSERT_TRUE(t.subsampleGridStep(0.1));
    expectConsistent(t);
    // Extent about 1: 16 cells over a cube of side 1.6 from the box minimum.
    const VeskCore::AABB box = t.getBoundingBox();
    const Eigen::Vector3d mn = box.min;
    std::set<std::tuple<int, int, int>> cells;
    for (Eigen::Index j = 0; j < pts.cols(); ++j)
        cells.insert(cellOf(pts.col(j), mn, 15 / 1.6, 16));
    EXPECT_EQ(t.getIndices().size(), cells.size());

    VeskTest::LogCapture log;
    const auto before = t.getIndices();
    EXPECT_FALSE(t.subsampleGridStep(0.0));
    EXPECT_FALSE(t.subsampleGridStep(-1.0));
    EXPECT_FALSE(t.subsampleGridStep(std::nan("")));
    EXPECT_FALSE(t.subsampleGridStep(1e-300));
    Eigen::Vector3d a(0, 0, 0), b(0, 0, 0);
    EXPECT_FALSE(t.subsampleGrid(0, a, b));
    EXPECT_FALSE(t.subsampleGrid(-4, a, b));
    EXPECT_EQ(t.getIndices(), before);
    EXPECT_TRUE(log.contains("Invalid cell size"));
    EXPECT_TRUE(log.contains("Invalid grid size"));

    // A step larger than the extent: one cell.
    EigenKdTree coarse(pts);
    ASSERT_TRUE(coarse.subsampleGridStep(10.0));
    EXPECT_EQ(coarse.getIndices().size(), 1u);
}

TEST(Thinning, PointsOutsideTheBoxGoToBorderCells)
{
    Eigen::MatrixXd pts(3, 4);
    pts << -5, 0.1, 0.9, 50, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5;
    EigenKdTree t(pts);
    Eigen::Vector3d mn(0, 0, 0), mx(1, 1, 1);
    ASSERT_TRUE(t.subsampleGrid(2, mn, mx));
    expectConsistent(t);
    // Two cells along x: x = -5 and 0.9 fall into the first (0.1 is nearest
    // its centre, first on the tie with 0.9), x = 50 into the last.
    ASSERT_EQ(t.getIndices().size(), 2u);
    EXPECT_EQ(t.getIndices()[0], 1u);
    EXPECT_EQ(t.getIndices()[1], 3u);
}

// A cloud large enough to be split across threads and shards, with repeated
// points (ties), against a scan in column order that keeps, per cell, the
// first nearest (or heaviest) point and lists cells as first reached.
TEST(Thinning, LargeGridMatchesAColumnOrderScanOnAnyThreadCount)
{
    Eigen::MatrixXd pts = randomCube(300000, 21);
    for (Eigen::Index j = 1000; j < pts.cols(); j += 7)
        pts.col(j) = pts.col(j - 1000); // exact ties, the later copy loses
    Eigen::VectorXd w(pts.cols());
    for (Eigen::Index j = 0; j < w.size(); ++j)
        w(j) = static_cast<double>(j % 13); // ties on weight too
    const Eigen::Vector3d mn = pts.rowwise().minCoeff(), mx = pts.rowwise().maxCoeff();
    const double s = 63 / (mx - mn).maxCoeff();

    const int threadsBefore = omp_get_max_threads();
    for (const bool weighted : {false, true}) {
        std::map<std::tuple<int, int, int>, std::size_t> slot;
        std::vector<Eigen::Index> best;
        std::vector<double> bestDistance;
        for (Eigen::Index j = 0; j < pts.cols(); ++j) {
            const auto c = cellOf(pts.col(j), mn, s, 64);
            double d = 0;
            for (int k = 0; k < 3; ++k) {
                const double g = s * (pts(k, j) - mn(k)) - 0.49999988079071045;
                const double r = std::min<double>(std::max(std::round(g), 0.0), 63);
                d += (g - r) * (g - r);
            }
            const auto it = slot.find(c);
            if (it == slot.end()) {
                slot.emplace(c, best.size());
                best.push_back(j);
                bestDistance.push_back(d);
            } else if (weighted ? w(j) > w(best[it->second]) : d < bestDistance[it->second]) {
                best[it->second] = j;
                bestDistance[it->second] = d;
            }
        }
        const std::vector<std::uint64_t> expected(best.begin(), best.end());
        for (const int threads : {1, 4}) {
            omp_set_num_threads(threads);
            EigenKdTree t(pts);
            Eigen::Vector3d a = mn, b = mx;
            ASSERT_TRUE(weighted ? t.subsampleGrid(64, w, a, b) : t.subsampleGrid(64, a, b));
            EXPECT_EQ(t.getIndices(), expected) << "weighted " << weighted << ", threads " << threads;
        }
    }
    omp_set_num_threads(threadsBefore);

    // The copy-free form on a 3 x N cloud keeps what the thinning keeps.
    const Eigen::Matrix3Xd fixed = pts;
    std::vector<std::uint64_t> kept;
    ASSERT_TRUE(EigenKdTree::gridStepIndices(fixed, 0.05, Eigen::VectorXd(), kept));
    EigenKdTree t(pts);
    ASSERT_TRUE(t.subsampleGridStep(0.05));
    EXPECT_EQ(kept, t.getIndices());
    VeskTest::LogCapture log;
    EXPECT_FALSE(EigenKdTree::gridStepIndices(fixed, 0.0, Eigen::VectorXd(), kept));
}

TEST(Thinning, CountThinningKeepsTheGridScansPointsAndNamesEveryOwner)
{
    Eigen::MatrixXd pts = randomCube(200000, 33, 3.0);
    for (Eigen::Index j = 500; j < pts.cols(); j += 11)
        pts.col(j) = pts.col(j - 500); // exact ties, the later copy loses
    const Eigen::Vector3d mn = pts.rowwise().minCoeff(), mx = pts.rowwise().maxCoeff();

    // A count the 32-cell grid stays below: its thinning, as subsampleGrid
    // keeps it, and every column's owner is the kept point of its cell.
    EigenKdTree grid(pts);
    Eigen::Vector3d a = mn, b = mx;
    ASSERT_TRUE(grid.subsampleGrid(32, a, b));
    std::vector<std::uint32_t> owners;
    const std::vector<std::uint64_t> kept = EigenKdTree::gridIndicesForCount(pts, 100000, 32, &owners);
    EXPECT_EQ(kept, grid.getIndices());
    ASSERT_EQ(owners.size(), static_cast<std::size_t>(pts.cols()));
    const double s = 31 / (mx - mn).maxCoeff();
    for (Eigen::Index j = 0; j < pts.cols(); ++j) {
        ASSERT_LT(owners[static_cast<std::size_t>(j)], kept.size());
        const Eigen::Index q = static_cast<Eigen::Index>(kept[owners[static_cast<std::size_t>(j)]]);
        ASSERT_EQ(cellOf(pts.col(j), mn, s, 32), cellOf(pts.col(q), mn, s, 32)) << j;
    }

    // A searched grid size: about the count, the same on one thread and on
    // many, a 64-bit cell key beyond 1024 cells a side.
    const int threadsBefore = omp_get_max_threads();
    for (const int maxGrid : {1024, 4096}) {
        std::vector<std::vector<std::uint64_t>> runs;
        std::vector<std::vector<std::uint32_t>> runOwners;
        for (const int threads : {1, 4}) {
            omp_set_num_threads(threads);
            std::vector<std::uint32_t> o;
            runs.push_back(EigenKdTree::gridIndicesForCount(pts, 7000, maxGrid, &o));
            runOwners.push_back(std::move(o));
        }
        EXPECT_EQ(runs[0], runs[1]) << maxGrid;
        EXPECT_EQ(runOwners[0], runOwners[1]) << maxGrid;
        EXPECT_NEAR(double(runs[0].size()), 7000.0, 7000.0 * 0.05) << maxGrid;
        for (std::size_t r = 0; r < runs[0].size(); ++r)
            ASSERT_EQ(runOwners[0][runs[0][r]], r);
    }
    omp_set_num_threads(threadsBefore);

    // At or above the point count every column is kept and owns itself.
    const std::vector<std::uint64_t> all = EigenKdTree::gridIndicesForCount(pts.leftCols(10), 10, 1024, &owners);
    ASSERT_EQ(all.size(), 10u);
    for (std::uint32_t j = 0; j < 10; ++j)
        EXPECT_TRUE(all[j] == j && owners[j] == j);
}
