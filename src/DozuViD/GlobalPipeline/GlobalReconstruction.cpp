/*
 * Turns a list of view matches into camera clusters in four stages: pair poses, global rotations,
 * camera centres and bundle adjustment. The stages share members: mRelativePoses is the shrinking
 * list of pairs, while mActiveCameras, mRotations and mPositions are parallel arrays indexed by
 * the view numbers stored in those pairs. When views drop out, reindexViews rewrites the pairs and
 * the arrays together so that the numbers stay valid. The stages depend on the order set by
 * reconstruct, because each reads what the one before it left. A stage that fails records its
 * reason in mSummary.termination and the run returns an empty list.
 */
#include "DozuViD/GlobalPipeline/GlobalReconstruction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/LargestConnectedComponent.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/GlobalPipeline/RelativeTranslationFilter.h"
#include "DozuViD/GlobalPipeline/RobustRotationEstimator.h"
#include "DozuViD/GlobalPipeline/TranslationSolverNonLinear.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/ProgressBar.h"

namespace DozuViD {

namespace {

// The steady clock is monotonic, so a change of the system time during a stage cannot distort the
// measured duration.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the whole process, all threads.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

} // namespace

// The two lists are taken by value and moved into the members. Settings, engine and abort flag are
// kept as plain pointers, so they must stay alive as long as the object uses them.
GlobalReconstruction::GlobalReconstruction(ViewMatchList viewMatches, CameraVector cameras,
                                           const VeskCore::Settings* settings, Miravel* engine,
                                           const std::atomic<bool>* abortFlag)
    : mViewMatches(std::move(viewMatches)), mCameras(std::move(cameras)), mSettings(settings), mEngine(engine),
      mAbortFlag(abortFlag)
{
}

GlobalReconstruction::~GlobalReconstruction() = default;

GlobalReconstruction::ClusterList GlobalReconstruction::reconstruct(VeskCore::ProgressBar* progress)
{
    // Starting from a fresh summary means that stages not reached after a failure report zeros,
    // not figures of an earlier call.
    mSummary = Summary();
    mSummary.matches = static_cast<std::int32_t>(mViewMatches.size());
    VeskCore::logLine("Starting Reconstruction.");
    // The four ticks match the four update calls below; a run that fails early leaves some of them
    // unused.
    if (progress)
        progress->resetTicks(4, "Computing Initial Transformations...");

    // The stages shrink and renumber mActiveCameras, whereas mCameras keeps the full run so that
    // the cameras left out can be found at the end.
    mActiveCameras = mCameras;
    mRotations.assign(mCameras.size(), Eigen::Matrix3d::Identity());
    mPositions.assign(mCameras.size(), Eigen::Vector3d::Zero());
    mViewIndices.clear();
    for (std::size_t p = 0; p < mCameras.size(); ++p)
        mViewIndices[mCameras[p].get()] = static_cast<std::int64_t>(p);

    VeskCore::logLine("Computing initial transformations.");
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    const bool posed = computeInitialTransformations();
    // Times are stored before the result is tested, so a stage that fails still shows what it
    // cost.
    mSummary.relativePoseSeconds = secondsSince(start);
    mSummary.relativePoseCpuSeconds = cpuSeconds() - cpu;
    if (!posed)
        return {};
    VeskCore::logLine("Done.");
    if (progress)
        progress->update("Solving rotations");

    start = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    const bool rotated = solveRotations();
    mSummary.rotationSeconds = secondsSince(start);
    mSummary.rotationCpuSeconds = cpuSeconds() - cpu;
    if (!rotated)
        return {};

    if (progress)
        progress->update("Solving translations");
    start = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    const bool translated = solveTranslations();
    mSummary.translationSeconds = secondsSince(start);
    mSummary.translationCpuSeconds = cpuSeconds() - cpu;
    if (!translated)
        return {};

    VeskCore::logLine("Adjusting reconstruction.");
    if (progress)
        progress->update("Adjusting reconstruction");
    start = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    ViewCluster* cluster = adjustReconstruction();
    mSummary.adjustmentSeconds = secondsSince(start);
    mSummary.adjustmentCpuSeconds = cpuSeconds() - cpu;
    VeskCore::logLine("All Done.");
    if (!cluster)
        return {};
    if (progress)
        progress->update("All done.");

    // This clean-up applies only when some views were left out and the setting asks for
    // incremental work afterwards. The threshold is passed squared: a setting of 4 becomes 16.
    if (cluster->getViews().size() < mCameras.size() &&
        MiravelDefaults::getBool(mSettings, "IncrementalAfterGlobalReconstruction")) {
        const double threshold = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
        cluster->cleanUpPoints(2, threshold * threshold);
    }

    // Every camera the oriented cluster lacks comes back on its own.
    ClusterList result{cluster};
    std::set<const Camera*> oriented;
    for (const VeskCore::Pointer0<Camera>& c : cluster->getViews())
        oriented.insert(c.get());
    // Ids start at p + 1 because the oriented cluster has id 0. Inserting each camera after its
    // cluster is made keeps a camera listed twice in the run from getting two clusters.
    for (std::size_t p = 0; p < mCameras.size(); ++p) {
        if (oriented.count(mCameras[p].get()))
            continue;
        result.push_back(new ViewCluster(mViewMatches, mCameras[p], static_cast<std::int32_t>(p + 1), mSettings));
        oriented.insert(mCameras[p].get());
    }
    mSummary.orientedViews = static_cast<std::int32_t>(cluster->getViews().size());
    mSummary.singleViews = static_cast<std::int32_t>(result.size() - 1);
    mSummary.termination = Termination::Oriented;
    return result;
}

bool GlobalReconstruction::computeInitialTransformations()
{
    // The setting can raise the minimum but not lower it below 8: a setting of 5 gives 8, one of
    // 20 gives 20.
    const std::int32_t minMatches = std::max(8, MiravelDefaults::getInt(mSettings, "MinimumMatches"));
    const double threshold = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");

    mRelativePoses.clear();
    mRelativePoses.reserve(mViewMatches.size());
    for (const VeskCore::Pointer0<ViewMatch>& match : mViewMatches) {
        if (!match)
            continue;
        // At this point the indices are still positions in the full run, since no view has been
        // dropped yet.
        const auto first = mViewIndices.find(match->firstCamera());
        const auto second = mViewIndices.find(match->secondCamera());
        // A match of a camera outside the run cannot be placed.
        if (first == mViewIndices.end() || second == mViewIndices.end())
            continue;
        RelativePose pose;
        pose.firstView = static_cast<std::uint32_t>(first->second);
        pose.secondView = static_cast<std::uint32_t>(second->second);
        pose.viewMatch = match.get();
        mRelativePoses.push_back(pose);
    }

    const std::int64_t count = static_cast<std::int64_t>(mRelativePoses.size());
#pragma omp parallel for schedule(static)
    // The list is complete before the loop starts, and an iteration writes only to its own
    // element, so the threads need no lock. Erasing here would shift elements that other threads
    // are using; failed pairs are therefore only marked with NaN.
    for (std::int64_t k = 0; k < count; ++k) {
        RelativePose& pose = mRelativePoses[static_cast<std::size_t>(k)];
        const std::int32_t inliers =
            pose.viewMatch->computeRelativeOrientation(pose.rotation, pose.translation, minMatches, threshold);
        pose.weight = static_cast<float>(inliers);
        if (pose.weight <= 0.0f) {
            pose.rotation.setConstant(std::numeric_limits<double>::quiet_NaN());
            pose.translation.setConstant(std::numeric_limits<double>::quiet_NaN());
        }
    }
    // Testing one element of each is enough for the marks set above, which fill the whole matrix
    // and vector. It also drops a pair whose computed pose has NaN in these places.
    mRelativePoses.erase(std::remove_if(mRelativePoses.begin(), mRelativePoses.end(),
                                        [](const RelativePose& p) {
                                            return std::isnan(p.rotation(0, 0)) || std::isnan(p.translation(0));
                                        }),
                         mRelativePoses.end());
    mSummary.posedPairs = static_cast<std::int32_t>(mRelativePoses.size());
    // The abort flag is tested before the pair count, so an aborted run is reported as such even
    // when too few pairs remain.
    if (aborted()) {
        mSummary.termination = Termination::Aborted;
        return false;
    }
    if (mRelativePoses.size() < 3) {
        mSummary.termination = Termination::TooFewPairs;
        return false;
    }
    return true;
}

// Drops the pairs outside the largest component and renumbers the views that remain. With no pairs
// left, the view set is empty and so are the per-view arrays afterwards.
void GlobalReconstruction::keepLargestConnectedComponent()
{
    IdPairs pairs;
    for (const RelativePose& p : mRelativePoses) {
        // Entering both directions makes the graph symmetric, so connectivity does not depend on
        // which camera of a match comes first.
        pairs.insert(std::make_pair(p.firstView, p.secondView));
        pairs.insert(std::make_pair(p.secondView, p.firstView));
    }
    const std::set<std::uint32_t> component = largestConnectedComponent(pairs);
    mRelativePoses.erase(std::remove_if(mRelativePoses.begin(), mRelativePoses.end(),
                                        [&component](const RelativePose& p) {
                                            return !component.count(p.firstView) || !component.count(p.secondView);
                                        }),
                         mRelativePoses.end());
    std::set<std::uint32_t> views;
    for (const RelativePose& p : mRelativePoses) {
        views.insert(p.firstView);
        views.insert(p.secondView);
    }
    reindexViews(views);
}

// Renumbers the given views densely in ascending order: views {2, 5, 7} become 0, 1, 2, and a pair
// (5, 7) becomes (1, 2). The set must contain every view that a remaining pair names, otherwise
// at() throws, and its numbers must be valid in the current arrays.
void GlobalReconstruction::reindexViews(const std::set<std::uint32_t>& views)
{
    std::map<std::uint32_t, std::uint32_t> renumber;
    for (const std::uint32_t v : views)
        renumber.emplace(v, static_cast<std::uint32_t>(renumber.size()));
    for (RelativePose& p : mRelativePoses) {
        p.firstView = renumber.at(p.firstView);
        p.secondView = renumber.at(p.secondView);
    }
    CameraVector cameras;
    Rotations rotations;
    Positions positions;
    cameras.reserve(views.size());
    rotations.reserve(views.size());
    positions.reserve(views.size());
    mViewIndices.clear();
    // The set is walked in the same ascending order as for the renumbering, so a view's new number
    // equals its slot in the new arrays. Rotations and centres move along because later stages
    // still need the values already solved.
    for (const std::uint32_t v : views) {
        mViewIndices[mActiveCameras[v].get()] = static_cast<std::int64_t>(cameras.size());
        cameras.push_back(mActiveCameras[v]);
        rotations.push_back(mRotations[v]);
        positions.push_back(mPositions[v]);
    }
    mActiveCameras.swap(cameras);
    mRotations.swap(rotations);
    mPositions.swap(positions);
}

// The positions are indices into mRelativePoses, not camera centres. The view numbers stay as they
// are, so a caller that loses views this way has to reindex afterwards.
void GlobalReconstruction::keepPairs(const std::vector<std::int32_t>& positions)
{
    RelativePoses kept;
    kept.reserve(positions.size());
    for (const std::int32_t k : positions)
        kept.push_back(mRelativePoses[static_cast<std::size_t>(k)]);
    mRelativePoses.swap(kept);
}

// A pair that names a view without a rotation is dropped, and so is one whose angle is NaN, since
// the comparison then fails.
std::vector<std::int32_t> GlobalReconstruction::filterRotationOutliers(const RelativePoses& pairs,
                                                                       const Rotations& rotations, double threshold)
{
    VESK_ASSERT(!pairs.empty() && !rotations.empty(), "Invalid Input");
    std::vector<std::int32_t> kept;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const RelativePose& p = pairs[k];
        if (p.firstView >= rotations.size() || p.secondView >= rotations.size())
            continue;
        // The product is the identity when the pair agrees exactly with the global rotations. With
        // R_i the identity, R_ij 30 degrees about z and R_j 33 degrees about z, the residual is 3
        // degrees and passes a 5 degree limit; with R_j at 36 degrees it is 6 and the pair goes.
        const Eigen::Matrix3d E = rotations[p.secondView].transpose() * p.rotation * rotations[p.firstView];
        const float angle = static_cast<float>(RobustRotationEstimator::rotationAngle(E));
        if (angle < threshold)
            kept.push_back(static_cast<std::int32_t>(k));
    }
    return kept;
}

bool GlobalReconstruction::solveRotations()
{
    const double threshold = VeskCore::Math::degreesToRadians(5.0);
    // Outliers distort the estimate, so it is repeated without them until a pass removes nothing.
    // Each further pass has fewer pairs than the last, which guarantees an end. Removing pairs can
    // split the graph, hence the component step at the top of every pass.
    for (;;) {
        keepLargestConnectedComponent();
        if (mRelativePoses.size() < 3) {
            mSummary.termination = Termination::RotationsFailed;
            return false;
        }
        RobustRotationEstimator::Options options;
        options.maxL1Iterations = 10;
        options.maxIrlsIterations = 100;
        RobustRotationEstimator estimator(options);
        ++mSummary.rotationPasses;
        if (!estimator.estimate(mRelativePoses, mRotations)) {
            mSummary.termination = Termination::RotationsFailed;
            return false;
        }
        const std::size_t before = mRelativePoses.size();
        keepPairs(filterRotationOutliers(mRelativePoses, mRotations, threshold));
        if (mRelativePoses.size() == before)
            break;
    }
    mSummary.pairsAfterRotations = static_cast<std::int32_t>(mRelativePoses.size());
    if (aborted()) {
        mSummary.termination = Termination::Aborted;
        return false;
    }
    if (mRelativePoses.size() < 3) {
        mSummary.termination = Termination::RotationsFailed;
        return false;
    }
    return true;
}

// The filter reads mRotations through the view numbers in the pairs, so both must still share one
// numbering when it is called. Views that lose their last pair are then removed by reindexing.
void GlobalReconstruction::filterRelativeTranslations()
{
    RelativeTranslationFilterOptions options;
    options.numProjections = 100;
    options.tolerance = 0.5;
    options.verbose = false;
    const std::set<std::int32_t> passed = selectConsistentTranslations(options, mRotations, mRelativePoses);
    keepPairs(std::vector<std::int32_t>(passed.begin(), passed.end()));
    std::set<std::uint32_t> views;
    for (const RelativePose& p : mRelativePoses) {
        views.insert(p.firstView);
        views.insert(p.secondView);
    }
    reindexViews(views);
}

bool GlobalReconstruction::solveTranslations()
{
    // With fewer than 4 pairs the filter is skipped and its two summary counts stay 0. The check
    // after this block catches that case as well as a filter that left too few, so the 3 pairs
    // that satisfy the rotation stage are not enough here.
    if (mRelativePoses.size() >= 4) {
        filterRelativeTranslations();
        keepLargestConnectedComponent();
        mSummary.pairsAfterTranslations = static_cast<std::int32_t>(mRelativePoses.size());
        mSummary.viewsAfterTranslations = static_cast<std::int32_t>(mActiveCameras.size());
    }
    if (mRelativePoses.size() < 4) {
        mSummary.termination = Termination::TranslationsFailed;
        return false;
    }
    TranslationSolverNonLinear::Options options;
    // Enough for the reweighted steps to converge (see the option).
    options.maxQpIterations = 1000;
    options.maxIrlsIterations = 50;
    TranslationSolverNonLinear solver(options, mRelativePoses, mRotations);
    if (!solver.solve(mPositions)) {
        mSummary.termination = Termination::TranslationsFailed;
        return false;
    }
    if (aborted()) {
        mSummary.termination = Termination::Aborted;
        return false;
    }
    return true;
}

// Writes the solved poses into the camera objects themselves and then refines them as one cluster.
// The caller owns the cluster returned; on failure or abort it is deleted here and null is
// returned.
ViewCluster* GlobalReconstruction::adjustReconstruction()
{
    for (std::size_t k = 0; k < mActiveCameras.size(); ++k) {
        Camera& camera = *mActiveCameras[k];
        camera.setRotation(Eigen::MatrixXd(mRotations[k]));
        // A point X maps to R (X - c) = R X - R c, so the translation is -R c. With R the identity
        // and the centre at (1, 2, 3) it is (-1, -2, -3).
        camera.setTranslation(Eigen::VectorXd(-mRotations[k] * mPositions[k]));
    }
    ViewCluster* cluster = new ViewCluster(mViewMatches, CameraVector(mActiveCameras), 0, mSettings);
    const bool adjusted = cluster->adjustFromPoses(mSummary.adjustmentIterations, 0, mAdjustmentPasses);
    if (!adjusted || aborted()) {
        // A failed adjustment is reported as AdjustmentFailed even if the abort flag is set too.
        mSummary.termination = adjusted ? Termination::Aborted : Termination::AdjustmentFailed;
        delete cluster;
        return nullptr;
    }
    return cluster;
}

} // namespace DozuViD
