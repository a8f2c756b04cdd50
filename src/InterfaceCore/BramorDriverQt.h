#pragma once
// Runs the multi-view-stereo stage of the dense engine on a worker thread.
// Before the engine starts it adapts the store: shape from silhouette off
// with fewer than 4 masked photographs, and the working resolution from a
// percentage of the largest photograph. The memory check tells whether the
// machine can hold the job's bins.
#include <cstdint>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Math/OrientedBox.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

struct WorkspaceBox;

class BramorEngine;

class BramorDriverQt : public EngineDriverQt {
    Q_OBJECT
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    BramorDriverQt(WorkspaceDocument* document, const CameraList& cameras,
                   const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud, SettingsQt* settings);
    ~BramorDriverQt() override;

    // The inputs it was made with.
    const CameraList& cameras() const { return mCameras; }
    VeskCore::Pointer0<DozuViD::PointCloud> sparseCloud() const { return mSparseCloud; }

    VeskCore::Pointer0<VeskBramor::StereoPointCloud> stereoPointCloud() const { return mDenseCloud; }
    // The element made by a successful run (with the Stereo group's
    // generation info); named "Dense Point Cloud n" when it is added to the
    // document.
    WorkspaceStereoPointCloudPtr stereoPointCloudElement() const { return mCloudElement; }
    // A region in place of the document's bounding box, for creators without
    // a 3-D view (the batch runner); set before start().
    void setRegion(const VeskCore::OrientedBox& box)
    {
        mRegion = box;
        mHasRegion = true;
    }
    // The box of a sparse cloud as a region (half extents, no rotation);
    // false when the cloud has no box.
    static bool cloudRegion(const DozuViD::PointCloud& cloud, VeskCore::OrientedBox& box);

    // Total memory in whole GiB at least Stereo/NumberOfBins / 256; passes
    // when the memory cannot be queried.
    bool isMemorySufficient() const;
    static bool isMemorySufficient(std::uint64_t totalBytes, int numberOfBins);
    // The machine's total physical memory in bytes, 0 when unknown.
    static std::uint64_t totalPhysicalMemory();

    // Steps of the run before the engine starts: largestSide is the longest
    // image side of the oriented cameras (0 without any), masked the number
    // of them with a mask of their image size.
    static void adaptSettings(SettingsQt& settings, unsigned int largestSide, int masked);
    // The reconstruction region of the workspace box.
    static VeskCore::OrientedBox region(const WorkspaceBox& box);

    // ---- Aliases: other names of operations above ----
    bool hasEnoughMemory() const { return isMemorySufficient(); }
    // ---- end of aliases ----

protected:
    // The photographs' largest side and masks, and the document's box.
    void takeSnapshot() override;
    void run() override;
    std::string taskName() const override { return "Dense cloud"; }
    UndoCommand* makeAddCommand() override;
    void controlEngine(Control control) override;
    bool hasEngine() const override { return mEngine != nullptr; }

private:
    VeskCore::RunSummary runEngine();

    CameraList mCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparseCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mDenseCloud;
    WorkspaceStereoPointCloudPtr mCloudElement;
    VeskCore::OrientedBox mRegion;
    bool mHasRegion = false;
    // The snapshot.
    unsigned int mLargestSide = 0;
    int mMasked = 0;
    VeskCore::OrientedBox mBox;
    BramorEngine* mEngine = nullptr;
};
