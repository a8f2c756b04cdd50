// Geometric estimators: one estimate from a minimal (or small) sample, as the
// robust sampler runs it, and the refinement on all inliers. Where OpenCV is
// installed, its linear solvers run on the same samples for comparison.
#include <benchmark/benchmark.h>

#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/Math/Resection.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <vector>

#ifdef VESK_BENCH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

namespace {

constexpr int kSamples = 64; // distinct samples cycled through

struct Data {
    Eigen::Matrix3d K;
    Eigen::MatrixXd pose;      // 5 x N: X, Y, Z, u, v (camera K [R | t])
    Eigen::MatrixXd twoView;   // 4 x N: x1, y1, x2, y2 of a general scene
    Eigen::MatrixXd planar;    // 4 x N: x1, y1, x2, y2 of a plane
};

double gauss(std::mt19937& rng, double sigma)
{
    std::uniform_real_distribution<double> u(1e-12, 1.0);
    return sigma * std::sqrt(-2.0 * std::log(u(rng))) * std::cos(6.283185307179586 * u(rng));
}

Eigen::Vector2d project(const Eigen::Matrix<double, 3, 4>& P, const Eigen::Vector3d& X)
{
    return (P * X.homogeneous()).hnormalized();
}

const Data& data()
{
    static const Data d = [] {
        Data s;
        const int n = 200;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> uni(-1.0, 1.0);
        s.K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
        const Eigen::Matrix3d R = Eigen::AngleAxisd(0.3, Eigen::Vector3d(0.2, 1.0, 0.1).normalized()).toRotationMatrix();
        const Eigen::Vector3d t(-0.8, 0.1, 0.3);
        Eigen::Matrix<double, 3, 4> P1, P2;
        P1 << s.K, Eigen::Vector3d::Zero();
        P2 << R, t;
        P2 = s.K * P2;
        s.pose.resize(5, n);
        s.twoView.resize(4, n);
        s.planar.resize(4, n);
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector3d X(2.0 * uni(rng), 1.5 * uni(rng), 7.0 + 2.0 * uni(rng));
            const Eigen::Vector2d a = project(P1, X), b = project(P2, X);
            s.pose.col(i) << X, b(0) + gauss(rng, 0.5), b(1) + gauss(rng, 0.5);
            s.twoView.col(i) << a(0) + gauss(rng, 0.5), a(1) + gauss(rng, 0.5), b(0) + gauss(rng, 0.5),
                b(1) + gauss(rng, 0.5);
            const Eigen::Vector3d Y(2.0 * uni(rng), 1.5 * uni(rng), 7.0); // on the plane z = 7
            const Eigen::Vector2d c = project(P1, Y), e = project(P2, Y);
            s.planar.col(i) << c(0) + gauss(rng, 0.5), c(1) + gauss(rng, 0.5), e(0) + gauss(rng, 0.5),
                e(1) + gauss(rng, 0.5);
        }
        return s;
    }();
    return d;
}

// kSamples samples of k columns each, drawn once.
std::vector<Eigen::MatrixXd> samples(const Eigen::MatrixXd& all, int k)
{
    std::mt19937 rng(99);
    std::vector<Eigen::MatrixXd> out;
    for (int s = 0; s < kSamples; ++s) {
        std::vector<int> idx;
        while (static_cast<int>(idx.size()) < k) {
            const int c = static_cast<int>(rng() % all.cols());
            bool seen = false;
            for (int i : idx)
                seen = seen || i == c;
            if (!seen)
                idx.push_back(c);
        }
        Eigen::MatrixXd m(all.rows(), k);
        for (int i = 0; i < k; ++i)
            m.col(i) = all.col(idx[i]);
        out.push_back(m);
    }
    return out;
}

void BM_FundamentalSample8(benchmark::State& state)
{
    const auto set = samples(data().twoView, 8);
    VeskCore::Fundamental model;
    std::size_t i = 0;
    for (auto _ : state) {
        model.compute(set[i++ % set.size()]);
        benchmark::DoNotOptimize(model.getMatrix().data());
    }
}
BENCHMARK(BM_FundamentalSample8);

void BM_HomographySample4(benchmark::State& state)
{
    const auto set = samples(data().planar, 4);
    VeskCore::Homography2D model;
    std::size_t i = 0;
    for (auto _ : state) {
        model.compute(set[i++ % set.size()]);
        benchmark::DoNotOptimize(model.getMatrix().data());
    }
}
BENCHMARK(BM_HomographySample4);

void BM_PnpSample(benchmark::State& state)
{
    const auto set = samples(data().pose, static_cast<int>(state.range(0)));
    VeskCore::Pnp model(data().K);
    std::size_t i = 0;
    for (auto _ : state) {
        model.compute(set[i++ % set.size()]);
        benchmark::DoNotOptimize(model.getProjectionMatrix().data());
    }
}
BENCHMARK(BM_PnpSample)->Arg(3)->Arg(6);

void BM_ResectionSample6(benchmark::State& state)
{
    const auto set = samples(data().pose, 6);
    VeskCore::Resection model;
    std::size_t i = 0;
    for (auto _ : state) {
        model.compute(set[i++ % set.size()]);
        benchmark::DoNotOptimize(model.getProjectionMatrix().data());
    }
}
BENCHMARK(BM_ResectionSample6);

// Refinement on all 200 correspondences, from the linear estimate.
void BM_Refine200(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: {
            VeskCore::Fundamental f;
            f.refine(d.twoView);
            benchmark::DoNotOptimize(f.getMatrix().data());
            break;
        }
        case 1: {
            VeskCore::Homography2D h;
            h.refine(d.planar);
            benchmark::DoNotOptimize(h.getMatrix().data());
            break;
        }
        case 2: {
            VeskCore::Pnp p(d.K);
            p.compute(d.pose);
            p.refine(d.pose);
            benchmark::DoNotOptimize(p.getProjectionMatrix().data());
            break;
        }
        default: {
            VeskCore::Resection r;
            r.compute(d.pose);
            r.refine(d.pose);
            benchmark::DoNotOptimize(r.getProjectionMatrix().data());
            break;
        }
        }
    }
    static const char* names[] = {"fundamental", "homography", "pnp", "resection"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_Refine200)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

#ifdef VESK_BENCH_OPENCV

std::vector<cv::Point2f> points2(const Eigen::MatrixXd& m, int row)
{
    std::vector<cv::Point2f> p;
    for (int i = 0; i < m.cols(); ++i)
        p.emplace_back(static_cast<float>(m(row, i)), static_cast<float>(m(row + 1, i)));
    return p;
}

std::vector<cv::Point3f> points3(const Eigen::MatrixXd& m)
{
    std::vector<cv::Point3f> p;
    for (int i = 0; i < m.cols(); ++i)
        p.emplace_back(static_cast<float>(m(0, i)), static_cast<float>(m(1, i)), static_cast<float>(m(2, i)));
    return p;
}

void BM_OpenCV_FindFundamental8(benchmark::State& state)
{
    std::vector<std::vector<cv::Point2f>> a, b;
    for (const auto& s : samples(data().twoView, 8)) {
        a.push_back(points2(s, 0));
        b.push_back(points2(s, 2));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % a.size();
        cv::Mat F = cv::findFundamentalMat(a[k], b[k], cv::FM_8POINT);
        benchmark::DoNotOptimize(F.data);
    }
}
BENCHMARK(BM_OpenCV_FindFundamental8);

void BM_OpenCV_FindHomography4(benchmark::State& state)
{
    std::vector<std::vector<cv::Point2f>> a, b;
    for (const auto& s : samples(data().planar, 4)) {
        a.push_back(points2(s, 0));
        b.push_back(points2(s, 2));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % a.size();
        cv::Mat H = cv::findHomography(a[k], b[k], 0);
        benchmark::DoNotOptimize(H.data);
    }
}
BENCHMARK(BM_OpenCV_FindHomography4);

void BM_OpenCV_SolvePnP(benchmark::State& state)
{
    const int method = static_cast<int>(state.range(1));
    std::vector<std::vector<cv::Point3f>> obj;
    std::vector<std::vector<cv::Point2f>> img;
    for (const auto& s : samples(data().pose, static_cast<int>(state.range(0)))) {
        obj.push_back(points3(s));
        img.push_back(points2(s, 3));
    }
    cv::Mat K(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            K.at<double>(r, c) = data().K(r, c);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % obj.size();
        cv::Mat rvec, tvec;
        cv::solvePnP(obj[k], img[k], K, cv::noArray(), rvec, tvec, false, method);
        benchmark::DoNotOptimize(rvec.data);
    }
    state.SetLabel(method == cv::SOLVEPNP_EPNP ? "epnp" : method == cv::SOLVEPNP_SQPNP ? "sqpnp" : "p3p");
}
BENCHMARK(BM_OpenCV_SolvePnP)
    ->Args({4, cv::SOLVEPNP_P3P})
    ->Args({6, cv::SOLVEPNP_EPNP})
    ->Args({6, cv::SOLVEPNP_SQPNP});

#endif

} // namespace
