#include "DozuViD/Clusterization/BundleAdjust.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include <omp.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Clusterization/IntrinsicsRefusal.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"
#include "VeskCore/Threads/ThreadShares.h"
#include "VeskSBA/BundleOptimizer.h"

namespace DozuViD {

namespace {

struct Problem {
    std::vector<VeskSBA::LensDistortion> distortions;
    std::vector<VeskSBA::BundleCamera> cameras;
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector2d> observations;
    std::vector<int> cameraIndex;
    std::vector<int> pointIndex;
    std::vector<double> thresholds;
    std::vector<int> groups;
    int groupCount = 0;
    int fixedGroupCount = 0;
    int constraintCount = 0;
    int fixedPointCount = 0;
    bool adjustFocal = false;
    bool adjustPrincipalPoint = false;
    bool adjustRadial = false;
    bool adjustK3 = false;
    bool adjustTangential = false;
};

// Views that share one attitude and are only translated cannot tell their
// focal length or principal point from a stretch or shear of the free scene
// along their common axis: the images fit every focal length equally well.
// So, when no point and at most one pose is held, the focal length is
// refined only when some view's optical axis is this far from the first
// view's, and the principal point only when some view's rotation is.
constexpr double kDeterminingSpreadDegrees = 1.0;
// The options' minSecondaryIntrinsicsSpreadDegrees holds the principal
// point and distortion of views whose axes are all closer than that.
void holdUndeterminedIntrinsics(Problem& problem, double secondarySpreadDegrees)
{
    if (!problem.adjustFocal && !problem.adjustPrincipalPoint && !problem.adjustRadial && !problem.adjustK3 &&
        !problem.adjustTangential)
        return;
    int fixedPoses = 0;
    for (const VeskSBA::BundleCamera& c : problem.cameras)
        fixedPoses += c.fixed ? 1 : 0;
    if (problem.fixedPointCount > 0 || fixedPoses > 1 || problem.cameras.empty())
        return;
    const double limit = std::cos(kDeterminingSpreadDegrees * M_PI / 180.0);
    const double secondaryLimit = std::cos(secondarySpreadDegrees * M_PI / 180.0);
    const Eigen::Matrix3d& first = problem.cameras.front().R;
    bool axesSpread = false, rotationsSpread = false, axesWide = false;
    for (const VeskSBA::BundleCamera& a : problem.cameras) {
        axesSpread = axesSpread || a.R.row(2).dot(first.row(2)) < limit;
        // cos of the relative rotation angle: (trace - 1) / 2.
        rotationsSpread = rotationsSpread || ((a.R * first.transpose()).trace() - 1.0) / 2.0 < limit;
        // Any two axes this far apart.
        axesWide = axesWide || secondarySpreadDegrees <= 0.0;
        for (const VeskSBA::BundleCamera& b : problem.cameras) {
            if (axesWide)
                break;
            axesWide = a.R.row(2).dot(b.R.row(2)) < secondaryLimit;
        }
        if (axesSpread && rotationsSpread && axesWide)
            break;
    }
    problem.adjustFocal = problem.adjustFocal && axesSpread;
    problem.adjustPrincipalPoint = problem.adjustPrincipalPoint && rotationsSpread && axesWide;
    problem.adjustRadial = problem.adjustRadial && axesWide;
    problem.adjustK3 = problem.adjustK3 && axesWide;
    problem.adjustTangential = problem.adjustTangential && axesWide;
}

// Calibration groups of the optimiser: one per (calibration index, fixed
// intrinsics) pair, the fixed ones first so that their parameters are the
// leading ones the optimiser holds.
void makeGroups(std::size_t n, const std::vector<char>& fixedIntrinsics, const std::vector<int>& calibrationIndex,
                Problem& problem)
{
    std::map<std::pair<int, int>, int> number;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            const bool fixed = i < fixedIntrinsics.size() && fixedIntrinsics[i] != 0;
            if (fixed != (pass == 0))
                continue;
            const int index = i < calibrationIndex.size() ? calibrationIndex[i] : 0;
            const auto key = std::make_pair(fixed ? 0 : 1, index);
            if (!number.count(key)) {
                const int g = static_cast<int>(number.size());
                number[key] = g;
                if (fixed)
                    problem.fixedGroupCount = g + 1;
            }
        }
    problem.groups.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool fixed = i < fixedIntrinsics.size() && fixedIntrinsics[i] != 0;
        const int index = i < calibrationIndex.size() ? calibrationIndex[i] : 0;
        problem.groups[i] = number[std::make_pair(fixed ? 0 : 1, index)];
    }
    problem.groupCount = static_cast<int>(number.size());
}

// Lists walked side by side on one thread, and the observations from which
// the lists are walked on several.
constexpr std::size_t kListsAtOnce = 4;
constexpr std::size_t kParallelListObservations = 16384;

// Appends the cameras' lists to the problem's observations, camera 0's list
// first, each observation seen by its camera and its point after the m
// constraint points. A list's nodes lie scattered in memory and one walk
// waits on every node in turn: several lists are walked at once, each at
// its place in the output, on several threads when there are many.
void copyObservations(const ObservationLists& observations, std::size_t n, int m, Eigen::Index pointCount,
                      double threshold, Problem& problem)
{
    std::vector<std::size_t> start(n + 1);
    start[0] = problem.observations.size();
    for (std::size_t i = 0; i < n; ++i)
        start[i + 1] = start[i] + observations[i].size();
    problem.observations.resize(start[n]);
    problem.cameraIndex.resize(start[n]);
    problem.pointIndex.resize(start[n]);
    problem.thresholds.resize(start[n], threshold);
    const long groups = static_cast<long>((n + kListsAtOnce - 1) / kListsAtOnce);
    std::atomic<bool> missing{false};
#pragma omp parallel for schedule(dynamic, 1) if (start[n] - start[0] >= kParallelListObservations)
    for (long g = 0; g < groups; ++g) {
        const std::size_t first = static_cast<std::size_t>(g) * kListsAtOnce;
        const std::size_t count = std::min(kListsAtOnce, n - first);
        CameraObservationList::const_iterator at[kListsAtOnce], end[kListsAtOnce];
        std::size_t next[kListsAtOnce];
        for (std::size_t j = 0; j < count; ++j) {
            at[j] = observations[first + j].begin();
            end[j] = observations[first + j].end();
            next[j] = start[first + j];
        }
        for (bool more = true; more;) {
            more = false;
            for (std::size_t j = 0; j < count; ++j) {
                if (at[j] == end[j])
                    continue;
                more = true;
                const CameraObservation& o = *at[j]++;
                if (static_cast<Eigen::Index>(o.index) >= pointCount)
                    missing.store(true, std::memory_order_relaxed);
                const std::size_t k = next[j]++;
                problem.observations[k] = Eigen::Vector2d(o.x, o.y);
                problem.cameraIndex[k] = static_cast<int>(first + j);
                problem.pointIndex[k] = m + static_cast<int>(o.index);
            }
        }
    }
    VESK_THROW_CHECK(!missing.load(), "Observation of a missing point.");
}

void buildProblem(const BundleAdjustmentOptions& options, const std::vector<Eigen::MatrixXd>& K,
                  const std::vector<Eigen::VectorXd>& distortion, const std::vector<Eigen::MatrixXd>& P,
                  const std::vector<char>& fixedCameras, const std::vector<char>& fixedIntrinsics,
                  const std::vector<int>& calibrationIndex, const ObservationLists& observations,
                  const Eigen::MatrixXd& points, const std::vector<PointConstraint>& constraints, Problem& problem)
{
    const std::size_t n = P.size();
    VESK_THROW_CHECK(K.size() >= n && distortion.size() >= n && observations.size() >= n,
                     "Per-camera lists shorter than the projection list.");
    makeGroups(n, fixedIntrinsics, calibrationIndex, problem);

    problem.distortions.resize(n);
    problem.cameras.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::VectorXd& d = distortion[i];
        VESK_THROW_CHECK(d.size() >= 5, "Distortion vectors need five coefficients.");
        problem.distortions[i] << d(0), d(1), d(4), d(2), d(3);

        Eigen::MatrixXd Kp, R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(P[i], Kp, R, t);
        VESK_THROW_CHECK(R.rows() == 3 && R.cols() == 3 && t.size() == 3 && K[i].rows() == 3 && K[i].cols() == 3,
                         "Invalid camera for bundle adjustment.");
        VeskSBA::BundleCamera& c = problem.cameras[i];
        c.setK(Eigen::Matrix3d(K[i]));
        c.R = Eigen::Matrix3d(R);
        c.t = Eigen::Vector3d(t);
        c.updateDerived(false, true);
        c.fixed = i < fixedCameras.size() && fixedCameras[i] != 0;
        c.intrinsicsFixed = i < fixedIntrinsics.size() && fixedIntrinsics[i] != 0;
    }

    // Constraint points and their observations first, then the tracks.
    const int m = static_cast<int>(constraints.size());
    problem.constraintCount = m;
    std::size_t total = 0;
    for (const CameraObservationList& list : observations)
        total += list.size();
    for (const PointConstraint& c : constraints)
        total += c.observations.size();
    problem.points.reserve(static_cast<std::size_t>(m) + static_cast<std::size_t>(points.cols()));
    problem.observations.reserve(total);
    problem.cameraIndex.reserve(total);
    problem.pointIndex.reserve(total);
    problem.thresholds.reserve(total);
    for (int j = 0; j < m; ++j) {
        const PointConstraint& c = constraints[static_cast<std::size_t>(j)];
        problem.points.emplace_back(c.x, c.y, c.z);
        for (const PointConstraintObservation& o : c.observations) {
            // An observation of a camera outside the lists has no camera here.
            if (o.cameraIndex < 0 || static_cast<std::size_t>(o.cameraIndex) >= n)
                continue;
            problem.observations.emplace_back(o.x, o.y);
            problem.cameraIndex.push_back(o.cameraIndex);
            problem.pointIndex.push_back(j);
            problem.thresholds.push_back(c.threshold);
        }
    }
    for (Eigen::Index c = 0; c < points.cols(); ++c)
        problem.points.emplace_back(points(0, c), points(1, c), points(2, c));
    copyObservations(observations, n, m, points.cols(), options.robustThreshold, problem);

    problem.fixedPointCount = (m > 0 && options.fixConstraintPoints) ? m : 0;
    if (options.fixAllPoints)
        problem.fixedPointCount = static_cast<int>(problem.points.size());
    problem.adjustFocal = options.adjustFocal;
    problem.adjustPrincipalPoint = options.adjustPrincipalPoint;
    problem.adjustRadial = options.adjustRadialDistortion;
    problem.adjustK3 = options.adjustK3;
    problem.adjustTangential = options.adjustTangentialDistortion;
    holdUndeterminedIntrinsics(problem, options.minSecondaryIntrinsicsSpreadDegrees);
}

// The optimiser set up for the problem with the options' settings.
void configure(const BundleAdjustmentOptions& options, const Problem& problem, VeskSBA::BundleOptimizer& optimizer)
{
    optimizer.setAdjustRotations(options.adjustRotations);
    optimizer.setAdjustPositions(options.adjustPositions);
    optimizer.setAdjustFocal(problem.adjustFocal);
    optimizer.setAdjustPrincipalPoint(problem.adjustPrincipalPoint);
    optimizer.setAdjustRadialDistortion(problem.adjustRadial);
    optimizer.setAdjustK3(problem.adjustK3);
    optimizer.setAdjustTangentialDistortion(problem.adjustTangential);
    // The intrinsics of the fixed-intrinsics groups (the leading ones) stay.
    int fixedCameras = 0, fixedPoints = 0, fixedIntrinsics = 0;
    optimizer.getFixedCounts(fixedCameras, fixedPoints, fixedIntrinsics);
    const bool allFixed = fixedCameras >= static_cast<int>(problem.cameras.size());
    fixedIntrinsics = allFixed ? optimizer.getIntrinsicCount()
                               : problem.fixedGroupCount * optimizer.getIntrinsicsPerGroup();
    optimizer.setFixedCounts(fixedCameras, fixedPoints, fixedIntrinsics);
    optimizer.setWeights(problem.thresholds);
    optimizer.setIterations(static_cast<unsigned>(std::max(options.minIterations, 0)),
                            static_cast<unsigned>(std::max(options.maxIterations, 0)));
    optimizer.setMultithreaded(options.multithreaded);
    // Points eliminated first: the reduced camera system stays small.
    optimizer.setUseSchurComplement(true);
}

// The problem's cameras with the held poses first (stable), and where each
// camera went; empty when they are first already, all held or the
// intrinsics are refined.
std::vector<int> heldFirst(const Problem& problem)
{
    if (problem.adjustFocal || problem.adjustPrincipalPoint || problem.adjustRadial || problem.adjustK3 ||
        problem.adjustTangential)
        return {};
    const int n = static_cast<int>(problem.cameras.size());
    std::vector<int> to(static_cast<std::size_t>(n));
    int held = 0;
    for (const VeskSBA::BundleCamera& c : problem.cameras)
        held += c.fixed ? 1 : 0;
    if (held == 0 || held == n)
        return {};
    int nextHeld = 0, nextFree = held;
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        to[static_cast<std::size_t>(i)] = problem.cameras[static_cast<std::size_t>(i)].fixed ? nextHeld++ : nextFree++;
        moved = moved || to[static_cast<std::size_t>(i)] != i;
    }
    return moved ? to : std::vector<int>();
}

template <typename T>
void permute(std::vector<T>& v, const std::vector<int>& to, bool back)
{
    std::vector<T> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(to[i]);
        if (back)
            out[i] = std::move(v[j]);
        else
            out[j] = std::move(v[i]);
    }
    v.swap(out);
}

// threads, when given, sets the calling thread's OpenMP thread count before
// the run and between its iterations.
int runProblem(const BundleAdjustmentOptions& options, Problem& problem, VeskSBA::LMSummary* summary,
               const std::function<void()>& threads = {})
{
    // Held poses leading: the optimiser then leaves them out of its reduced
    // camera system instead of carrying zero blocks for them.
    const std::vector<int> to = heldFirst(problem);
    int leadingHeld = 0;
    if (!to.empty()) {
        for (const VeskSBA::BundleCamera& c : problem.cameras)
            leadingHeld += c.fixed ? 1 : 0;
        permute(problem.cameras, to, false);
        permute(problem.distortions, to, false);
        permute(problem.groups, to, false);
        for (int& c : problem.cameraIndex)
            c = to[static_cast<std::size_t>(c)];
    }
    VeskSBA::BundleOptimizer optimizer(problem.distortions, problem.cameras, problem.points,
                                       problem.fixedPointCount, problem.observations, problem.cameraIndex,
                                       problem.pointIndex, problem.groups, problem.groupCount);
    configure(options, problem, optimizer);
    if (leadingHeld > 0) {
        int cameras = 0, points = 0, intrinsics = 0;
        optimizer.getFixedCounts(cameras, points, intrinsics);
        optimizer.setFixedCounts(leadingHeld, points, intrinsics);
    }
    if (threads) {
        threads();
        optimizer.setIterationHook(threads);
    }
    optimizer.optimize();
    if (!to.empty()) {
        std::vector<int> from(to.size());
        for (std::size_t i = 0; i < to.size(); ++i)
            from[static_cast<std::size_t>(to[i])] = static_cast<int>(i);
        permute(problem.cameras, to, true);
        permute(problem.distortions, to, true);
        permute(problem.groups, to, true);
        for (int& c : problem.cameraIndex)
            c = from[static_cast<std::size_t>(c)];
    }
    if (summary)
        *summary = optimizer.getSummary();
    return optimizer.getIterations();
}

// The standard deviations of the problem's intrinsic parameters at its
// state (the optimiser's intrinsic vector).
Eigen::VectorXd intrinsicDeviations(const BundleAdjustmentOptions& options, Problem& problem)
{
    VeskSBA::BundleOptimizer optimizer(problem.distortions, problem.cameras, problem.points,
                                       problem.fixedPointCount, problem.observations, problem.cameraIndex,
                                       problem.pointIndex, problem.groups, problem.groupCount);
    configure(options, problem, optimizer);
    return optimizer.intrinsicStandardDeviations();
}

// The lens parameters a problem refines, over all its free calibration
// groups.
int lensParameterCount(const Problem& problem)
{
    const int terms = (problem.adjustRadial ? 2 : 0) + (problem.adjustK3 ? 1 : 0) + (problem.adjustTangential ? 2 : 0);
    return terms * (problem.groupCount - problem.fixedGroupCount);
}

// Sets the chosen terms of the free calibration groups' distortion records
// (k1, k2, k3, p1, p2) to zero.
void clearFreeTerms(Problem& problem, bool k1k2, bool k3, bool tangential)
{
    for (std::size_t i = 0; i < problem.distortions.size(); ++i) {
        if (problem.groups[i] < problem.fixedGroupCount)
            continue;
        VeskSBA::LensDistortion& d = problem.distortions[i];
        if (k1k2)
            d(0) = d(1) = 0.0;
        if (k3)
            d(2) = 0.0;
        if (tangential)
            d(3) = d(4) = 0.0;
    }
}

// Whether the larger model's cost is low enough for its added parameters:
// n ln(smallCost / largeCost) > (added parameters) ln n over n residuals.
bool worthItsParameters(double smallCost, double largeCost, int addedParameters, std::size_t residuals)
{
    if (addedParameters <= 0)
        return largeCost < smallCost;
    const double n = static_cast<double>(std::max<std::size_t>(residuals, 2));
    const double tiny = 1e-300;
    return n * std::log(std::max(smallCost, tiny) / std::max(largeCost, tiny)) > addedParameters * std::log(n);
}

// Below this many observations a lens candidate's adjustment gains less from
// the optimiser's threads than from running beside the other candidates
// (the orientation's adjustments of two dozen photographs of 3072 x 2048
// pixels pass 65,536: one serial run per thread still beats one run's many
// short parallel steps, the more so on a busy machine).
constexpr std::size_t kConcurrentCandidateObservations = 1048576;

// The problems side by side, each on a thread of its own (the calling
// thread runs the first) with its share of the threads, which grows as the
// others finish. The calling thread's OpenMP thread count is kept.
void runSharingThreads(const BundleAdjustmentOptions& options, const std::vector<Problem*>& problems, int threads,
                       std::vector<int>& iterations, std::vector<VeskSBA::LMSummary>& summaries)
{
    const int count = static_cast<int>(problems.size());
    VeskCore::Threads::ThreadShares shares(count, threads);
    std::vector<std::exception_ptr> errors(problems.size());
    auto run = [&](int k) {
        try {
            iterations[k] = runProblem(options, *problems[k], &summaries[k],
                                       [&shares, k] { omp_set_num_threads(shares.share(k)); });
        } catch (...) {
            errors[k] = std::current_exception();
        }
        shares.finish(k);
    };
    std::vector<std::thread> workers;
    std::vector<int> unstarted;
    workers.reserve(problems.size());
    for (int k = 1; k < count; ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (...) {
            // No thread for it: it runs here after the others.
            unstarted.push_back(k);
        }
    }
    {
        const VeskCore::Threads::ScopedOpenMpThreads kept(omp_get_max_threads());
        run(0);
        for (std::thread& t : workers)
            t.join();
        for (int k : unstarted)
            run(k);
    }
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

// Adjusts each problem as runProblem does; several at once on the OpenMP
// threads when there are several threads and the problems are small. With
// more threads than problems each problem runs on a thread of its own with
// a share of them (runSharingThreads), else each on one thread. Each run is
// deterministic whatever its threads, so the results do not depend on them.
std::vector<int> runProblems(const BundleAdjustmentOptions& options, std::vector<Problem*> problems,
                             std::vector<VeskSBA::LMSummary>& summaries)
{
    const int count = static_cast<int>(problems.size());
    std::vector<int> iterations(problems.size(), 0);
    summaries.assign(problems.size(), VeskSBA::LMSummary());
    const int threads = omp_get_max_threads();
    const std::size_t observations = problems.empty() ? 0 : problems.front()->observations.size();
    const bool concurrent =
        count > 1 && threads > 1 && !omp_in_parallel() && observations < kConcurrentCandidateObservations;
    if (!concurrent) {
        for (int k = 0; k < count; ++k)
            iterations[k] = runProblem(options, *problems[k], &summaries[k]);
        return iterations;
    }
    if (threads > count && options.multithreaded &&
        observations >= static_cast<std::size_t>(VeskSBA::BundleOptimizer::kParallelMinimum)) {
        runSharingThreads(options, problems, threads, iterations, summaries);
        return iterations;
    }
    BundleAdjustmentOptions serial = options;
    serial.multithreaded = false;
    std::vector<std::exception_ptr> errors(problems.size());
#pragma omp parallel for schedule(static, 1) num_threads(std::min(count, threads))
    for (int k = 0; k < count; ++k) {
        try {
            iterations[k] = runProblem(serial, *problems[k], &summaries[k]);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    }
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    return iterations;
}

// The terms asked for held at zero on the free calibration groups (terms
// not asked for keep their values), then k1 and k2 (with the tangential
// terms when they are asked for) from the incoming state, then k3 when it
// is asked for from the better of the two; the problem ends as the kept
// model left it. The iterations of every run. The first two run side by
// side; k3 then runs alone, from k1 and k2's result when they win, else
// from the incoming state (a k3 run beside the first two, from the incoming
// state, was thrown away whenever k1 and k2 won, and took a third of the
// threads from them).
int runSelectingLens(const BundleAdjustmentOptions& options, Problem& problem, VeskSBA::LMSummary* summary)
{
    const bool k3 = problem.adjustK3;
    const std::size_t residuals = 2 * problem.observations.size();

    Problem best = problem;
    best.adjustRadial = best.adjustK3 = best.adjustTangential = false;
    clearFreeTerms(best, true, k3, problem.adjustTangential);
    Problem radial = problem;
    radial.adjustK3 = false;
    clearFreeTerms(radial, false, k3, false);
    std::vector<Problem*> runs{&best, &radial};
    std::vector<VeskSBA::LMSummary> summaries;
    const std::vector<int> counts = runProblems(options, runs, summaries);
    VeskSBA::LMSummary bestSummary = summaries[0];
    int iterations = counts[0];
    const double initialCost = bestSummary.initialCost;

    // Keeps a larger model when it is worth its added terms.
    auto consider = [&](Problem& candidate, const VeskSBA::LMSummary& candidateSummary, int candidateIterations) {
        iterations += candidateIterations;
        if (worthItsParameters(bestSummary.finalCost, candidateSummary.finalCost,
                               lensParameterCount(candidate) - lensParameterCount(best), residuals)) {
            best = std::move(candidate);
            bestSummary = candidateSummary;
        }
    };
    consider(radial, summaries[1], counts[1]);
    if (k3) {
        // From k1 and k2's result, or the problem itself with every term free.
        Problem full = best.adjustRadial ? best : problem;
        full.adjustRadial = full.adjustK3 = true;
        full.adjustTangential = problem.adjustTangential;
        VeskSBA::LMSummary fullSummary;
        const int fullIterations = runProblem(options, full, &fullSummary);
        consider(full, fullSummary, fullIterations);
    }
    problem = std::move(best);
    if (summary) {
        *summary = bestSummary;
        summary->initialCost = initialCost;
    }
    return iterations;
}

// The problem's adjustment, choosing the lens model when the options ask
// for it; only free calibration groups have one to choose.
int adjustOnce(const BundleAdjustmentOptions& options, Problem& problem, VeskSBA::LMSummary* summary)
{
    if (options.selectLensModel && problem.adjustRadial && problem.groupCount > problem.fixedGroupCount)
        return runSelectingLens(options, problem, summary);
    return runProblem(options, problem, summary);
}

// What the checks of refined intrinsics hold on the next run: the terms
// switched off for every group, the groups whose values are reset.
struct Holds {
    bool principalPoint = false, radial = false, k3 = false, tangential = false;
    std::vector<char> reset;
    // The refusals of principal points that are determined but not set apart
    // from the image centre.
    std::size_t centred = 0;
};

// The largest displacement in pixels that the distortion gives a point of
// the w x h image, over a grid that includes the border.
double largestDisplacement(const Eigen::Matrix3d& K, const VeskSBA::LensDistortion& d, int w, int h)
{
    const int steps = 16;
    double largest = 0.0;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const double u = (w - 1.0) * i / steps, v = (h - 1.0) * j / steps;
            const double y = (v - K(1, 2)) / K(1, 1);
            const double x = (u - K(0, 2) - K(0, 1) * y) / K(0, 0);
            const double r2 = x * x + y * y;
            const double radial = d(0) * r2 + d(1) * r2 * r2 + d(2) * r2 * r2 * r2;
            const double dx = x * radial + 2.0 * d(3) * x * y + d(4) * (r2 + 2.0 * x * x);
            const double dy = y * radial + d(3) * (r2 + 2.0 * y * y) + 2.0 * d(4) * x * y;
            largest = std::max(largest, std::hypot(K(0, 0) * dx + K(0, 1) * dy, K(1, 1) * dy));
        }
    return largest;
}

std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0, double d = 0.0)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// The intrinsic parameters per calibration group the problem refines, in
// the optimiser's order: focal length, principal point, radial terms,
// tangential terms.
int intrinsicsPerGroup(const Problem& problem)
{
    return (problem.adjustFocal ? 1 : 0) + (problem.adjustPrincipalPoint ? 2 : 0) +
           (problem.adjustRadial || problem.adjustK3 ? 3 : 0) + (problem.adjustTangential ? 2 : 0);
}

// Per free calibration group with a known image size whose refined focal
// length's standard deviation (deviations, at the problem's state) exceeds
// kFocalDeviation of its value, a note that it was kept all the same.
std::vector<IntrinsicsRefusal> looseFocals(const BundleAdjustmentOptions& options, const Problem& problem,
                                           const Eigen::VectorXd& deviations)
{
    std::vector<IntrinsicsRefusal> notes;
    const int perGroup = intrinsicsPerGroup(problem);
    std::vector<char> seen(static_cast<std::size_t>(problem.groupCount), 0);
    for (std::size_t c = 0; c < problem.cameras.size() && c < options.imageSizes.size(); ++c) {
        const int g = problem.groups[c];
        if (g < problem.fixedGroupCount || seen[static_cast<std::size_t>(g)] || options.imageSizes[c].first <= 0)
            continue;
        seen[static_cast<std::size_t>(g)] = 1;
        const double f = problem.cameras[c].K(0, 0);
        const Eigen::Index i = static_cast<Eigen::Index>(g) * perGroup;
        const double sigma = i < deviations.size() ? deviations[i] : 0.0;
        if (!(sigma > kFocalDeviation * f))
            continue;
        const std::string why =
            std::isfinite(sigma)
                ? format("the observations determine it only loosely (standard deviation %.0f px, %.1f %% of "
                         "%.1f px; at most %.0f %%)",
                         sigma, 100.0 * sigma / f, f, 100.0 * kFocalDeviation)
                : format("the observations do not determine it (%.1f px, standard deviation unbounded)", f);
        notes.push_back({static_cast<int>(c), "focal length", why, false});
    }
    return notes;
}

// The refusals of the problem's refined principal point and distortion at
// its state, per free calibration group with a known image size; fills the
// holds. A group whose distortion is refused keeps its principal point
// until the run without that distortion has shown whether it is determined.
std::vector<IntrinsicsRefusal> findRefusals(const BundleAdjustmentOptions& options, const Problem& problem,
                                            const Eigen::VectorXd& deviations, Holds& holds)
{
    std::vector<IntrinsicsRefusal> refusals;
    const int perGroup = intrinsicsPerGroup(problem);
    const int pp = problem.adjustFocal ? 1 : 0;
    const int lens = pp + (problem.adjustPrincipalPoint ? 2 : 0);
    const int tangential = lens + (problem.adjustRadial || problem.adjustK3 ? 3 : 0);
    holds.reset.assign(static_cast<std::size_t>(problem.groupCount), 0);
    std::vector<char> seen(static_cast<std::size_t>(problem.groupCount), 0);
    for (std::size_t c = 0; c < problem.cameras.size(); ++c) {
        const int g = problem.groups[c];
        if (g < problem.fixedGroupCount || seen[static_cast<std::size_t>(g)] || c >= options.imageSizes.size())
            continue;
        seen[static_cast<std::size_t>(g)] = 1;
        const int w = options.imageSizes[c].first, h = options.imageSizes[c].second;
        if (w <= 0 || h <= 0)
            continue;
        const Eigen::Matrix3d& K = problem.cameras[c].K;
        const VeskSBA::LensDistortion& d = problem.distortions[c];
        auto deviation = [&](int offset) {
            const Eigen::Index i = static_cast<Eigen::Index>(g * perGroup + offset);
            return i < deviations.size() ? deviations[i] : 0.0;
        };
        auto refuse = [&](const std::string& what, const std::string& why) {
            refusals.push_back({static_cast<int>(c), what, why});
            holds.reset[static_cast<std::size_t>(g)] = 1;
        };
        const double diagonal = std::hypot(static_cast<double>(w), static_cast<double>(h));
        const double f = K(0, 0);
        // The normalised radius of the farthest corner.
        double corner = 0.0;
        for (double u : {0.0, w - 1.0})
            for (double v : {0.0, h - 1.0})
                corner = std::max(corner, std::hypot((u - K(0, 2)) / K(0, 0), (v - K(1, 2)) / K(1, 1)));
        bool lensRefused = false;
        const bool ppFree = problem.adjustPrincipalPoint, radialFree = problem.adjustRadial || problem.adjustK3;
        VeskCore::logLine("Bundle adjustment: calibration of camera ", static_cast<int>(c), ": focal ", f, " (deviation ",
                          problem.adjustFocal ? deviation(0) : 0.0, " px), principal point ", K(0, 2), " ", K(1, 2),
                          " (deviation ", ppFree ? deviation(pp) : 0.0, " ",
                          ppFree ? deviation(pp + 1) : 0.0, " px), radial distortion ", d(0), " ", d(1), " ", d(2),
                          " (corners moved by one deviation ",
                          radialFree ? deviation(lens) * std::pow(corner, 3) * f : 0.0, " ",
                          radialFree ? deviation(lens + 1) * std::pow(corner, 5) * f : 0.0, " ",
                          radialFree ? deviation(lens + 2) * std::pow(corner, 7) * f : 0.0, " px)");
        if (problem.adjustRadial || problem.adjustK3 || problem.adjustTangential) {
            const double moved = largestDisplacement(K, d, w, h);
            if (moved > kMaxDistortionDiagonal * diagonal) {
                refuse("lens distortion", format("it moved the image's points by up to %.0f px, %.1f %% of the "
                                                 "diagonal (at most %.0f %%)",
                                                 moved, 100.0 * moved / diagonal, 100.0 * kMaxDistortionDiagonal));
                holds.radial = holds.k3 = holds.tangential = true;
                lensRefused = true;
            } else {
                // The corner displacement of one standard deviation of a term.
                auto radialSpread = [&](int term) {
                    return deviation(lens + term) * std::pow(corner, 2 * term + 3) * f;
                };
                // The highest term goes first: k3 beside k1 and k2 spreads
                // them too.
                const double k1 = radialSpread(0), k2 = radialSpread(1), k3 = radialSpread(2);
                const double radialWorst = std::max(k1, k2);
                if (problem.adjustK3 && std::max(radialWorst, k3) > kDistortionDeviationPixels) {
                    refuse("radial distortion k3", format("the observations do not determine it (one standard "
                                                          "deviation of a radial term moves the corners by %.2g px, "
                                                          "at most %.1f px)",
                                                          std::max(radialWorst, k3), kDistortionDeviationPixels));
                    holds.k3 = true;
                    lensRefused = true;
                } else if (problem.adjustRadial && radialWorst > kDistortionDeviationPixels) {
                    refuse("radial distortion", format("the observations do not determine it (one standard "
                                                       "deviation of k1 or k2 moves the corners by %.2g px, at most "
                                                       "%.1f px)",
                                                       radialWorst, kDistortionDeviationPixels));
                    holds.radial = holds.k3 = true;
                    lensRefused = true;
                }
                if (problem.adjustTangential) {
                    const double spread = std::max(deviation(tangential), deviation(tangential + 1)) * 3.0 *
                                          corner * corner * f;
                    if (spread > kDistortionDeviationPixels) {
                        refuse("tangential distortion", format("the observations do not determine it (one standard "
                                                               "deviation moves the corners by %.2g px, at most "
                                                               "%.1f px)",
                                                               spread, kDistortionDeviationPixels));
                        holds.tangential = true;
                        lensRefused = true;
                    }
                }
            }
        }
        if (!problem.adjustPrincipalPoint || lensRefused)
            continue;
        const double cx = (w - 1.0) / 2.0, cy = (h - 1.0) / 2.0;
        const double sx = deviation(pp), sy = deviation(pp + 1);
        // Deviations from the centre, both coordinates together.
        const double apart = std::hypot((K(0, 2) - cx) / sx, (K(1, 2) - cy) / sy);
        if (std::abs(K(0, 2) - cx) > w / 4.0 || std::abs(K(1, 2) - cy) > h / 4.0) {
            refuse("principal point", format("it moved to (%.1f, %.1f) px, outside the middle half of the image "
                                             "around (%.1f, %.1f) px",
                                             K(0, 2), K(1, 2), cx, cy));
            holds.principalPoint = true;
        } else if (sx > kPrincipalPointDeviation * w || sy > kPrincipalPointDeviation * h) {
            refuse("principal point", format("the observations do not determine it (standard deviation %.2g px "
                                             "across, %.2g px down; at most %.1f %% of the image side)",
                                             sx, sy, 100.0 * kPrincipalPointDeviation));
            holds.principalPoint = true;
        } else if (apart < kPrincipalPointSignificance) {
            refuse("principal point", format("the observations do not set it apart from the image centre (it "
                                             "moved to (%.2f, %.2f) px, %.1f standard deviations away; at least "
                                             "%.0f needed)",
                                             K(0, 2), K(1, 2), apart, kPrincipalPointSignificance));
            holds.principalPoint = true;
            ++holds.centred;
        }
    }
    return refusals;
}

// The notes of looseFocals for options.refusals, when it is given and the
// problem refines focal lengths; deviations, when not empty, are those of
// the problem's state.
void noteLooseFocals(const BundleAdjustmentOptions& options, Problem& problem, Eigen::VectorXd deviations)
{
    if (!options.refusals || !problem.adjustFocal || options.imageSizes.empty() ||
        problem.groupCount <= problem.fixedGroupCount)
        return;
    if (deviations.size() == 0)
        deviations = intrinsicDeviations(options, problem);
    for (const IntrinsicsRefusal& note : looseFocals(options, problem, deviations)) {
        VeskCore::logLine("Bundle adjustment: ", note.text());
        options.refusals->push_back(note);
    }
}

// The adjustment, then the checks of the refined principal point and
// distortion (BundleAdjustmentOptions::imageSizes): a refused parameter is
// reset on the incoming state, held, and the adjustment runs again, until
// every refined one passes; then the notes of focal lengths the
// observations determine only loosely.
int adjust(const BundleAdjustmentOptions& options, Problem& problem, VeskSBA::LMSummary* summary)
{
    const bool checks = !options.imageSizes.empty() && problem.groupCount > problem.fixedGroupCount &&
                        (problem.adjustPrincipalPoint || problem.adjustRadial || problem.adjustK3 ||
                         problem.adjustTangential);
    Problem start;
    if (checks)
        start = problem;
    int iterations = adjustOnce(options, problem, summary);
    if (!checks) {
        noteLooseFocals(options, problem, Eigen::VectorXd());
        return iterations;
    }
    double initialCost = summary ? summary->initialCost : 0.0;
    Holds held;
    // The deviations of the last check, while they are those of the state.
    Eigen::VectorXd deviations;
    for (int pass = 0; pass < 4; ++pass) {
        if (!(problem.adjustPrincipalPoint || problem.adjustRadial || problem.adjustK3 || problem.adjustTangential))
            break;
        Holds holds;
        deviations = intrinsicDeviations(options, problem);
        std::vector<IntrinsicsRefusal> refusals = findRefusals(options, problem, deviations, holds);
        if (refusals.empty())
            break;
        deviations.resize(0);
        for (const IntrinsicsRefusal& r : refusals)
            VeskCore::logLine("Bundle adjustment: ", r.text());
        if (options.refusals)
            options.refusals->insert(options.refusals->end(), refusals.begin(), refusals.end());
        held.principalPoint = held.principalPoint || holds.principalPoint;
        held.radial = held.radial || holds.radial;
        held.k3 = held.k3 || holds.k3;
        held.tangential = held.tangential || holds.tangential;
        held.reset.resize(holds.reset.size(), 0);
        for (std::size_t g = 0; g < holds.reset.size(); ++g)
            held.reset[g] = held.reset[g] || holds.reset[g];
        // Again from the incoming state, the refused values reset; from the
        // adjusted one when only principal points within their deviations
        // of the centre were refused (it is as good a start, and closer).
        if (holds.centred < refusals.size())
            problem = start;
        problem.adjustPrincipalPoint = problem.adjustPrincipalPoint && !held.principalPoint;
        problem.adjustRadial = problem.adjustRadial && !held.radial;
        problem.adjustK3 = problem.adjustK3 && !held.k3;
        problem.adjustTangential = problem.adjustTangential && !held.tangential;
        for (std::size_t c = 0; c < problem.cameras.size(); ++c) {
            const int g = problem.groups[c];
            if (g < problem.fixedGroupCount || !held.reset[static_cast<std::size_t>(g)] ||
                c >= options.imageSizes.size())
                continue;
            if (held.principalPoint) {
                Eigen::Matrix3d K = problem.cameras[c].K;
                K(0, 2) = (options.imageSizes[c].first - 1.0) / 2.0;
                K(1, 2) = (options.imageSizes[c].second - 1.0) / 2.0;
                problem.cameras[c].setK(K);
            }
            VeskSBA::LensDistortion& d = problem.distortions[c];
            if (held.radial)
                d(0) = d(1) = 0.0;
            if (held.k3)
                d(2) = 0.0;
            if (held.tangential)
                d(3) = d(4) = 0.0;
        }
        iterations += adjustOnce(options, problem, summary);
    }
    if (summary)
        summary->initialCost = initialCost;
    noteLooseFocals(options, problem, deviations);
    return iterations;
}

void writeBack(Problem& problem, std::vector<Eigen::MatrixXd>& K, std::vector<Eigen::VectorXd>& distortion,
               std::vector<Eigen::MatrixXd>& P, Eigen::MatrixXd& points)
{
    for (std::size_t i = 0; i < problem.cameras.size(); ++i) {
        const VeskSBA::BundleCamera& c = problem.cameras[i];
        Eigen::Matrix<double, 3, 4> Rt;
        Rt << c.R, c.t;
        P[i] = c.K * Rt;
        K[i] = c.K;
        const VeskSBA::LensDistortion& d = problem.distortions[i];
        distortion[i].resize(5);
        distortion[i] << d(0), d(1), d(3), d(4), d(2);
    }
    const int m = problem.constraintCount;
    for (Eigen::Index c = 0; c < points.cols(); ++c)
        points.block<3, 1>(0, c) = problem.points[static_cast<std::size_t>(m + c)];
}

} // namespace

int bundleAdjust(const BundleAdjustmentOptions& options, std::vector<Eigen::MatrixXd>& K,
                 std::vector<Eigen::VectorXd>& distortion, std::vector<Eigen::MatrixXd>& P,
                 const std::vector<char>& fixedCameras, const std::vector<char>& fixedIntrinsics,
                 const std::vector<int>& calibrationIndex, const ObservationLists& observations,
                 Eigen::MatrixXd& points, const std::vector<PointConstraint>& constraints,
                 VeskSBA::LMSummary* summary)
{
    if (summary)
        *summary = VeskSBA::LMSummary();
    // Without cameras there is nothing to adjust.
    if (P.empty())
        return 0;
    VESK_THROW_CHECK(points.cols() == 0 || points.rows() >= 3, "Points need three rows.");
    Problem problem;
    buildProblem(options, K, distortion, P, fixedCameras, fixedIntrinsics, calibrationIndex, observations, points,
                 constraints, problem);
    const int iterations = adjust(options, problem, summary);
    writeBack(problem, K, distortion, P, points);
    return iterations;
}

int bundleAdjust(const BundleAdjustmentOptions& options, std::vector<Eigen::MatrixXd>& K,
                 std::vector<Eigen::VectorXd>& distortion, std::vector<Eigen::MatrixXd>& P,
                 const std::vector<char>& fixedCameras, const std::vector<char>& fixedIntrinsics,
                 const std::vector<int>& calibrationIndex, const ObservationLists& observations,
                 Eigen::MatrixXd& points, Eigen::VectorXd& residuals)
{
    residuals.resize(0);
    if (P.empty())
        return 0;
    VESK_THROW_CHECK(points.cols() == 0 || points.rows() >= 3, "Points need three rows.");
    Problem problem;
    buildProblem(options, K, distortion, P, fixedCameras, fixedIntrinsics, calibrationIndex, observations, points,
                 {}, problem);
    const int iterations = adjust(options, problem, nullptr);
    residuals.resize(static_cast<Eigen::Index>(problem.observations.size()));
    for (std::size_t k = 0; k < problem.observations.size(); ++k) {
        const std::size_t c = static_cast<std::size_t>(problem.cameraIndex[k]);
        const Eigen::Vector2d uv = VeskSBA::BundleOptimizer::project(
            problem.cameras[c], problem.distortions[c], problem.points[static_cast<std::size_t>(problem.pointIndex[k])]);
        residuals[static_cast<Eigen::Index>(k)] = (uv - problem.observations[k]).norm();
    }
    writeBack(problem, K, distortion, P, points);
    return iterations;
}

Eigen::VectorXd centreDeviations(const BundleAdjustmentOptions& options, const std::vector<Eigen::MatrixXd>& K,
                                 const std::vector<Eigen::VectorXd>& distortion, const std::vector<Eigen::MatrixXd>& P,
                                 const std::vector<char>& fixedIntrinsics, const std::vector<int>& calibrationIndex,
                                 const ObservationLists& observations, const Eigen::MatrixXd& points)
{
    if (P.empty())
        return Eigen::VectorXd();
    VESK_THROW_CHECK(points.cols() == 0 || points.rows() >= 3, "Points need three rows.");
    Problem problem;
    buildProblem(options, K, distortion, P, std::vector<char>(P.size(), 0), fixedIntrinsics, calibrationIndex,
                 observations, points, {}, problem);
    VeskSBA::BundleOptimizer optimizer(problem.distortions, problem.cameras, problem.points,
                                       problem.fixedPointCount, problem.observations, problem.cameraIndex,
                                       problem.pointIndex, problem.groups, problem.groupCount);
    configure(options, problem, optimizer);
    return optimizer.centreStandardDeviations();
}

} // namespace DozuViD
