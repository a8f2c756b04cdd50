/*
 * Fuses depth data into points from coarse to fine, doubling the bins until a level adds too
 * little or the finest count is passed. For each level the loop builds a volume and its points,
 * compares them with the cleaned points of the level before, cleans them tile by tile, and then
 * either goes on or restores the coarser result. mVolume and mPoints belong to the same level and
 * change together, because cleaning takes its cell size from the volume. The abort flag is polled
 * between the steps, and a stopped run ends through endAborted.
 */
#include "VeskBramor/StereoFusion.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

namespace {

// Number of p >= 0 with top >= floor x 2^p.
int levelCount(int floor, int top)
{
    // For floor 128 and top 512 the values 128, 256 and 512 count, giving 3; a top below the floor
    // gives 0. The floor must be above 0, since doubling 0 never passes the top. The wider type
    // keeps the last doubling from overflowing.
    int levels = 0;
    for (long long b = floor; b <= top; b *= 2)
        ++levels;
    return levels;
}

// The fusion keys of the settings: the bins of the coarsest level (at
// least 128) and of the finest, and the levels between them.
struct FusionSettings {
    bool verbose;
    bool useTiles;
    bool visibilityRejection;
    bool rawOutput;
    // Joined to file names as a bare prefix, with no separator added.
    std::string tempPath;
    int initialBins;
    int maxBins;
    int levels;
};

FusionSettings fusionSettings(const VeskCore::Settings& s)
{
    FusionSettings f;
    f.verbose = s.getBool("Stereo", "VerboseOutput");
    const int binsMin = s.getInt("Stereo", "NumberOfBinsMin");
    const int binsMax = s.getInt("Stereo", "NumberOfBins");
    f.useTiles = s.getBool("Stereo", "UseTiles");
    f.visibilityRejection = s.getBool("Stereo", "VisibilityOutlierRejection");
    f.initialBins = std::max(binsMin, 128);
    // Lifted to the coarsest count, so at least one level runs. The finest count need not be
    // reached: 128 to 1000 gives the levels 128, 256 and 512.
    f.maxBins = std::max(binsMax, f.initialBins);
    f.levels = std::max(1, levelCount(f.initialBins, f.maxBins));
    f.tempPath = s.getString("Workspace", "TempPath");
    f.rawOutput = s.getBool("Stereo", "RawOutput");
    return f;
}

// The partitions a level's cleaning cuts: none without the visibility
// rejection, one tile per coarsest-level cell at the finer levels with
// tiles, else the whole cloud.
unsigned cleaningPartitions(const FusionSettings& f, int bins)
{
    // Exact, because the bins are the coarsest count doubled some number of times: 512 over 128
    // gives 4 cells per axis, hence 64 tiles.
    const unsigned e = static_cast<unsigned>(bins / f.initialBins);
    return !f.visibilityRejection ? 0u : f.useTiles && e > 1 ? e * e * e : 1u;
}

void logInliersRatio(double ratio)
{
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    log << "Inliers Ratio: " << ratio;
    log.endLine(true);
}

} // namespace

void stripHaloCopies(std::vector<VolumePoint>& points)
{
    points.erase(std::remove_if(points.begin(), points.end(), [](const VolumePoint& p) { return p.isHalo(); }),
                 points.end());
}

StereoFusion::StereoFusion(VeskCore::Settings* settings, VeskCore::ProgressBar* progress, const CameraList& cameras,
                           const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                           const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag)
    : mSettings(settings), mProgress(progress), mCameras(cameras), mSparseCloud(sparseCloud), mAbortFlag(abortFlag),
      mPauseFlag(pauseFlag)
{
}

void StereoFusion::waitWhilePaused() const
{
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
}

bool StereoFusion::fuseDepthMaps()
{
    // A second call starts from a blank summary, so the level counts and sizes of an earlier run
    // do not add up with the new ones.
    mSummary = StereoFusionSummary();
    waitWhilePaused();
    if (!mSettings || !mSparseCloud) {
        mSummary.termination = StereoFusionSummary::Termination::NoPoints;
        return false;
    }
    const FusionSettings f = fusionSettings(*mSettings);
    mSummary.levelsPlanned = f.levels;

    mPoints.clear();
    std::vector<VolumePoint> previousPoints;
    VeskCore::Pointer0<StereoVolume> previousVolume;
    int bins = f.initialBins;
    int level = 0;
    while (bins <= f.maxBins) {
        const unsigned tileTicks =
            computeLevel(bins, f.initialBins, f.tempPath, previousPoints, cleaningPartitions(f, bins));
        // Tested before the empty check, so that a stop which leaves no points is reported as
        // aborted and not as a lack of points.
        if (aborted())
            break;
        if (mPoints.empty()) {
            // An empty finer level does not throw the coarser result away.
            if (previousPoints.empty()) {
                mSummary.termination = StereoFusionSummary::Termination::NoPoints;
                return false;
            }
            keepCoarser(previousPoints, previousVolume, bins, f.rawOutput);
            break;
        }
        if (!previousPoints.empty()) {
            const double ratio = static_cast<double>(mPoints.size()) / static_cast<double>(previousPoints.size());
            if (f.verbose)
                logInliersRatio(ratio);
            // The raw points of this level are measured against the cleaned points of the previous
            // one: after 10000 kept points, fewer than 30000 new ones are dropped. Clearing them
            // skips the cleaning and makes the size test below fail, which brings the coarser
            // level back.
            if (ratio < 3.0)
                mPoints.clear();
        }
        if (mProgress)
            mProgress->update("Cleaning final point cloud");
        if (aborted())
            break;
        waitWhilePaused();
        const std::string prefix = f.tempPath + "b" + std::to_string(bins) + "-";
        if (f.verbose && !mPoints.empty())
            savePoints(prefix + "PointsBeforeOutliersRemoval");
        // Without tiles the tile size equals the bins, which yields a single partition. The final
        // pass is asked for only at the last planned level; a level that turns out to be the last
        // because its successor was rejected gets it in keepCoarser.
        if (f.visibilityRejection && !mPoints.empty() &&
            !cleanTiles(bins, f.useTiles ? f.initialBins : bins, !f.rawOutput && level == f.levels - 1, tileTicks))
            return endAborted();
        if (f.verbose && !mPoints.empty())
            savePoints(prefix + "PointsAfterOutliersRemoval");
        // The first level passes if cleaning leaves it any points, since nothing stands before it.
        // Later ones must still hold more points than the previous level after their own cleaning.
        if (previousPoints.size() < mPoints.size()) {
            // A copy, so mPoints stays filled: when the doubled bins pass the maximum, the loop
            // ends and the level just cleaned is the result.
            previousPoints = mPoints;
            previousVolume = mVolume;
            mSummary.keptBins = bins;
            bins *= 2;
            ++level;
            if (mProgress)
                mProgress->updateGlobal("Finalizing Point Cloud");
            continue;
        }
        keepCoarser(previousPoints, previousVolume, bins, f.rawOutput);
        break;
    }
    // Catches the breaks taken above on an abort as well as a stop that arrived during the last
    // step.
    if (aborted())
        return endAborted();
    if (mProgress)
        mProgress->resetTicks(0, "Finalizing");
    mSummary.finalPoints = mPoints.size();
    mSummary.termination =
        mPoints.empty() ? StereoFusionSummary::Termination::NoPoints : StereoFusionSummary::Termination::Completed;
    return !mPoints.empty();
}

unsigned StereoFusion::computeLevel(int bins, int initialBins, const std::string& tempPath,
                                    const std::vector<VolumePoint>& previousPoints, unsigned partitionCount)
{
    const VeskCore::AABB& box = mSparseCloud->getBoundingBox();
    const Eigen::Vector3d boxMin = box.min.col(0).head<3>(), boxMax = box.max.col(0).head<3>();
    mVolume = new StereoVolume(boxMin, boxMax, static_cast<std::uint64_t>(bins), mCameras, mSettings, mProgress);
    ++mSummary.levelsRun;
    // Each partition's cleaning moves the percentage through its stages too.
    const unsigned tileTicks = partitionCount > 0 ? cleaningTicks(mVolume->getBlockCount(), partitionCount) : 0u;
    if (mProgress) {
        const unsigned e = static_cast<unsigned>(bins / initialBins);
        const unsigned long long blocks = mVolume->getBlockCount();
        // The total must be set before the work starts. At twice the coarsest bins with tiles, e
        // is 2: 8 updates close the 8 tiles, 8 times tileTicks cover their cleanings, and the 2
        // are sent before the partitioning and after the tiles are joined.
        mProgress->resetTicks(
            static_cast<unsigned>(e * e * e + partitionCount * tileTicks + 2 + blocks * (mCameras.size() + 4)),
            "Loading Data");
    }
    mPoints = mVolume->computePoints(mSettings, mSparseCloud, tempPath, mAbortFlag, mPauseFlag, previousPoints);
    mSummary.pointsPerLevel.push_back(mPoints.size());
    return tileTicks;
}

bool StereoFusion::cleanTiles(int bins, int tileBins, bool finalPass, unsigned tileTicks)
{
    VeskCore::logLine("Partitioning points...");
    std::vector<std::vector<VolumePoint>> partitions;
    std::uint32_t largest = 0;
    partitionPoints(partitions, mPoints, bins, tileBins, largest);
    // Swapping with an empty vector gives the memory back, which clear() would not; the points
    // would otherwise be held twice during the cleaning.
    std::vector<VolumePoint>().swap(mPoints); // the partitions hold them now
    // Tiles are cleaned independently of each other: several at once when
    // there are several (each cleaning on one thread). A single tile is
    // cleaned outside any parallel region, so that the cleaning's own
    // regions run on the thread pool instead of starting nested teams.
    const long count = static_cast<long>(partitions.size());
    // An OpenMP loop cannot be left with break. Once a tile sees the abort, this flag makes the
    // remaining ones return at once.
    std::atomic<bool> stopped{false};
    const auto clean = [&](long k) {
        if (stopped.load() || aborted()) {
            stopped = true;
            return;
        }
        waitWhilePaused();
        VeskCore::logLine("Processing partition " + std::to_string(k + 1) + "/" + std::to_string(count));
        std::vector<VolumePoint>& partition = partitions[static_cast<std::size_t>(k)];
        // Halo copies do not count: a tile with 10 or fewer points of its own is not cleaned,
        // however many copies it holds.
        const std::size_t own = static_cast<std::size_t>(
            std::count_if(partition.begin(), partition.end(), [](const VolumePoint& p) { return !p.isHalo(); }));
        if (own > 10)
            removeOutliers(partition, finalPass, tileTicks);
        else if (mProgress)
            for (unsigned t = 0; t < tileTicks; ++t)
                mProgress->update("Cleaning final point cloud");
        if (mProgress)
            mProgress->update("Cleaning final point cloud");
    };
    if (count == 1) {
        clean(0);
    } else {
#pragma omp parallel for schedule(dynamic, 1)
        for (long k = 0; k < count; ++k)
            clean(k);
    }
    // On an abort the partitions are discarded and mPoints stays empty.
    if (stopped.load() || aborted())
        return false;
    // Joined one after another in tile order, so the order of the result does not depend on which
    // thread finished first.
    for (std::vector<VolumePoint>& partition : partitions) {
        // Counts what is left in the tile, copies included when it was not cleaned: 8 own points
        // with 5 copies make 13, pass, and contribute the 8.
        if (partition.size() <= 10)
            continue;
        // Halo copies are context for their neighbour tile only: a tile that
        // was not cleaned still holds them.
        stripHaloCopies(partition);
        mPoints.insert(mPoints.end(), std::make_move_iterator(partition.begin()),
                       std::make_move_iterator(partition.end()));
    }
    if (mProgress)
        mProgress->update("Cleaning final point cloud");
    return true;
}

void StereoFusion::keepCoarser(const std::vector<VolumePoint>& previousPoints,
                               const VeskCore::Pointer0<StereoVolume>& previousVolume, int bins, bool rawOutput)
{
    mPoints = previousPoints;
    // Restored before the cleaning below, which reads the cell size from mVolume; the finer volume
    // would give the wrong search radii.
    mVolume = previousVolume;
    // bins is the rejected level, so rejecting 512 keeps 256.
    mSummary.keptBins = bins / 2;
    mSummary.finerLevelRejected = true;
    // The coarser level was not the last planned one and has had no final pass, so it gets one
    // here, over all its points as a single partition.
    if (!rawOutput && !mPoints.empty()) {
        const unsigned ticks = mVolume ? cleaningTicks(mVolume->getBlockCount(), 1) : 0;
        if (mProgress)
            mProgress->resetTicks(ticks, "Cleaning point cloud");
        removeOutliers(mPoints, true, ticks);
    }
    if (mProgress)
        mProgress->updateGlobal("Finalizing Point Cloud");
}

void StereoFusion::savePoints(const std::string& stem) const
{
    VeskCore::logLine("Saving " + stem + ".ply");
    writePointsPly(mPoints, stem + ".ply");
    writePointsBinary(mPoints, stem + ".bin");
}

// Leaves the points and the volume as they were at the stop; only the summary tells that the run
// is incomplete.
bool StereoFusion::endAborted()
{
    VeskCore::logLine("Ovt Dorneth aborted!");
    mSummary.termination = StereoFusionSummary::Termination::Aborted;
    return false;
}

} // namespace VeskBramor
