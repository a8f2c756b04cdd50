// The screened Poisson driver on exact samples of the unit sphere.
#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "VeskCore/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void sphere(int n, Eigen::Matrix<double, 3, Eigen::Dynamic>& p, Eigen::Matrix<float, 3, Eigen::Dynamic>& nrm)
{
    VeskCore::Random r(7);
    // Two draws are joined as the high and low 15 bits of a 30-bit fraction. With draws from 0 to
    // 32767 the result stays below 1.
    auto u = [&]() { return (r.next() * 32768.0 + r.next()) / (32768.0 * 32768.0); };
    p.resize(3, n);
    nrm.resize(3, n);
    for (int i = 0; i < n; ++i) {
        // Uniform height and uniform angle spread points evenly over a sphere's area. For z = 0.6
        // the ring radius s is 0.8; the max keeps rounding from handing sqrt a negative number.
        const double z = 2 * u() - 1, phi = 2 * M_PI * u(), s = std::sqrt(std::max(0.0, 1 - z * z));
        p.col(i) = Eigen::Vector3d(s * std::cos(phi), s * std::sin(phi), z);
        // On a unit sphere about the origin the outward normal equals the position.
        nrm.col(i) = p.col(i).cast<float>();
    }
}

void BM_ScreenedPoissonSphere(benchmark::State& state)
{
    Eigen::Matrix<double, 3, Eigen::Dynamic> p;
    Eigen::Matrix<float, 3, Eigen::Dynamic> n;
    sphere(int(state.range(0)), p, n);
    Poisson::PoissonContext ctx;
    // The context keeps pointers, so p and n must outlive the runs.
    ctx.positions = &p;
    ctx.normals = &n;
    ctx.threadCount = int(state.range(1));
    Eigen::MatrixXd v;
    Eigen::VectorXi t;
    for (auto _ : state)
        benchmark::DoNotOptimize(Poisson::runScreenedPoisson(ctx, v, t, nullptr, nullptr, nullptr));
    state.counters["vertices"] = double(v.cols());
}

} // namespace

BENCHMARK(BM_ScreenedPoissonSphere)->Args({200000, 1})->Args({200000, 4})->Unit(benchmark::kSecond)->Iterations(1);
