// Bundle optimiser beside Ceres Solver's SPARSE_SCHUR on the same problems.
//
// 1. A ring of cameras looking out at a wall of points (about 200
//    observations per camera), the same parameterisation on both sides, a
//    fixed number of iterations at VESK_BENCH_THREADS threads (default: the
//    CPUs this process may use);
//    milliseconds per iteration, set-up included.
// 2. Bundle Adjustment in the Large problems read at run time from the shared
//    data folder (see findBalFolder): every camera's pose, focal length and
//    two radial terms and every point, a trivial loss, each solver to its own
//    stop rules, at 1 thread and at the CPUs this process may use. Counters: total and per-iteration
//    time, iterations, accepted steps, and the costs (half the sum of squared
//    residuals).
// 3. --side-by-side: the BAL problems, ours and Ceres alternating (below).
// Pin the thread counts with taskset, e.g.
//   taskset -c 2 bench_sba --side-by-side; taskset -c 2,3 bench_sba --side-by-side
// Run: VESK_BENCH_THREADS=4 bench_sba [--benchmark_filter=BM_Bal]
#include <benchmark/benchmark.h>

#include "VeskSBA/BundleOptimizer.h"

#include "VeskCore/Logger.h"
#include "Platform/SystemInfo.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"
#include "RunGoogleBenchmarks.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <omp.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using VeskSBA::BundleCamera;
using VeskSBA::BundleOptimizer;
using VeskSBA::LensDistortion;

// The scene benchmarks hand this to both solvers: as both arguments of our setIterations and as
// Ceres' max_num_iterations with its tolerances at zero. The time per iteration is then taken over
// the same amount of work.
constexpr int kIterations = 10;

// VESK_BENCH_THREADS, else every CPU this process may use.
int benchThreads()
{
    // atoi gives 0 for text that is no number, so an unset variable, "0", "-2" and "abc" all end
    // in the CPU count.
    const char* v = std::getenv("VESK_BENCH_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : Platform::usableCpuCount();
}

// A synthetic problem with its start values. cameras, distortions and groups run in parallel, one
// entry per camera; observations, cameraIndex, pointIndex and thresholds run in parallel, one
// entry per observation. A change to one list must be made to its partners too.
struct Scene {
    std::vector<BundleCamera> cameras;
    std::vector<LensDistortion> distortions;
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector2d> observations;
    std::vector<int> cameraIndex, pointIndex, groups;
    std::vector<double> thresholds;
};

// The true cameras make the observations, and the returned cameras and points are disturbed
// copies, so the solvers have something to correct. The seed depends on the camera count alone:
// the same count gives the same scene on every call. The order of the random draws is part of the
// scene, so moving one changes all that follow.
Scene makeScene(int cameraCount)
{
    std::mt19937 rng(12345u + static_cast<unsigned>(cameraCount));
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Scene s;
    // The circumference equals the camera count, so 100 cameras give a radius of about 15.9.
    const double ringRadius = cameraCount / (2.0 * M_PI); // cameras one unit apart
    std::vector<BundleCamera> truth;
    for (int c = 0; c < cameraCount; ++c) {
        const double a = 2.0 * M_PI * c / cameraCount;
        const Eigen::Vector3d centre(ringRadius * std::cos(a), ringRadius * std::sin(a), 0.0);
        const Eigen::Vector3d z(std::cos(a), std::sin(a), 0.0);
        // The viewing direction z lies in the horizontal plane, so its cross product with the
        // vertical is never zero. For a = 0, z is (1, 0, 0), x becomes (0, -1, 0) and y (0, 0,
        // -1): the image y axis points down and x, y, z form a right-handed frame.
        const Eigen::Vector3d x = z.cross(Eigen::Vector3d::UnitZ()).normalized();
        const Eigen::Vector3d y = z.cross(x);
        Eigen::Matrix3d R;
        R.row(0) = x.transpose();
        R.row(1) = y.transpose();
        R.row(2) = z.transpose();
        Eigen::Matrix3d K;
        K << 1000.0, 0.0, 640.0, 0.0, 1000.0, 480.0, 0.0, 0.0, 1.0;
        BundleCamera cam;
        cam.setK(K);
        cam.setRotation(R);
        // World points map to R X + t, so this t sends the camera's centre to the origin of its
        // own frame.
        cam.setTranslation(-R * centre);
        truth.push_back(cam);
        LensDistortion d;
        // The order is that of CeresCost: the r^2, r^4 and r^6 terms, then the two tangential
        // ones.
        d << -0.05, 0.01, 0.0, 0.0, 0.0;
        s.distortions.push_back(d);
        // All cameras share calibration group 0, which is why runVesk passes a group count of 1.
        s.groups.push_back(0);
    }
    // Each point is seen by a run of 2 to 8 neighbouring cameras.
    const int pointCount = cameraCount * 40;
    for (int p = 0; p < pointCount; ++p) {
        // The remainder keeps the index in range should the product round up to cameraCount.
        const int first = static_cast<int>(uni(rng) * cameraCount) % cameraCount;
        // uni stays below 1, so the product truncates to 0..6 and the run has 2 to 8 cameras; 0.5
        // gives 3 and a length of 5.
        const int length = 2 + static_cast<int>(uni(rng) * 7.0);
        // The point is placed opposite the middle of its run, shifted by up to half a camera. With
        // first = 10 and length = 4 the middle is 11.5, give or take 0.5.
        const double middle = first + 0.5 * (length - 1) + (uni(rng) - 0.5);
        const double a = 2.0 * M_PI * middle / cameraCount;
        const double r = ringRadius + 8.0 + 4.0 * uni(rng);
        const Eigen::Vector3d X(r * std::cos(a), r * std::sin(a), -3.0 + 6.0 * uni(rng));
        int seen = 0;
        const std::size_t start = s.observations.size();
        for (int k = 0; k < length; ++k) {
            // The run wraps past the last camera to camera 0, as the ring is closed.
            const int c = (first + k) % cameraCount;
            const BundleCamera& cam = truth[static_cast<std::size_t>(c)];
            // This comes before the projection, which divides by the depth: points behind the
            // camera or nearer than one unit are left out.
            if ((cam.R * X + cam.t).z() < 1.0)
                continue;
            Eigen::Vector2d uv = BundleOptimizer::project(cam, s.distortions[static_cast<std::size_t>(c)], X);
            // The image bounds are tested on the exact projection, before the noise, so a stored
            // observation can lie slightly outside the image.
            if (uv.x() < 0.0 || uv.x() > 1280.0 || uv.y() < 0.0 || uv.y() > 960.0)
                continue;
            // Half a pixel of noise on each axis; about one observation in 200 is also moved by
            // (30, -25), some 39 pixels, an outlier for the robust loss to hold down.
            uv += 0.5 * Eigen::Vector2d(gauss(rng), gauss(rng));
            if (uni(rng) < 0.005)
                uv += Eigen::Vector2d(30.0, -25.0);
            s.observations.push_back(uv);
            s.cameraIndex.push_back(c);
            // The point is not stored yet, so the current size is the index it will get. This
            // holds because a rejected point takes its observations back out below.
            s.pointIndex.push_back(static_cast<int>(s.points.size()));
            s.thresholds.push_back(1.0);
            ++seen;
        }
        // One view does not fix a point's depth. All four observation lists are cut back to their
        // length before this point, so the next candidate can reuse the index.
        if (seen < 2) {
            s.observations.resize(start);
            s.cameraIndex.resize(start);
            s.pointIndex.resize(start);
            s.thresholds.resize(start);
            continue;
        }
        s.points.push_back(X + 0.05 * Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)));
    }
    // Camera 0 keeps its true pose and is marked fixed, which anchors the position and rotation of
    // the whole. The others are turned by 0.002 |w| radians about a random axis and shifted by
    // about 0.05 per axis.
    for (std::size_t c = 0; c < truth.size(); ++c) {
        BundleCamera cam = truth[c];
        if (c > 0) {
            const Eigen::Vector3d w(gauss(rng), gauss(rng), gauss(rng));
            cam.setRotation(Eigen::AngleAxisd(0.002 * w.norm(), w.normalized()).toRotationMatrix() * cam.R);
            cam.setTranslation(cam.t + 0.05 * Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)));
        }
        s.cameras.push_back(cam);
    }
    s.cameras[0].fixed = true;
    return s;
}

// Each size is built once, on first use, and kept for the whole program. The benchmarks of one
// size therefore start from the same data, and the build time stays outside their timed loops.
// Callers must work on a copy.
const Scene& sceneFor(int cameras)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& slot = scenes[cameras];
    if (!slot)
        slot.reset(new Scene(makeScene(cameras)));
    return *slot;
}

// Solves a fresh copy of the scene in every pass and reports the time per iteration from its own
// clock, which starts before the constructor and so takes in the set-up. With schur false the
// optimiser is told not to use the Schur complement; all else is the same.
void runVesk(benchmark::State& state, bool schur)
{
    const Scene& base = sceneFor(static_cast<int>(state.range(0)));
    omp_set_num_threads(benchThreads());
    double total = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The optimiser works on the vectors it is given, so a pass without its own copy would
        // start from the last result. The copy is made with the benchmark's clock paused.
        Scene s = base;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, s.observations, s.cameraIndex, s.pointIndex,
                            s.groups, 1);
        opt.setWeights(s.thresholds);
        opt.setIterations(kIterations, kIterations);
        opt.setMultithreaded(true);
        opt.setUseSchurComplement(schur);
        opt.optimize();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        iterations += opt.getIterationCount();
    }
    // The sums run over all passes, so this is total time over total iterations; a run without
    // iterations reports 0 and avoids a division by zero.
    state.counters["ms_per_iteration"] = iterations ? total / iterations : 0.0;
    state.counters["observations"] = static_cast<double>(base.observations.size());
    state.counters["points"] = static_cast<double>(base.points.size());
}

// Reprojection error of one observation for Ceres, with K and the distortion held constant. The
// camera block is a translation followed by a rotation vector applied on top of R0, so six zeros
// after t would not be right: only the last three start at zero.
struct CeresCost {
    Eigen::Matrix3d R0;
    Eigen::Matrix3d K;
    LensDistortion d;
    Eigen::Vector2d observed;
    template <typename T>
    bool operator()(const T* camera, const T* X, T* r) const
    {
        T y0[3];
        for (int i = 0; i < 3; ++i)
            y0[i] = R0(i, 0) * X[0] + R0(i, 1) * X[1] + R0(i, 2) * X[2];
        T y[3];
        // The parameters describe the turn away from R0, not the whole rotation: y = exp(w) R0 X +
        // t. They start at zero and stay small, far from the angles where a rotation vector
        // becomes ambiguous.
        ceres::AngleAxisRotatePoint(camera + 3, y0, y);
        for (int i = 0; i < 3; ++i)
            y[i] += camera[i];
        const T x = y[0] / y[2];
        const T v = y[1] / y[2];
        const T r2 = x * x + v * v;
        // With the scene's coefficients, x = 0.5 and v = 0 give r2 = 0.25 and radial = 1 - 0.0125
        // + 0.000625 = 0.988125. The image x is then 1000 * 0.4940625 + 640 = 1134.06.
        const T radial = 1.0 + d[0] * r2 + d[1] * r2 * r2 + d[2] * r2 * r2 * r2;
        const T xd = x * radial + 2.0 * d[3] * x * v + d[4] * (r2 + 2.0 * x * x);
        const T yd = v * radial + d[3] * (r2 + 2.0 * v * v) + 2.0 * d[4] * x * v;
        r[0] = K(0, 0) * xd + K(0, 2) - observed.x();
        r[1] = K(1, 1) * yd + K(1, 2) - observed.y();
        return true;
    }
};

// Builds the same scene as a Ceres problem while the clock is paused and then solves it. The
// shared scene is only read, since the parameters live in cams and pts, rebuilt for every pass.
void runCeres(benchmark::State& state)
{
    const Scene& s = sceneFor(static_cast<int>(state.range(0)));
    double total = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Ceres keeps raw pointers into these two vectors and writes the solution there. They must
        // not be resized once residual blocks are added, and they are declared before the problem
        // so that they outlive it.
        std::vector<std::array<double, 6>> cams(s.cameras.size());
        std::vector<std::array<double, 3>> pts(s.points.size());
        for (std::size_t c = 0; c < cams.size(); ++c)
            cams[c] = {s.cameras[c].t.x(), s.cameras[c].t.y(), s.cameras[c].t.z(), 0.0, 0.0, 0.0};
        for (std::size_t p = 0; p < pts.size(); ++p)
            pts[p] = {s.points[p].x(), s.points[p].y(), s.points[p].z()};
        ceres::Problem::Options po;
        ceres::Problem problem(po);
        for (std::size_t i = 0; i < s.observations.size(); ++i) {
            const std::size_t c = static_cast<std::size_t>(s.cameraIndex[i]);
            auto* f = new CeresCost{s.cameras[c].R, s.cameras[c].K, s.distortions[c], s.observations[i]};
            // Ownership passes on: the cost function owns f, and the problem owns the cost and the
            // loss, so nothing is deleted here. With a threshold of 1, an outlier of 39 pixels
            // enters the Huber loss as about 2 * 39 - 1 = 77 instead of 1521.
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<CeresCost, 2, 6, 3>(f),
                                     new ceres::HuberLoss(s.thresholds[i]), cams[c].data(),
                                     pts[static_cast<std::size_t>(s.pointIndex[i])].data());
        }
        // The counterpart of the fixed flag on camera 0. Ceres knows a parameter block only after
        // a residual has used it, so this must follow the loop.
        problem.SetParameterBlockConstant(cams[0].data());
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::SPARSE_SCHUR;
        options.max_num_iterations = kIterations;
        // The zero tolerances keep small changes in cost, gradient or parameters from ending the
        // solve, which leaves the iteration limit as the usual end.
        options.function_tolerance = 0.0;
        options.gradient_tolerance = 0.0;
        options.parameter_tolerance = 0.0;
        options.num_threads = benchThreads();
        ceres::Solver::Summary summary;
        state.ResumeTiming();
        ceres::Solve(options, &problem, &summary);
        // Ceres' own total is used and not the benchmark's clock, because that clock is running
        // again when the problem is destroyed at the end of the pass.
        total += summary.total_time_in_seconds * 1000.0;
        iterations += static_cast<int>(summary.iterations.size()) - 1;
    }
    state.counters["ms_per_iteration"] = iterations ? total / iterations : 0.0;
    state.counters["observations"] = static_cast<double>(s.observations.size());
}

// The three wrappers below give Google Benchmark plain functions to register. Their argument is
// the camera count, which picks the shared scene.
void BM_BundleOptimizerWholeSystem(benchmark::State& state)
{
    runVesk(state, false);
}

void BM_BundleOptimizerSchur(benchmark::State& state)
{
    runVesk(state, true);
}

void BM_CeresSparseSchur(benchmark::State& state)
{
    runCeres(state);
}


// ---------------------------------------------------------------------------
// Bundle Adjustment in the Large problems, from VESK_DATA_DIR/bal or the
// first "shared/data/bal" above the working folder or the executable.

// A BAL camera: Rodrigues rotation, translation, f, k1, k2; the projection
// is p = -P / P.z, scaled by f (1 + k1 r^2 + k2 r^4).
struct BalProblem {
    std::string name;
    std::vector<std::array<double, 9>> cameras;
    std::vector<std::array<double, 3>> points;
    // Both run parallel to observations: entry i says which camera saw which point at
    // observations[i]. readBal makes sure that every index is within its list, so users index
    // without a check.
    std::vector<int> cameraIndex, pointIndex;
    std::vector<Eigen::Vector2d> observations;
};

// Reads the text form: counts, observations, camera parameters, points.
// Every count is checked against what the file can hold and every index
// against its count.
bool readBal(const std::string& path, BalProblem& out, std::string& error)
{
    // Binary mode keeps the bytes as they are, so the size of the text is the size of the file, on
    // which the limits below rest.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // c_str() ends in a null character, so strtod stops at the end of the text even when the last
    // number has no newline after it.
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Reads the next number and moves p past it, so the order of the calls is the order of the
    // file. It fails at the end of the text, on something that is no number, and on infinity or
    // NaN.
    auto number = [&](double& v) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p >= end)
            return false;
        char* next = nullptr;
        v = std::strtod(p, &next);
        if (next == p)
            return false;
        p = next;
        return std::isfinite(v);
    };
    // Reads a whole number from 0 up to and including limit. The range is tested on the double
    // before the cast, since converting a double that does not fit is undefined. "12" and "1.2e1"
    // both give 12, while "12.5" is refused.
    auto count = [&](long long& n, long long limit) {
        double v = 0.0;
        if (!number(v) || v < 0.0 || v != std::floor(v) || v > static_cast<double>(limit))
            return false;
        n = static_cast<long long>(v);
        return true;
    };
    // Every number takes at least two bytes.
    const long long maxNumbers = static_cast<long long>(text.size() / 2);
    long long cameras = 0, points = 0, observations = 0;
    // The limits stop a false header from causing huge allocations. A text of 1000 bytes holds at
    // most 500 numbers, hence at most 55 cameras. Each count is limited first, which keeps the
    // products in the sum from overflowing. The int limits are there because indices are stored as
    // int. Zero observations pass, zero cameras or points do not.
    if (!count(cameras, maxNumbers / 9) || !count(points, maxNumbers / 3) || !count(observations, maxNumbers / 4) ||
        cameras == 0 || points == 0 || 4 * observations + 9 * cameras + 3 * points > maxNumbers ||
        cameras > std::numeric_limits<int>::max() || points > std::numeric_limits<int>::max()) {
        error = path + ": bad counts";
        return false;
    }
    out.cameras.resize(static_cast<std::size_t>(cameras));
    out.points.resize(static_cast<std::size_t>(points));
    out.cameraIndex.resize(static_cast<std::size_t>(observations));
    out.pointIndex.resize(static_cast<std::size_t>(observations));
    out.observations.resize(static_cast<std::size_t>(observations));
    for (long long i = 0; i < observations; ++i) {
        long long c = 0, q = 0;
        double x = 0.0, y = 0.0;
        // The order of the conditions is the order in the file: camera, point, x, y. The limits
        // are inclusive, hence the minus one.
        if (!count(c, cameras - 1) || !count(q, points - 1) || !number(x) || !number(y)) {
            error = path + ": bad observation " + std::to_string(i);
            return false;
        }
        out.cameraIndex[static_cast<std::size_t>(i)] = static_cast<int>(c);
        out.pointIndex[static_cast<std::size_t>(i)] = static_cast<int>(q);
        out.observations[static_cast<std::size_t>(i)] = Eigen::Vector2d(x, y);
    }
    for (auto& c : out.cameras)
        for (double& v : c)
            if (!number(v)) {
                error = path + ": bad camera";
                return false;
            }
    for (auto& q : out.points)
        for (double& v : q)
            if (!number(v)) {
                error = path + ": bad point";
                return false;
            }
    // Set last, so a problem has a name only after a complete read; a failed read leaves out
    // partly filled. The name has no folder or extension: "bal/problem-a.txt" becomes "problem-a",
    // ready for benchmark names and plot files.
    out.name = std::filesystem::path(path).stem().string();
    return true;
}

// The problem in the optimiser's terms: one calibration group per camera
// (f, k1, k2 adjusted), the BAL camera frame turned by 180 degrees about z so
// that x = X.x / X.z.
struct BalScene {
    std::vector<BundleCamera> cameras;
    std::vector<LensDistortion> distortions;
    std::vector<Eigen::Vector3d> points;
    std::vector<int> groups;
};

// Gives the optimiser the same residuals as BalCost, so that the costs of both solvers can be
// compared directly. The observations need no change and stay in the BalProblem.
BalScene toScene(const BalProblem& b)
{
    BalScene s;
    // Turning by 180 degrees flips x and y, which takes over the minus sign of the BAL projection.
    // P = (1, 2, -4) projects to -P / P.z = (0.25, 0.5); turned it is (-1, -2, -4), and plain
    // division by z gives the same.
    const Eigen::Matrix3d turn = Eigen::Vector3d(-1.0, -1.0, 1.0).asDiagonal();
    for (std::size_t c = 0; c < b.cameras.size(); ++c) {
        const auto& v = b.cameras[c];
        const Eigen::Vector3d w(v[0], v[1], v[2]);
        // A zero vector has no axis to normalise, so it is mapped to the identity here.
        const Eigen::Matrix3d R =
            w.norm() > 0.0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        BundleCamera cam;
        // The turn is applied to both R and t, because turn (R X + t) = (turn R) X + turn t.
        cam.setRotation(turn * R);
        cam.setTranslation(turn * Eigen::Vector3d(v[3], v[4], v[5]));
        Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
        // BAL has one focal length and measures from the image centre, so both diagonal entries
        // are equal and the principal point stays at zero.
        K(0, 0) = K(1, 1) = v[6];
        cam.setK(K);
        s.cameras.push_back(cam);
        LensDistortion d;
        d << v[7], v[8], 0.0, 0.0, 0.0;
        s.distortions.push_back(d);
        // Each camera is its own group, so f, k1 and k2 are adjusted for every camera separately,
        // as in Ceres' blocks of nine parameters.
        s.groups.push_back(static_cast<int>(c));
    }
    for (const auto& q : b.points)
        s.points.emplace_back(q[0], q[1], q[2]);
    return s;
}

// Plain squares without a robust loss, halved to match the cost Ceres reports: a single residual
// of (3, 4) gives 12.5. Our solver is judged by this value, worked out from its final state, and
// not by a number of its own.
double halfSquaredError(const BalProblem& b, const BalScene& s)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < b.observations.size(); ++i) {
        const auto c = static_cast<std::size_t>(b.cameraIndex[i]);
        sum += (BundleOptimizer::project(s.cameras[c], s.distortions[c],
                                         s.points[static_cast<std::size_t>(b.pointIndex[i])]) -
                b.observations[i])
                   .squaredNorm();
    }
    return 0.5 * sum;
}

// Only an upper limit here: both solvers may stop earlier by their own rules.
constexpr int kBalMaxIterations = 100;

// Sums over the runs of one benchmark.
struct BalRun {
    double totalMs;
    int iterations;
    int accepted;
    // The two costs are not summed: each pass overwrites them, so they are those of the last pass.
    double initialCost;
    double finalCost;
};

// Per-run counters are the sums divided by the number of passes, while the time per iteration
// divides the two sums. The benchmarks registered below make one pass per repetition, and the
// median and minimum come from the repetitions.
void reportBal(benchmark::State& state, const BalRun& r)
{
    const double runs = static_cast<double>(state.iterations());
    state.counters["total_ms"] = r.totalMs / runs;
    state.counters["iterations"] = r.iterations / runs;
    state.counters["ms_per_iteration"] = r.iterations ? r.totalMs / r.iterations : 0.0;
    state.counters["initial_cost"] = r.initialCost;
    state.counters["final_cost"] = r.finalCost;
    state.counters["accepted"] = r.accepted / runs;
}

// The benchmark's argument is the thread count. Conversion and cost evaluation happen outside the
// measured time, which covers the optimiser's construction, settings and solve.
void runVeskBal(benchmark::State& state, const BalProblem* problem, bool schur)
{
    const int threads = static_cast<int>(state.range(0));
    omp_set_num_threads(threads);
    const BalScene base = toScene(*problem);
    // No residual reaches a threshold this large, so the robust loss stays in its quadratic part
    // and equals the plain squares that Ceres minimises with a null loss.
    const std::vector<double> trivial(problem->observations.size(), std::numeric_limits<double>::max());
    double total = 0.0, initialCost = 0.0, finalCost = 0.0;
    int iterations = 0, accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BalScene s = base;
        initialCost = halfSquaredError(*problem, s);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, problem->observations, problem->cameraIndex,
                            problem->pointIndex, s.groups, static_cast<int>(s.groups.size()));
        opt.setAdjustFocal(true);
        opt.setAdjustRadialDistortion(true);
        opt.setWeights(trivial);
        opt.setIterations(10, kBalMaxIterations);
        opt.setMultithreaded(threads > 1);
        opt.setUseSchurComplement(schur);
        opt.optimize();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        iterations += opt.getIterationCount();
        accepted += opt.getSummary().acceptedSteps;
        // The final cost is computed from s, which now holds the solution, with the clock paused
        // so that it does not count.
        state.PauseTiming();
        finalCost = halfSquaredError(*problem, s);
        state.ResumeTiming();
    }
    reportBal(state, BalRun{total, iterations, accepted, initialCost, finalCost});
}

// BAL projection error with all nine camera values free: 0 to 2 rotation, 3 to 5 translation, then
// f, k1 and k2. P = (1, 2, -4) with f = 500 and no distortion gives the image point (125, 250).
struct BalCost {
    Eigen::Vector2d observed;
    template <typename T>
    bool operator()(const T* camera, const T* X, T* r) const
    {
        T P[3];
        ceres::AngleAxisRotatePoint(camera, X, P);
        for (int i = 0; i < 3; ++i)
            P[i] += camera[3 + i];
        const T x = -P[0] / P[2];
        const T y = -P[1] / P[2];
        const T r2 = x * x + y * y;
        const T scale = camera[6] * (1.0 + camera[7] * r2 + camera[8] * r2 * r2);
        r[0] = scale * x - observed.x();
        r[1] = scale * y - observed.y();
        return true;
    }
};

// Counterpart of runVeskBal with Ceres' default tolerances. cams and pts are fresh copies in each
// pass, as Ceres writes the solution into them, and they must keep their size while the problem
// points into them.
void runCeresBal(benchmark::State& state, const BalProblem* problem)
{
    const int threads = static_cast<int>(state.range(0));
    double total = 0.0, initialCost = 0.0, finalCost = 0.0;
    int iterations = 0, accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::array<double, 9>> cams = problem->cameras;
        std::vector<std::array<double, 3>> pts = problem->points;
        ceres::Problem p;
        for (std::size_t i = 0; i < problem->observations.size(); ++i)
            p.AddResidualBlock(new ceres::AutoDiffCostFunction<BalCost, 2, 9, 3>(new BalCost{problem->observations[i]}),
                               nullptr, cams[static_cast<std::size_t>(problem->cameraIndex[i])].data(),
                               pts[static_cast<std::size_t>(problem->pointIndex[i])].data());
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::SPARSE_SCHUR;
        options.max_num_iterations = kBalMaxIterations;
        options.num_threads = threads;
        ceres::Solver::Summary summary;
        state.ResumeTiming();
        ceres::Solve(options, &p, &summary);
        total += summary.total_time_in_seconds * 1000.0;
        // The first entry of the iterations is the start; Ceres counts it as a
        // successful step.
        iterations += static_cast<int>(summary.iterations.size()) - 1;
        accepted += summary.num_successful_steps - 1;
        initialCost = summary.initial_cost;
        finalCost = summary.final_cost;
    }
    reportBal(state, BalRun{total, iterations, accepted, initialCost, finalCost});
}

// VESK_DATA_DIR wins whenever it is set, even if the folder does not exist; the caller checks
// that. An empty path means that nothing was found.
std::filesystem::path findBalFolder()
{
    namespace fs = std::filesystem;
    if (const char* dir = std::getenv("VESK_DATA_DIR"))
        return fs::path(dir) / "bal";
    std::error_code ec;
    // The error_code forms do not throw: a path that cannot be read comes back empty and its
    // search is skipped. From /a/build the search tries /a/build, /a and then /.
    for (fs::path start : {fs::current_path(ec), fs::read_symlink("/proc/self/exe", ec).parent_path()})
        for (fs::path p = start; !p.empty(); p = p.parent_path()) {
            if (fs::is_directory(p / "shared" / "data" / "bal", ec))
                return p / "shared" / "data" / "bal";
            // The parent of the root is the root itself, so without this the loop would never end.
            if (p == p.root_path())
                break;
        }
    return {};
}

// The minimum of one matters to Google Benchmark; unset, zero, negative and unreadable values all
// give 3.
int balRepetitions()
{
    const char* v = std::getenv("VESK_BENCH_REPETITIONS");
    const int n = v ? std::atoi(v) : 3;
    return n > 0 ? n : 3;
}

// Serves both as the "min" statistic of the BAL benchmarks and for the wall time column of the
// side-by-side table.
double smallest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Registers the benchmarks of every problem found; the problems stay loaded
// for the whole run. Each runs VESK_BENCH_REPETITIONS times (3 by default);
// the median and the minimum are reported.
struct BalRegistration {
    // The registered lambdas keep raw pointers to the problems. Held by unique_ptr, the problems
    // stay where they are when the vector grows.
    std::vector<std::unique_ptr<BalProblem>> problems;
    // Runs during the start-up of the program, as the constructor of the global below, so the
    // benchmarks are registered by the time main hands over to Google Benchmark. The side-by-side
    // mode uses the same loaded problems.
    BalRegistration()
    {
        namespace fs = std::filesystem;
        const fs::path folder = findBalFolder();
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) {
            std::fprintf(stderr, "bench_sba: no BAL problems (set VESK_DATA_DIR to the shared data folder)\n");
            return;
        }
        std::vector<fs::path> files;
        // If the folder cannot be opened, the iterator is at its end at once and nothing is
        // registered. rfind with position 0 tests for a prefix.
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".txt" && e.path().filename().string().rfind("problem-", 0) == 0)
                files.push_back(e.path());
        // A directory lists its entries in no fixed order; sorting makes the order of the
        // benchmarks repeatable.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            auto problem = std::make_unique<BalProblem>();
            std::string error;
            // An unreadable problem is reported and left out, and the others still run.
            if (!readBal(f.string(), *problem, error)) {
                std::fprintf(stderr, "bench_sba: %s\n", error.c_str());
                continue;
            }
            const BalProblem* b = problem.get();
            // Registers 1 thread and, when there is more than one CPU, the full count, so a single
            // CPU does not run the same case twice.
            auto configure = [](benchmark::internal::Benchmark* bm) {
                bm->Arg(1);
                if (Platform::usableCpuCount() > 1)
                    bm->Arg(Platform::usableCpuCount());
                bm->Iterations(1)->Repetitions(balRepetitions())->ReportAggregatesOnly(true)->Unit(
                    benchmark::kMillisecond);
                bm->ComputeStatistics("min", smallest);
            };
            // The copy schur = schur is needed because a lambda cannot capture a structured
            // binding directly in C++17.
            for (const auto& [label, schur] : {std::pair<const char*, bool>{"Schur", true}, {"WholeSystem", false}})
                configure(benchmark::RegisterBenchmark(("BM_BalVesk" + std::string(label) + "/" + b->name).c_str(),
                                                       [b, schur = schur](benchmark::State& s) { runVeskBal(s, b, schur); }));
            configure(benchmark::RegisterBenchmark(("BM_BalCeresSparseSchur/" + b->name).c_str(),
                                                   [b](benchmark::State& s) { runCeresBal(s, b); }));
            problems.push_back(std::move(problem));
        }
    }
};

const BalRegistration balRegistration;

} // namespace

// Three runs each; the median is reported (the machine may be shared).
#define VESK_SBA_SIZES(b)                                                                                              \
    BENCHMARK(b)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(    \
        benchmark::kMillisecond)
// The sizes are camera counts. Each camera brings 40 candidate points, so 5000 cameras try 200000.
VESK_SBA_SIZES(BM_BundleOptimizerWholeSystem);
VESK_SBA_SIZES(BM_BundleOptimizerSchur);
VESK_SBA_SIZES(BM_CeresSparseSchur);

namespace {

// ---------------------------------------------------------------------------
// Side by side (--side-by-side): on every BAL problem, ours (Schur mode) and
// Ceres alternate run by run at each thread count, so that a shared, noisy
// machine loads both alike. Each run builds its problem untimed and times the
// solve alone (Ceres: its own total time). One table row per solver and
// thread count: median and minimum wall time, median final cost (half the
// sum of squares), iterations and accepted steps of the last run, our median
// over Ceres', and the equal-cost score: the time each solver first reaches
// its run's Ceres final cost + 0.1 % (medians), ours over Ceres' against the
// goal of 0.8.
//   bench_sba --side-by-side [--threads=1,2] [--runs=5] [--verbose] [--plots=DIR] [PROBLEM.txt ...]
// Without --threads, 1 and the CPUs this process may use (pin with taskset).
// Without files, every problem of the shared data folder. A convergence plot
// of every problem and thread count (cost against time, every run of both
// solvers) goes to DIR/<problem>-<threads>t.svg (DIR, made if missing: the
// working folder; --plots= writes none). bench/make-bal-problem.py writes a synthetic problem.

struct SideResult {
    // Filled by both solveVesk and solveCeres in the same units, milliseconds and half the sum of
    // squares, so the table and the plot treat the two alike.
    double ms = 0.0;
    double cost = 0.0;
    int iterations = 0;
    int accepted = 0;
    // Wall time of every accepted step and the cost it reached.
    std::vector<std::pair<double, double>> trace;
};

// Reads our optimiser's verbose lines: the cost of every accepted trial
// ("Final MSE = ... (Decreasing Lambda)", the mean being the sum of squares
// over the observation count) at the time of the next iteration's line, once
// the new linearisation is done, as Ceres' cumulative time of a successful
// step includes its Jacobian at the new point; the start cost at the first
// iteration's line; finish() stamps a last accepted trial at the end of the
// run.
class TraceListener : public VeskCore::LogListener {
public:
    // Must be called just before each solve: it drops the previous trace and restarts the clock.
    // The observation count is needed to turn a mean into a cost.
    void start(int observations, bool echo)
    {
        count = observations;
        print = echo;
        trace.clear();
        line.clear();
        pending = -1.0;
        t0 = std::chrono::steady_clock::now();
    }
    // The text may arrive in pieces, so it is gathered until a newline completes the line.
    void write(const char* text) override
    {
        line += text;
        if (line.empty() || line.back() != '\n')
            return;
        if (print)
            std::fputs(line.c_str(), stdout);
        // With 1000 observations a mean of 2 becomes a cost of 0.5 * 2 * 1000 = 1000. The offset
        // 12 is the length of "Final MSE = ", as 10 is that of "In. MSE = " below. A rejected
        // trial has no "Decreasing" and leaves pending alone.
        const std::size_t at = line.find("Final MSE = ");
        if (at != std::string::npos && line.find("Decreasing") != std::string::npos)
            pending = 0.5 * std::strtod(line.c_str() + at + 12, nullptr) * count;
        else if (line.find("SparseLM: Iteration") != std::string::npos) {
            // The start, at the first iteration's line.
            const std::size_t start = line.find("In. MSE = ");
            if (trace.empty() && pending < 0.0 && start != std::string::npos)
                pending = 0.5 * std::strtod(line.c_str() + start + 10, nullptr) * count;
            finish();
        }
        line.clear();
    }
    void finish()
    {
        if (pending >= 0.0)
            trace.emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                               pending);
        pending = -1.0;
    }
    std::vector<std::pair<double, double>> trace;

private:
    std::string line;
    int count = 0;
    bool print = false;
    // The cost waiting for its time stamp. Costs are never negative, so -1 stands for none, and a
    // second finish() in a row adds nothing.
    double pending = -1.0;
    std::chrono::steady_clock::time_point t0;
};

// The listener is added to the logger once, on the first call, and is static so that it outlives
// every solve. The higher precision matters because costs are read back from text and compared to
// within 0.1 % and less.
TraceListener& traceListener()
{
    static TraceListener listener;
    static const bool added = [] {
        VeskCore::Logger::instance().setPrecision(12);
        VeskCore::Logger::instance().addListener(&listener, 0);
        return true;
    }();
    (void)added;
    return listener;
}

// The first time at which the cost was at or below the target; infinity
// when the run never reached it.
double timeTo(const SideResult& r, double target)
{
    // Takes the entries in time order. With the trace (10, 500), (20, 120), (35, 100) and a target
    // of 100.1 the answer is 35.
    for (const auto& [ms, cost] : r.trace)
        if (cost <= target)
            return ms;
    return std::numeric_limits<double>::infinity();
}

// One timed run of our optimiser. The order matters: the listener is started before the solve and
// finished right after it, and the final cost is worked out only when the clock has been read.
SideResult solveVesk(const BalProblem& problem, int threads, bool schur, bool verbose)
{
    omp_set_num_threads(threads);
    BalScene s = toScene(problem);
    const std::vector<double> trivial(problem.observations.size(), std::numeric_limits<double>::max());
    TraceListener& listener = traceListener();
    listener.start(static_cast<int>(problem.observations.size()), verbose);
    const auto t0 = std::chrono::steady_clock::now();
    BundleOptimizer opt(s.distortions, s.cameras, s.points, 0, problem.observations, problem.cameraIndex,
                        problem.pointIndex, s.groups, static_cast<int>(s.groups.size()));
    opt.setAdjustFocal(true);
    opt.setAdjustRadialDistortion(true);
    opt.setWeights(trivial);
    opt.setIterations(10, kBalMaxIterations);
    opt.setMultithreaded(threads > 1);
    opt.setUseSchurComplement(schur);
    // Always on, as the trace is read from these lines; the verbose argument only decides whether
    // they are also printed.
    opt.setVerbose(true);
    opt.optimize();
    listener.finish();
    SideResult r;
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.iterations = opt.getIterationCount();
    r.accepted = opt.getSummary().acceptedSteps;
    r.cost = halfSquaredError(problem, s);
    r.trace = listener.trace;
    if (verbose)
        std::printf("  ours: %s\n", opt.getSummary().brief().c_str());
    return r;
}

// One run of Ceres on its own copies of the parameters. Building the problem is not part of the
// time, since ms is Ceres' total for the solve.
SideResult solveCeres(const BalProblem& problem, int threads, bool verbose)
{
    std::vector<std::array<double, 9>> cams = problem.cameras;
    std::vector<std::array<double, 3>> pts = problem.points;
    ceres::Problem p;
    for (std::size_t i = 0; i < problem.observations.size(); ++i)
        p.AddResidualBlock(new ceres::AutoDiffCostFunction<BalCost, 2, 9, 3>(new BalCost{problem.observations[i]}),
                           nullptr, cams[static_cast<std::size_t>(problem.cameraIndex[i])].data(),
                           pts[static_cast<std::size_t>(problem.pointIndex[i])].data());
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_SCHUR;
    options.max_num_iterations = kBalMaxIterations;
    options.num_threads = threads;
    options.minimizer_progress_to_stdout = verbose;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &p, &summary);
    SideResult r;
    r.ms = summary.total_time_in_seconds * 1000.0;
    r.iterations = static_cast<int>(summary.iterations.size()) - 1;
    r.accepted = summary.num_successful_steps - 1;
    r.cost = summary.final_cost;
    // Rejected steps are left out, so the trace holds only costs the solver really reached, like
    // the one read from our log.
    for (const ceres::IterationSummary& it : summary.iterations)
        if (it.step_is_successful)
            r.trace.emplace_back(1000.0 * it.cumulative_time_in_seconds, it.cost);
    if (verbose)
        std::printf("  ceres: %s\n", summary.BriefReport().c_str());
    return r;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: 10, 20, 30, 50
// gives 25. Infinite times sort to the end, so the median is infinite once half of the runs or
// more never got there.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Cost against time of every run of both solvers, one polyline per run, the
// cost on a log scale relative to Ceres' final cost.
void writeConvergencePlot(const std::string& path, const std::string& title, const std::vector<SideResult>& ours,
                          const std::vector<SideResult>& ceres, double ceresCost)
{
    std::ofstream out(path);
    if (!out) {
        std::fprintf(stderr, "bench_sba: cannot write %s\n", path.c_str());
        return;
    }
    // The lower bounds keep both axes from having zero length, even when the traces are empty.
    double tMax = 1.0, rMax = 1e-4;
    for (const auto* runs : {&ours, &ceres})
        for (const SideResult& r : *runs) {
            tMax = std::max(tMax, r.ms);
            for (const auto& [ms, cost] : r.trace)
                rMax = std::max(rMax, cost / ceresCost - 1.0);
        }
    const double rMin = 1e-6;
    const double w = 720, h = 440, left = 70, right = 20, top = 40, bottom = 50;
    auto x = [&](double ms) { return left + (w - left - right) * ms / tMax; };
    auto y = [&](double cost) {
        // A cost at or below Ceres' final one has no logarithm on this scale and is drawn on the
        // bottom line. With rMax = 1, a cost 1 % above gives r = 0.01, a third of the way down: 40
        // + 350 / 3 = 156.7.
        const double r = std::clamp(cost / ceresCost - 1.0, rMin, rMax);
        return top + (h - top - bottom) * (std::log10(rMax) - std::log10(r)) / (std::log10(rMax) - std::log10(rMin));
    };
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << left << "\" y=\"20\">" << title << ": cost / Ceres' final cost - 1 against wall time</text>\n";
    // One line per power of ten. The darker one at 1e-3 is the 0.1 % level used for the equal-cost
    // times.
    for (int e = static_cast<int>(std::ceil(std::log10(rMin))); e <= static_cast<int>(std::floor(std::log10(rMax))); ++e) {
        const double py = y(ceresCost * (1.0 + std::pow(10.0, e)));
        out << "<line x1=\"" << left << "\" x2=\"" << w - right << "\" y1=\"" << py << "\" y2=\"" << py
            << "\" stroke=\"" << (e == -3 ? "#888" : "#ddd") << "\"/>\n<text x=\"4\" y=\"" << py + 4 << "\">1e" << e
            << "</text>\n";
    }
    for (int k = 0; k <= 4; ++k) {
        const double ms = tMax * k / 4;
        out << "<text x=\"" << x(ms) - 10 << "\" y=\"" << h - bottom + 18 << "\">" << static_cast<int>(ms)
            << "</text>\n";
    }
    out << "<text x=\"" << w / 2 << "\" y=\"" << h - 10 << "\">ms</text>\n"
        << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << w - left - right << "\" height=\""
        << h - top - bottom << "\" fill=\"none\" stroke=\"black\"/>\n";
    for (const auto& [label, runs, colour] :
         {std::tuple<const char*, const std::vector<SideResult>*, const char*>{"ours", &ours, "#d62728"},
          {"Ceres", &ceres, "#1f77b4"}}) {
        for (const SideResult& r : *runs) {
            out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-opacity=\"0.7\" points=\"";
            for (const auto& [ms, cost] : r.trace)
                out << x(ms) << ',' << y(cost) << ' ';
            out << "\"/>\n";
        }
        const double ly = std::string(label) == "ours" ? top + 16 : top + 32;
        out << "<text x=\"" << w - right - 60 << "\" y=\"" << ly << "\" fill=\"" << colour << "\">" << label
            << "</text>\n";
    }
    out << "</svg>\n";
}

// Runs every problem at every thread count and prints two table rows for each. Returns 1 when
// there is no problem to run, else 0. runs must be at least 1, because the last result of each
// solver is read below.
int sideBySide(const std::vector<const BalProblem*>& problems, const std::vector<int>& threadCounts, int runs,
               bool verbose, const std::string& only, const std::string& plotFolder)
{
    if (problems.empty())
        return 1;
    std::printf("| problem | threads | solver | wall median ms | wall min ms | final cost, median | iterations | "
                "accepted | median / Ceres | cost / Ceres - 1 | to Ceres' cost +0.1 %%, median ms | that / Ceres' | "
                "at most 0.8 |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const BalProblem* problem : problems)
        for (int threads : threadCounts) {
            std::vector<SideResult> ours, ceres;
            for (int run = 0; run < runs; ++run) {
                // Alternate which goes first.
                if (only == "ours") {
                    // With one solver alone, its result is stored for both, so the two lists keep
                    // equal lengths. Both rows then show the same runs and the ratios are 1.
                    ours.push_back(solveVesk(*problem, threads, true, verbose));
                    ceres.push_back(ours.back());
                } else if (only == "ceres") {
                    ceres.push_back(solveCeres(*problem, threads, verbose));
                    ours.push_back(ceres.back());
                } else if (run % 2 == 0) {
                    ours.push_back(solveVesk(*problem, threads, true, verbose));
                    ceres.push_back(solveCeres(*problem, threads, verbose));
                } else {
                    ceres.push_back(solveCeres(*problem, threads, verbose));
                    ours.push_back(solveVesk(*problem, threads, true, verbose));
                }
            }
            auto column = [](const std::vector<SideResult>& v, auto value) {
                std::vector<double> t;
                for (const SideResult& r : v)
                    t.push_back(value(r));
                return t;
            };
            const std::vector<double> ceresCosts = column(ceres, [](const SideResult& r) { return r.cost; });
            const double ceresCost = median(ceresCosts);
            const double ceresMedian = median(column(ceres, [](const SideResult& r) { return r.ms; }));
            // The one equal-cost measure: in every run, the time each solver
            // first reaches that run's Ceres final cost + 0.1 %; medians over
            // the runs (infinite where a run never reached it).
            auto reach = [&ceresCosts](const std::vector<SideResult>& v) {
                // Run k is measured against the Ceres cost of the same run k, so both lists must
                // be in run order.
                std::vector<double> t;
                for (std::size_t k = 0; k < v.size(); ++k)
                    t.push_back(timeTo(v[k], 1.001 * ceresCosts[k]));
                return median(t);
            };
            const double ceresReach = reach(ceres);
            for (const auto& [label, results] :
                 {std::pair<const char*, const std::vector<SideResult>*>{"ours (Schur)", &ours}, {"Ceres", &ceres}}) {
                const std::vector<double> t = column(*results, [](const SideResult& r) { return r.ms; });
                const double cost = median(column(*results, [](const SideResult& r) { return r.cost; }));
                const SideResult& last = results->back();
                const double reached = reach(*results);
                // Below 1 means that ours was faster: 80 ms against 100 ms gives 0.80 and "yes".
                // If ours never reached the cost while Ceres did, the ratio is infinite and the
                // answer "no".
                const double ratio = reached / ceresReach;
                const std::string reachText = std::isfinite(reached) ? std::to_string(std::lround(reached)) : "not reached";
                const char* met = results == &ceres ? "" : (ratio <= 0.8 ? "yes" : "no");
                std::printf("| %s | %d | %s | %.1f | %.1f | %.6g | %d | %d | %.2f | %+.4f %% | %s | %.2f | %s |\n",
                            problem->name.c_str(), threads, label, median(t), smallest(t), cost, last.iterations,
                            last.accepted, median(t) / ceresMedian, 100.0 * (cost / ceresCost - 1.0), reachText.c_str(),
                            ratio, met);
            }
            // With --only there are no two solvers to compare, so no plot is written.
            if (!plotFolder.empty() && only.empty())
                writeConvergencePlot((std::filesystem::path(plotFolder) /
                                      (problem->name + "-" + std::to_string(threads) + "t.svg"))
                                         .string(),
                                     problem->name + ", " + std::to_string(threads) + " thread(s)", ours, ceres,
                                     ceresCost);
            // Shows the rows as soon as they are done, even when the output goes to a file or a
            // pipe.
            std::fflush(stdout);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    bool side = false, verbose = false;
    std::string only;
    int runs = 5;
    std::string plotFolder = ".";
    std::vector<int> threadCounts;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Whatever does not start with "--" is taken as a problem file. Unknown options are passed
        // over here, since in the other mode Google Benchmark gets the full argument list.
        if (a.rfind("--", 0) != 0)
            files.push_back(a);
        else if (a.rfind("--plots=", 0) == 0)
            plotFolder = a.substr(8);
        else if (a == "--side-by-side")
            side = true;
        else if (a == "--verbose")
            verbose = true;
        else if (a.rfind("--only=", 0) == 0)
            only = a.substr(7);
        else if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--threads=", 0) == 0) {
            // "1,2" gives 1 and 2. strtol stops at the comma, which is then stepped over; where no
            // number follows, as in "1,,2", reading ends with what was found so far. Values of
            // zero and below are dropped.
            const char* p = a.c_str() + 10;
            while (*p) {
                char* next = nullptr;
                const long n = std::strtol(p, &next, 10);
                if (next == p)
                    break;
                if (n > 0)
                    threadCounts.push_back(static_cast<int>(n));
                p = *next == ',' ? next + 1 : next;
            }
        }
    }
    if (side) {
        if (threadCounts.empty()) {
            threadCounts = {1};
            if (Platform::usableCpuCount() > 1)
                threadCounts.push_back(Platform::usableCpuCount());
        }
        // The files given, else every problem of the shared data folder.
        std::vector<std::unique_ptr<BalProblem>> loaded;
        // Plain pointers either into loaded or into balRegistration, both of which live until
        // sideBySide returns.
        std::vector<const BalProblem*> problems;
        for (const std::string& f : files) {
            auto problem = std::make_unique<BalProblem>();
            std::string error;
            // A file named by the user must be readable, so here an error ends the program, unlike
            // during registration.
            if (!readBal(f, *problem, error)) {
                std::fprintf(stderr, "bench_sba: %s\n", error.c_str());
                return 1;
            }
            problems.push_back(problem.get());
            loaded.push_back(std::move(problem));
        }
        if (files.empty())
            for (const auto& problem : balRegistration.problems)
                problems.push_back(problem.get());
        std::error_code ec;
        // create_directories also returns false when the folder is already there, so only an error
        // code counts as failure.
        if (!plotFolder.empty() && !std::filesystem::create_directories(plotFolder, ec) && ec) {
            std::fprintf(stderr, "bench_sba: cannot create %s: %s\n", plotFolder.c_str(), ec.message().c_str());
            return 2;
        }
        return sideBySide(problems, threadCounts, runs, verbose, only, plotFolder);
    }
    return runGoogleBenchmarks(argc, argv);
}
