#pragma once
// The fusion phase of multi-view stereo: volumes of growing resolution
// over the sparse cloud's box fuse the depth-data files into points, each
// level restricted to the neighbourhood of the previous level's points; the
// points of every level are cut into tiles and cleaned of outliers (a
// visibility graph cut and a neighbour test), and a finer level is kept
// only while it adds enough points. MultiViewStereo runs it on its own
// state; it never writes into the settings.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "VeskBramor/StereoVolume.h"
#include "VeskBramor/VolumePoint.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD
namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace VeskBramor {

struct StereoFusionSummary {
    enum class Termination { NotRun, Completed, NoPoints, Aborted };
    Termination termination = Termination::NotRun;
    int levelsPlanned = 0;
    int levelsRun = 0;
    // Bins of the level whose points stand (0 when none).
    int keptBins = 0;
    // Whether the last level run was rejected (too few or no points) and
    // the coarser level's result restored.
    bool finerLevelRejected = false;
    // Points of each level as the volume gave them, before cleaning.
    std::vector<std::uint64_t> pointsPerLevel;
    std::uint64_t finalPoints = 0;
};

class StereoFusion {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    StereoFusion(VeskCore::Settings* settings, VeskCore::ProgressBar* progress, const CameraList& cameras,
                 const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud, const std::atomic<bool>* abortFlag,
                 const std::atomic<bool>* pauseFlag);

    // The fusion loop; true when it ends, not aborted, with points.
    bool fuseDepthMaps();
    const StereoFusionSummary& summary() const { return mSummary; }

    std::vector<VolumePoint>& points() { return mPoints; }
    const std::vector<VolumePoint>& points() const { return mPoints; }
    const VeskCore::Pointer0<StereoVolume>& volume() const { return mVolume; }
    void setVolume(const VeskCore::Pointer0<StereoVolume>& volume) { mVolume = volume; }

    // Cuts the points into (bins / tileBins)^3 cubic tiles over the sparse
    // box when tileBins divides bins and is smaller, with copies (confidence
    // -1) of the points within 2 / tileBins of a tile edge of a face
    // neighbour; else one partition. Tiles above 2000 x tileBins points are
    // thinned to that count. largestTile: the largest tile before thinning.
    std::vector<std::vector<VolumePoint>>& partitionPoints(std::vector<std::vector<VolumePoint>>& partitions,
                                                           const std::vector<VolumePoint>& points, int bins,
                                                           int tileBins, std::uint32_t& largestTile) const;
    // Graph cut against the cameras, neighbour test on the cell size of the
    // current volume, densification when finalPass; halo copies are always
    // removed. progressTicks: the progress updates ("Cleaning final point
    // cloud") the call makes, spread over its stages.
    void removeOutliers(std::vector<VolumePoint>& points, bool finalPass, unsigned progressTicks = 0) const;
    // The progress updates a cleaning makes in fuseDepthMaps: as many for
    // all tiles of a level as the level's volume has (so the cleaning moves
    // the percentage as often), at least one per stage and camera; a
    // quarter of them goes out while a long stage makes no call.
    unsigned cleaningTicks(unsigned long long blocks, unsigned tiles) const;

    // Raw outputs: ASCII PLY coloured by confidence; the binary pair
    // (path without a final ".ply") + ".bin" and + "-ex.bin".
    void writePointsPly(const std::vector<VolumePoint>& points, const std::string& path) const;
    void writePointsBinary(const std::vector<VolumePoint>& points, const std::string& path) const;

private:
    void waitWhilePaused() const;
    bool aborted() const { return mAbortFlag && mAbortFlag->load(); }
    // The steps of the fusion loop (StereoFusion.cpp): the volume and points
    // of one level of bins, returning the progress updates each of its
    // partitionCount cleanings makes; the visibility rejection over its tiles
    // with those updates (false when aborted); the coarser level standing
    // for a rejected finer one; the raw points saved as stem.ply and
    // stem.bin; the end of an aborted run (false).
    unsigned computeLevel(int bins, int initialBins, const std::string& tempPath,
                          const std::vector<VolumePoint>& previousPoints, unsigned partitionCount);
    bool cleanTiles(int bins, int tileBins, bool finalPass, unsigned tileTicks);
    void keepCoarser(const std::vector<VolumePoint>& previousPoints,
                     const VeskCore::Pointer0<StereoVolume>& previousVolume, int bins, bool rawOutput);
    void savePoints(const std::string& stem) const;
    bool endAborted();

    VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
    CameraList mCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparseCloud;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
    VeskCore::Pointer0<StereoVolume> mVolume;
    std::vector<VolumePoint> mPoints;
    StereoFusionSummary mSummary;
};

// Removes the halo copies (confidence -1), keeping the order of the rest.
void stripHaloCopies(std::vector<VolumePoint>& points);

} // namespace VeskBramor
