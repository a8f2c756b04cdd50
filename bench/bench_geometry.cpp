// Geometry kernel: k-nearest search, thinning of 10 million points and
// iterative closest point registration.
#include <benchmark/benchmark.h>

#include "VeskCore/Math/ICP.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Draws a 3 x n matrix, one point per column, with each coordinate uniform between 0 and 10. The
// seed fixes the sequence, so a benchmark gets the same cloud on every run.
Eigen::MatrixXd randomCloud(Eigen::Index n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 10);
    Eigen::MatrixXd p(3, n);
    // The single index runs over all 3 * n values in column order, so p(0) to p(2) are the first
    // point.
    for (Eigen::Index i = 0; i < p.size(); ++i)
        p(i) = u(gen);
    return p;
}

// Points of a wavy 1 m x 0.7 m sheet.
Eigen::MatrixXd sheet(Eigen::Index n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Eigen::MatrixXd p(3, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = u(gen), y = 0.7 * u(gen);
        // The height depends on x and y alone: x = 0.5, y = 0 gives 0.15 * sin(2) + 0.1 * 0.25,
        // about 0.161.
        p.col(i) << x, y, 0.15 * std::sin(4 * x) * std::cos(5 * y) + 0.1 * x * x;
    }
    return p;
}

// The cloud takes 240 MB, so it is built once, on the first call, and shared by the thinning
// benchmarks. They call this before their loops, which keeps its construction out of the measured
// time.
const Eigen::MatrixXd& tenMillion()
{
    static const Eigen::MatrixXd points = randomCloud(10000000, 1);
    return points;
}

void BM_KdTreeBuild(benchmark::State& state)
{
    const Eigen::MatrixXd pts = randomCloud(state.range(0), 2);
    for (auto _ : state) {
        // Built and destroyed inside the loop, so the time covers both.
        VeskCore::NFKdTree<double, 3> tree(pts, 10);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KdTreeBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

// k nearest neighbours of 100 000 queries in a cloud of 1 million points.
void BM_KnnSearch(benchmark::State& state)
{
    const Eigen::MatrixXd pts = randomCloud(1000000, 3);
    const Eigen::MatrixXd queries = randomCloud(100000, 4);
    const VeskCore::NFKdTree<double, 3> tree(pts, 10);
    const int k = static_cast<int>(state.range(0));
    // Both buffers hold k entries and are reused by every query, so the loop itself does not
    // allocate them.
    Eigen::VectorXd dist(k);
    std::vector<std::uint64_t> idx(static_cast<std::size_t>(k));
    for (auto _ : state) {
        // One iteration answers all queries, hence the factor queries.cols() in the item count.
        // Query q starts at value 3 * q of the column-ordered matrix.
        for (Eigen::Index q = 0; q < queries.cols(); ++q)
            VeskCore::computeKNN(tree, queries.data() + 3 * q, dist, idx, k, 0.0f, true);
        benchmark::DoNotOptimize(dist.data());
    }
    state.SetItemsProcessed(state.iterations() * queries.cols());
}
BENCHMARK(BM_KnnSearch)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Uniform thinning of 10 million points to the given count.
void BM_ThinUniform10M(benchmark::State& state)
{
    const Eigen::MatrixXd& pts = tenMillion();
    for (auto _ : state) {
        // A new tree over the full cloud in each pass: no pass thins an already thinned set, and
        // the time includes the build.
        VeskCore::EigenKdTree tree(pts);
        tree.subsampleUniform(static_cast<std::uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(tree.getIndices().data());
    }
}
BENCHMARK(BM_ThinUniform10M)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThinRandom10M(benchmark::State& state)
{
    const Eigen::MatrixXd& pts = tenMillion();
    for (auto _ : state) {
        VeskCore::EigenKdTree tree(pts);
        // The same count as the argument of BM_ThinUniform10M, so the two times can be compared.
        tree.subsampleRandom(1000000);
        benchmark::DoNotOptimize(tree.getIndices().data());
    }
}
BENCHMARK(BM_ThinRandom10M)->Iterations(1)->Unit(benchmark::kMillisecond);

// Grid thinning of 10 million points with cells of 0.05 (200^3 cells).
void BM_ThinGridStep10M(benchmark::State& state)
{
    const Eigen::MatrixXd& pts = tenMillion();
    for (auto _ : state) {
        VeskCore::EigenKdTree tree(pts);
        tree.subsampleGridStep(0.05);
        benchmark::DoNotOptimize(tree.getIndices().data());
    }
}
BENCHMARK(BM_ThinGridStep10M)->Iterations(2)->Unit(benchmark::kMillisecond);

// Similarity ICP (default settings: X84, at most 100 iterations) of a moved
// and scaled quarter of the reference onto the reference; matrix_error is
// the largest entry error of the found transform.
void BM_ICP(benchmark::State& state)
{
    const Eigen::MatrixXd reference = sheet(state.range(0), 5);
    Eigen::Matrix4d truth = Eigen::Matrix4d::Identity();
    // AngleAxis needs a unit axis, hence normalized(). The turn is 0.08 rad, about 4.6 degrees.
    truth.topLeftCorner<3, 3>() = 0.8 * Eigen::AngleAxisd(-0.08, Eigen::Vector3d(1, 0.2, 0.4).normalized()).toRotationMatrix();
    truth.topRightCorner<3, 1>() << -0.02, 0.05, 0.01;
    const Eigen::Matrix4d inv = truth.inverse();
    // Moving the points by the inverse makes truth the exact answer. The sheet's columns are in
    // random order, so the first quarter (5000 of 20000) spreads over the whole sheet, not one
    // corner.
    const Eigen::MatrixXd moving =
        (inv.topLeftCorner<3, 3>() * reference.leftCols(state.range(0) / 4)).colwise() + inv.topRightCorner<3, 1>();
    int kept = 0;
    double error = 0;
    for (auto _ : state) {
        VeskCore::ICP icp(true);
        icp.compute(reference, moving);
        error = (icp.getTransform() - Eigen::MatrixXd(truth)).cwiseAbs().maxCoeff();
        kept = icp.getCorrespondenceCount();
    }
    // Both counters show the values of the last pass.
    state.counters["matrix_error"] = error;
    state.counters["kept"] = kept;
}
BENCHMARK(BM_ICP)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
