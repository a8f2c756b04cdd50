// Geometric estimators: one estimate from a minimal (or small) sample, as the
// robust sampler runs it, and the refinement on all inliers. Where OpenCV is
// installed, its linear solvers run on the same samples for comparison.
#include <benchmark/benchmark.h>

#include "VeskCore/Math/Fiore.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/Math/Resection.h"

#include "support/SyntheticDataset.h"

#include "VeskCore/Math/DenseDecompositions.h"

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

// Noisy correspondences of a two-camera scene about a metre apart: the
// general cloud and a plane facing the cameras.
const Data& data()
{
    static const Data d = [] {
        const int n = 200;
        VeskTest::SyntheticDatasetOptions o;
        o.seed = 12345;
        o.numCameras = 2;
        o.numPoints = n;
        o.focalLength = 800.0;
        o.width = 640;
        o.height = 480;
        o.cameraDistance = 7.0;
        o.cameraAngleStep = 0.15;
        o.pointExtent = Eigen::Vector3d(2.0, 1.5, 2.0);
        VeskTest::SyntheticDataset general = VeskTest::SynthesizeDataset(o);
        o.pointExtent.z() = 0.0;
        VeskTest::SyntheticDataset plane = VeskTest::SynthesizeDataset(o);
        VeskTest::SyntheticNoiseOptions noise;
        noise.pixelSigma = 0.5;
        VeskTest::SynthesizeNoise(noise, &general);
        VeskTest::SynthesizeNoise(noise, &plane);

        Data s;
        s.K = general.cameras[1].K;
        s.pose.resize(5, n);
        s.twoView.resize(4, n);
        s.planar.resize(4, n);
        for (const VeskTest::SyntheticObservation& obs : general.observations) {
            s.twoView.block<2, 1>(2 * obs.camera, obs.point) = obs.uv;
            if (obs.camera == 1)
                s.pose.col(obs.point) << general.points[static_cast<std::size_t>(obs.point)], obs.uv;
        }
        for (const VeskTest::SyntheticObservation& obs : plane.observations)
            s.planar.block<2, 1>(2 * obs.camera, obs.point) = obs.uv;
        return s;
    }();
    return d;
}

// 400 correspondences of one camera at 0.5 pixel noise (the pose scene of
// data() with more points), for the estimators that take many.
const Eigen::MatrixXd& manyPoses()
{
    static const Eigen::MatrixXd d = [] {
        const int n = 400;
        VeskTest::SyntheticDatasetOptions o;
        o.seed = 4242;
        o.numCameras = 1;
        o.numPoints = n;
        o.focalLength = 800.0;
        o.width = 640;
        o.height = 480;
        o.cameraDistance = 7.0;
        o.pointExtent = Eigen::Vector3d(2.0, 1.5, 2.0);
        VeskTest::SyntheticDataset scene = VeskTest::SynthesizeDataset(o);
        VeskTest::SyntheticNoiseOptions noise;
        noise.pixelSigma = 0.5;
        VeskTest::SynthesizeNoise(noise, &scene);
        Eigen::MatrixXd m(5, n);
        for (const VeskTest::SyntheticObservation& obs : scene.observations)
            m.col(obs.point) << scene.points[static_cast<std::size_t>(obs.point)], obs.uv;
        return m;
    }();
    return d;
}

// Root mean square reprojection error of P over 5 x N correspondences.
double rmsPixels(const Eigen::MatrixXd& P, const Eigen::MatrixXd& data)
{
    double sum = 0.0;
    for (Eigen::Index i = 0; i < data.cols(); ++i) {
        const Eigen::Vector3d p = P.leftCols(3) * data.block<3, 1>(0, i) + P.col(3);
        sum += (p.hnormalized() - data.block<2, 1>(3, i)).squaredNorm();
    }
    return std::sqrt(sum / static_cast<double>(data.cols()));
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

// Fiore's linear pose from minimal samples and from 400 correspondences (of
// which it keeps the 300 with the smallest errors under its previous pose),
// beside OpenCV's EPnP on the same data (BM_OpenCV_SolvePnP).
void BM_Fiore(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<Eigen::MatrixXd> set =
        n > data().pose.cols() ? std::vector<Eigen::MatrixXd>{manyPoses()} : samples(data().pose, n);
    VeskCore::Fiore model(Eigen::MatrixXd(data().K));
    model.compute(set[0]);
    std::size_t i = 0;
    for (auto _ : state) {
        model.compute(set[i++ % set.size()]);
        benchmark::DoNotOptimize(model.getProjectionMatrix().data());
    }
    model.compute(set[0]);
    state.counters["rms_px"] = rmsPixels(model.getProjectionMatrix(), set[0]);
}
BENCHMARK(BM_Fiore)->Arg(6)->Arg(400)->Unit(benchmark::kMicrosecond);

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

// The pose correspondences of data() in a world frame turned by a quarter
// turn about x: the camera's rotation there is far from a half turn, where
// it is close to one in data() (Cayley parameters large).
const Eigen::MatrixXd& turnedPose()
{
    static const Eigen::MatrixXd m = [] {
        Eigen::MatrixXd out = data().pose;
        Eigen::Matrix3d turn;
        turn << 1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0;
        out.topRows(3) = turn * out.topRows(3);
        return out;
    }();
    return m;
}

// Root mean square of the square roots of an estimator's squared errors
// (Sampson distance, first-order geometric error, reprojection distance).
double rmsOf(const Eigen::VectorXd& squaredErrors)
{
    return std::sqrt(squaredErrors.sum() / static_cast<double>(squaredErrors.size()));
}

// Refinement on all 200 correspondences, from the linear estimate. The
// counter rms_px is the estimator's own error after it (see rmsOf), taken
// once after the timed loop so that the loop times the estimate alone.
void BM_Refine200(benchmark::State& state)
{
    const Data& d = data();
    const auto run = [&](Eigen::VectorXd* e) {
        switch (state.range(0)) {
        case 0: {
            VeskCore::Fundamental f;
            f.refine(d.twoView);
            benchmark::DoNotOptimize(f.getMatrix().data());
            if (e)
                f.computeErrors(d.twoView, *e);
            break;
        }
        case 1: {
            VeskCore::Homography2D h;
            h.refine(d.planar);
            benchmark::DoNotOptimize(h.getMatrix().data());
            if (e)
                h.computeErrors(d.planar, *e);
            break;
        }
        case 2:
        case 4: {
            const Eigen::MatrixXd& pose = state.range(0) == 2 ? d.pose : turnedPose();
            VeskCore::Pnp p(d.K);
            p.compute(pose);
            p.refine(pose);
            benchmark::DoNotOptimize(p.getProjectionMatrix().data());
            if (e)
                p.computeErrors(pose, *e);
            break;
        }
        default: {
            VeskCore::Resection r;
            r.compute(d.pose);
            r.refine(d.pose);
            benchmark::DoNotOptimize(r.getProjectionMatrix().data());
            if (e)
                r.computeErrors(d.pose, *e);
            break;
        }
        }
    };
    for (auto _ : state)
        run(nullptr);
    Eigen::VectorXd e;
    run(&e);
    static const char* names[] = {"fundamental", "homography", "pnp", "resection", "pnp, world turned"};
    state.SetLabel(names[state.range(0)]);
    state.counters["rms_px"] = rmsOf(e);
}
BENCHMARK(BM_Refine200)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The linear estimates alone on the same 200 correspondences, the share of
// BM_Refine200 (0 and 4) that is not the refinement.
void BM_Compute200(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            VeskCore::Fundamental f;
            f.compute(d.twoView);
            benchmark::DoNotOptimize(f.getMatrix().data());
        } else {
            VeskCore::Pnp p(d.K);
            p.compute(turnedPose());
            benchmark::DoNotOptimize(p.getProjectionMatrix().data());
        }
    }
    state.SetLabel(state.range(0) == 0 ? "fundamental" : "pnp, world turned");
}
BENCHMARK(BM_Compute200)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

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

cv::Mat cameraMatrix(const Eigen::Matrix3d& K)
{
    cv::Mat m(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.at<double>(r, c) = K(r, c);
    return m;
}

// [R | t] of an OpenCV pose (Rodrigues vector and translation).
Eigen::MatrixXd poseMatrix(const cv::Mat& rvec, const cv::Mat& tvec)
{
    cv::Mat R;
    cv::Rodrigues(rvec, R);
    Eigen::MatrixXd Rt(3, 4);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            Rt(r, c) = R.at<double>(r, c);
        Rt(r, 3) = tvec.at<double>(r);
    }
    return Rt;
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
    const int n = static_cast<int>(state.range(0));
    const std::vector<Eigen::MatrixXd> set =
        n > data().pose.cols() ? std::vector<Eigen::MatrixXd>{manyPoses()} : samples(data().pose, n);
    for (const auto& s : set) {
        obj.push_back(points3(s));
        img.push_back(points2(s, 3));
    }
    const cv::Mat K = cameraMatrix(data().K);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % obj.size();
        cv::Mat rvec, tvec;
        cv::solvePnP(obj[k], img[k], K, cv::noArray(), rvec, tvec, false, method);
        benchmark::DoNotOptimize(rvec.data);
    }
    cv::Mat rvec, tvec;
    cv::solvePnP(obj[0], img[0], K, cv::noArray(), rvec, tvec, false, method);
    const Eigen::MatrixXd Rt = poseMatrix(rvec, tvec);
    state.counters["rms_px"] = rmsPixels(data().K * Rt, set[0]);
    state.SetLabel(method == cv::SOLVEPNP_EPNP ? "epnp" : method == cv::SOLVEPNP_SQPNP ? "sqpnp" : "p3p");
}
// The peers of BM_Refine200 on the same 200 correspondences (as floats,
// converted before the loop): findFundamentalMat with FM_8POINT (the
// normalised eight-point estimate on all points, no refinement after it),
// findHomography with method 0 (least squares on all points, then its
// Levenberg-Marquardt refinement of the reprojection error), solvePnP
// ITERATIVE, EPnP and SQPnP; rms_px is our estimator's error of OpenCV's result.
// Run with --benchmark_enable_random_interleaving and repetitions to time
// both sides side by side.
void BM_OpenCV_Refine200(benchmark::State& state)
{
    const Data& d = data();
    const std::vector<cv::Point2f> a = points2(d.twoView, 0), b = points2(d.twoView, 2);
    const std::vector<cv::Point2f> pa = points2(d.planar, 0), pb = points2(d.planar, 2);
    const std::vector<cv::Point3f> obj = points3(d.pose);
    const std::vector<cv::Point2f> img = points2(d.pose, 3);
    const cv::Mat K = cameraMatrix(d.K);
    cv::Mat M, rvec, tvec;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: M = cv::findFundamentalMat(a, b, cv::FM_8POINT); break;
        case 1: M = cv::findHomography(pa, pb, 0); break;
        case 2: cv::solvePnP(obj, img, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE); break;
        case 3: cv::solvePnP(obj, img, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_EPNP); break;
        default: cv::solvePnP(obj, img, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_SQPNP); break;
        }
        benchmark::DoNotOptimize(M.data);
    }
    Eigen::VectorXd e;
    if (state.range(0) < 2) {
        Eigen::Matrix3d m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = M.at<double>(r, c);
        if (state.range(0) == 0) {
            // The squared Sampson distance, as Fundamental::computeErrors.
            e.resize(d.twoView.cols());
            for (Eigen::Index i = 0; i < d.twoView.cols(); ++i) {
                const Eigen::Vector3d p(d.twoView(0, i), d.twoView(1, i), 1.0), q(d.twoView(2, i), d.twoView(3, i), 1.0);
                const Eigen::Vector3d Fp = m * p, Ftq = m.transpose() * q;
                const double r = q.dot(Fp);
                e(i) = r * r / (Fp(0) * Fp(0) + Fp(1) * Fp(1) + Ftq(0) * Ftq(0) + Ftq(1) * Ftq(1));
            }
        } else {
            VeskCore::Homography2D::computeErrors(m, d.planar, e);
        }
    } else {
        const Eigen::MatrixXd Rt = poseMatrix(rvec, tvec);
        const double rms = rmsPixels(d.K * Rt, d.pose);
        e = Eigen::VectorXd::Constant(1, rms * rms);
    }
    static const char* names[] = {"fundamental 8-point", "findHomography 0", "solvePnP iterative", "solvePnP epnp",
                                  "solvePnP sqpnp"};
    state.SetLabel(names[state.range(0)]);
    state.counters["rms_px"] = rmsOf(e);
}
BENCHMARK(BM_OpenCV_Refine200)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// PnP (DLS) with its refinement beside solvePnP ITERATIVE on the same 200 or
// 400 correspondences (0.5 pixel noise, one intrinsic matrix): the pair for
// a side-by-side run with --benchmark_enable_random_interleaving; rms_px is
// the reprojection error of each result.
const Eigen::MatrixXd& poseSet(std::int64_t n) { return n > data().pose.cols() ? manyPoses() : data().pose; }

void BM_PnpRefine(benchmark::State& state)
{
    const Eigen::MatrixXd& pose = poseSet(state.range(0));
    VeskCore::Pnp p(data().K);
    for (auto _ : state) {
        p.compute(pose);
        p.refine(pose);
        benchmark::DoNotOptimize(p.getProjectionMatrix().data());
    }
    state.counters["rms_px"] = rmsPixels(p.getProjectionMatrix(), pose);
}
BENCHMARK(BM_PnpRefine)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_OpenCV_PnpIterative(benchmark::State& state)
{
    const Eigen::MatrixXd& pose = poseSet(state.range(0));
    const std::vector<cv::Point3f> obj = points3(pose);
    const std::vector<cv::Point2f> img = points2(pose, 3);
    const cv::Mat K = cameraMatrix(data().K);
    cv::Mat rvec, tvec;
    for (auto _ : state) {
        cv::solvePnP(obj, img, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
        benchmark::DoNotOptimize(rvec.data);
    }
    const Eigen::MatrixXd Rt = poseMatrix(rvec, tvec);
    state.counters["rms_px"] = rmsPixels(data().K * Rt, pose);
}
BENCHMARK(BM_OpenCV_PnpIterative)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_OpenCV_SolvePnP)
    ->Args({4, cv::SOLVEPNP_P3P})
    ->Args({6, cv::SOLVEPNP_EPNP})
    ->Args({6, cv::SOLVEPNP_SQPNP})
    ->Args({400, cv::SOLVEPNP_EPNP});

#endif

} // namespace

