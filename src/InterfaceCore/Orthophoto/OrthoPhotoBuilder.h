#pragma once
// An orthographic image of a reference object (a sparse point cloud or a
// mesh) seen along the normal of a reference plane, coloured from the
// oriented photographs, with one surface point per output pixel from which
// the elevation model is taken. Runs on a thread of its own; the output is
// computed in regions of at most 2048 x 2048 pixels, each in two passes:
// depth, visibility and the ranked cameras per pixel, then the composition
// of the chosen cameras' samples (mean or two-band blending, optional local
// colour balance).
//
// run() is the job (VeskCore::runJob, Common/JobRunner): it reports to the
// control's progress display, stops when its cancel flag is set and waits
// while paused. After run() exactly one of isAborted(), isCompleted() and a
// failed summary holds; only a completed run keeps results (an aborted or
// failed one, a memory failure included, leaves none to be written).
// Results are read after run() returned, never while it runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Core>
#include <QImage>

#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD
namespace VeskBramor {
class StereoMesh;
}
namespace VeskCore {
class JobControl;
class ProgressBar;
class Settings;
} // namespace VeskCore
class WorkspacePointCloud;
class WorkspaceStereoMesh;

class OrthoPhotoBuilder {
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    struct Region {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    static constexpr int kRegionSize = 2048;
    // Regions of at most kRegionSize pixels a side, row by row from the top,
    // left to right.
    static std::vector<Region> splitIntoRegions(int width, int height);

    // settings: the store the photographs' samplers read (the temporary
    // folder of the undistorted images); not owned, outlives the builder.
    // The reference is held for the builder's lifetime; a null one leaves
    // every pixel empty.
    OrthoPhotoBuilder(const OrthoPhotoOptions& options, const VeskCore::Pointer0<WorkspacePointCloud>& reference,
                      const std::vector<DozuViD::Camera*>& selectedCameras, const VeskCore::Settings* settings);
    OrthoPhotoBuilder(const OrthoPhotoOptions& options, const VeskCore::Pointer0<WorkspaceStereoMesh>& reference,
                      const std::vector<DozuViD::Camera*>& selectedCameras, const VeskCore::Settings* settings);
    OrthoPhotoBuilder(const OrthoPhotoBuilder&) = delete;
    OrthoPhotoBuilder& operator=(const OrthoPhotoBuilder&) = delete;
    // Ends a run that still goes on (as an abort) and waits for it.
    ~OrthoPhotoBuilder();

    // The job, on the caller's thread: returns the summary of a completed
    // or cancelled run; throws std::runtime_error with the summary's
    // reason when the input is invalid or the run failed (no memory
    // included). One run at a time.
    VeskCore::RunSummary run(VeskCore::JobControl& control);
    // The run waits between its steps while its control is paused.
    bool isHeld() const { return mHeld; }
    // Stops a run from outside its control (its owner goes), as an abort.
    void cancel() { mAbortRequested = true; }
    // Blocks until no run goes on.
    void waitUntilIdle();

    const OrthoPhotoOptions& options() const { return mOptions; }
    bool isAborted() const { return mAborted; }
    bool isCompleted() const { return mCompleted; }
    // How the run ended, with its counts: regions, covered and empty pixels,
    // sampled photographs.
    VeskCore::RunSummary summary() const { return mSummary; }

    // W x H, ARGB32; transparent black where no photograph gave a colour.
    // Null unless completed with composeImage.
    QImage image() const { return mImage; }
    // H x W (row, column): 255 where the pixel has a surface point, else 0.
    ByteMatrix validityMask() const;
    // H x W: one coordinate of each pixel's surface point, 0 where empty.
    // axis: 0 = z, 1 = -z, 2 = x, 3 = -x, 4 = y, 5 = -y; other codes give an
    // empty matrix.
    Eigen::MatrixXd elevationMap(int axis) const;
    // The surface point of pixel (column, row); false where the pixel is
    // empty or the run kept no results.
    bool pixelPoint(int column, int row, Eigen::Vector3d& point) const;

private:
    struct Model;
    struct CameraLists;
    struct RegionSurface;
    struct CameraFrames;
    struct RowScratch;
    struct RowRecord;

    OrthoPhotoBuilder(const OrthoPhotoOptions& options, const std::vector<DozuViD::Camera*>& selectedCameras,
                      const VeskCore::Settings* settings);
    void compute();
    void initialize();
    void buildModel();
    // First pass: pixel points, depths and the region's ranked cameras;
    // false when aborted.
    bool computeRegion(const Region& region, CameraLists& lists);
    // Its steps: the nearest triangle and its depth per pixel (mesh) or the
    // cloud's hull in the plane; the selected cameras' axes and centres and
    // the model's cameras among them; one row's pixels and their ranked
    // cameras (false when aborted); the rows in blocks on the workers.
    void rasterizeMesh(const Region& region, RegionSurface& surface) const;
    void hullOfCloud(RegionSurface& surface) const;
    CameraFrames cameraFrames() const;
    bool processRow(const Region& region, const RegionSurface& surface, const CameraFrames& frames, int row,
                    std::vector<RowRecord>& records, RowScratch& scratch, std::int64_t& covered);
    bool rankCameras(const CameraFrames& frames, const Eigen::Vector3d& X, bool visibility, RowScratch& scratch) const;
    bool processRows(const Region& region, const RegionSurface& surface, const CameraFrames& frames,
                     CameraLists& lists);
    // Second pass: the region's pixels of the image; false when aborted.
    bool composeRegion(const Region& region, const CameraLists& lists);
    int samplingLevel(const DozuViD::Camera& camera) const;
    // The point of pixel P on the reference plane, and on the surface (false
    // where the pixel is empty).
    Eigen::Vector3d planePoint(std::int64_t P) const;
    bool surfacePoint(std::int64_t P, Eigen::Vector3d& point) const;
    bool hasResults() const;
    void releaseResults();
    bool abortRequested() const;
    // Waits while paused; true when an abort was asked.
    bool waitAndTestAbort();

    OrthoPhotoOptions mOptions;
    // The running job's display and cancel flag; null between runs.
    VeskCore::ProgressBar* mProgress = nullptr;
    VeskCore::JobControl* mControl = nullptr;
    const VeskCore::Settings* mSettings;
    std::vector<DozuViD::Camera*> mSelectedCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mPointCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    std::unique_ptr<Model> mModel;

    QImage mImage;
    // Per pixel (index row * W + column) the depth of its surface point below
    // its plane point along the normal: 0 until its region is computed and on
    // the point-cloud road, NaN where the pixel is empty. The points
    // themselves are not stored (24 bytes a pixel): surfacePoint derives them.
    Eigen::VectorXd mDepthBuffer;
    Eigen::Matrix3d mPlacement = Eigen::Matrix3d::Identity();
    Eigen::Vector3d mPlacementOffset = Eigen::Vector3d::Zero();

    std::atomic<bool> mAbortRequested{false};
    std::atomic<bool> mHeld{false};
    std::atomic<bool> mAborted{false};
    std::atomic<bool> mCompleted{false};
    VeskCore::RunSummary mSummary;
    std::int64_t mCoveredPixels = 0;
    std::int64_t mSampledPhotos = 0;
    std::mutex mRunMutex;
    std::condition_variable mRunEnded;
    bool mRunning = false;
};
