/*
 * Carries one dense cloud job from the document to an undoable command. takeSnapshot reads the
 * photographs' sizes and masks and the region into members; runEngine works from those values,
 * adapts the settings and then creates and runs the engine. The snapshot has to come before the
 * run, since both the box and the working resolution come from it. A run that yields points leaves
 * a cloud element, which makeAddCommand names and wraps for the document. The engine pointer is
 * set and deleted under engineLock.
 */
#include "InterfaceCore/BramorDriverQt.h"
#include "Workspace/WorkspaceBox.h"

#include <algorithm>
#include <cmath>

#include "Commands/AddStereoPointCloudCommand.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "VeskBramor/DenseCloudOptions.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/SystemInfo.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/DepthMapParameters.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

BramorDriverQt::BramorDriverQt(WorkspaceDocument* document, const CameraList& cameras,
                               const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud, SettingsQt* settings)
    : EngineDriverQt(document, settings), mCameras(cameras), mSparseCloud(sparseCloud)
{
}

BramorDriverQt::~BramorDriverQt()
{
    // The worker has to be finished first: runEngine goes on using mEngine without the lock once
    // it has created it, so deleting earlier would pull the engine away under a running job.
    stopAndWait();
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

void BramorDriverQt::controlEngine(Control control)
{
    // Needs an existing engine, as hasEngine tells; mEngine is null until runEngine has created
    // it.
    switch (control) {
    case Control::Abort: mEngine->abort(); break;
    case Control::Pause: mEngine->pause(); break;
    case Control::Resume: mEngine->resume(); break;
    }
}

std::uint64_t BramorDriverQt::totalPhysicalMemory()
{
    return Platform::totalPhysicalMemory();
}

bool BramorDriverQt::isMemorySufficient(std::uint64_t totalBytes, int numberOfBins)
{
    if (totalBytes == 0)
        return true;
    // Both sides are rounded down: 512 bins need 2, so 2 GiB passes, while 1.9 GiB counts as 1 and
    // fails; 767 bins still need 2.
    return static_cast<std::int64_t>(totalBytes >> 30) >= static_cast<std::int64_t>(numberOfBins >> 8);
}

bool BramorDriverQt::isMemorySufficient() const
{
    // Without the setting 512 bins are assumed, which asks for 2 GiB.
    const int bins = mSettings->contains("Stereo", "NumberOfBins") ? mSettings->getInt("Stereo", "NumberOfBins") : 512;
    return isMemorySufficient(totalPhysicalMemory(), bins);
}

void BramorDriverQt::adaptSettings(SettingsQt& settings, unsigned int largestSide, int masked)
{
    if (masked < 4) {
        settings.setValue("Stereo", "UseShapeFromSilhouette", false);
        settings.setValue("Stereo", "UseShapeFromSilhouetteForInitialization", false);
    }
    // A store without the percentage works at 25. MaxResolution is derived again on each call and
    // replaces whatever value the store held.
    const int percent =
        settings.contains("Stereo", "MaxResolutionPercent") ? settings.getInt("Stereo", "MaxResolutionPercent") : 25;
    settings.setValue("Stereo", "MaxResolution", VeskBramor::DepthMapParameters::maxResolutionOf(largestSide, percent));
}

VeskCore::OrientedBox BramorDriverQt::region(const WorkspaceBox& workspace)
{
    VeskCore::OrientedBox box;
    // The size of an OrientedBox is set in half extents here, as in cloudRegion, so nothing is
    // doubled.
    box.setSize(workspace.halfExtents.x(), workspace.halfExtents.y(), workspace.halfExtents.z());
    box.setCenter(workspace.centre.x(), workspace.centre.y(), workspace.centre.z());
    // Angle and axis of the unit quaternion; the x axis for no rotation.
    const double w = std::max(-1.0, std::min(1.0, workspace.orientation.w()));
    const Eigen::Vector3d v = workspace.orientation.vec();
    // For a unit quaternion this is the sine of half the angle, and dividing by it gives the unit
    // axis. A quarter turn about z has w = 0.7071 and v = (0, 0, 0.7071): axis (0, 0, 1), angle 2
    // * acos(0.7071) = 1.5708. The clamp of w keeps acos from returning NaN when rounding puts w
    // just above 1.
    const double s = v.norm();
    if (s > 1e-12)
        box.setRotation(v(0) / s, v(1) / s, v(2) / s, 2.0 * std::acos(w));
    else
        box.setRotation(1.0, 0.0, 0.0, 0.0);
    return box;
}

bool BramorDriverQt::cloudRegion(const DozuViD::PointCloud& cloud, VeskCore::OrientedBox& box)
{
    const VeskCore::AABB& aabb = cloud.getBoundingBox();
    // A cloud that is flat along one axis is refused too, and so are NaN bounds, as their
    // comparison is false. The caller's box is then left as it was.
    if (aabb.min.size() != 3 || aabb.max.size() != 3 || !((aabb.max - aabb.min).array() > 0.0).all())
        return false;
    box = VeskCore::OrientedBox();
    box.center = 0.5 * (aabb.min + aabb.max);
    // Corners (0, 0, 0) and (4, 2, 2) give centre (2, 1, 1) and half extents (2, 1, 1).
    box.size = 0.5 * (aabb.max - aabb.min);
    box.setRotation(1.0, 0.0, 0.0, 0.0);
    return true;
}

void BramorDriverQt::takeSnapshot()
{
    // Counted from zero each time, so that a second snapshot does not add to the first.
    mLargestSide = 0;
    mMasked = 0;
    WorkspaceBox workspace;
    if (mDocument) {
        for (const WorkspaceCameraPtr& element : mDocument->getCameras(false)) {
            const auto camera = element->getCamera();
            mLargestSide = std::max({mLargestSide, camera->getWidth(), camera->getHeight()});
            mMasked += camera->hasMask() ? 1 : 0;
        }
        // The document's box is read when no region was set; a region from setRegion takes
        // precedence over it.
        if (!mHasRegion)
            workspace = mDocument->workspaceBox();
    }
    mBox = mHasRegion ? mRegion : region(workspace);
}

void BramorDriverQt::run()
{
    finishRun(runEngine());
}

VeskCore::RunSummary BramorDriverQt::runEngine()
{
    VeskCore::ProgressBar* bar = progress();
    VeskCore::ProgressScope shown(*bar, "Multi-View Stereo", true, true);
    bar->resetGlobalTicks(0, "About to start...");
    bar->resetTicks(0, "About to start...");
    mTimer.start();
    // The engine reads the store.
    VeskBramor::DenseCloudOptions options = StageOptionsMapping::denseCloud(*mSettings);
    if (VeskBramor::SmallPhotoPolicy::adapt(options, mLargestSide))
        StageOptionsMapping::commit(options, *mSettings);
    // Comes after the commit, so that the silhouette switches and MaxResolution written here are
    // the last values in the store when the engine is created on it.
    adaptSettings(*mSettings, mLargestSide, mMasked);

    {
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = new BramorEngine(mSettings, mCameras, mSparseCloud);
    }
    const bool ran = mEngine->runMultiViewStereo(mBox, bar, true, true);
    VeskCore::RunSummary summary = mEngine->summary();
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(ran ? mEngine->getStereoPointCloud() : nullptr);
    // A run that ended normally but without points is turned into a failure with its own reason;
    // an aborted one is left out here, so that it is reported as aborted below.
    if (ran && !mEngine->isAborted() && (!cloud || cloud->getNumPoints() == 0)) {
        VeskCore::logLine("BramorDriver: the multi-view stereo produced no point");
        summary.end(VeskCore::RunSummary::Termination::Failed, "the multi-view stereo produced no point");
    }
    if (!ran || mEngine->isAborted() || !cloud || cloud->getNumPoints() == 0) {
        // When the engine itself failed, its summary is returned with the reason it gave.
        if (mEngine->isAborted())
            summary.end(VeskCore::RunSummary::Termination::Aborted, "the dense cloud was aborted");
        setSucceeded(false);
        return summary;
    }
    mDenseCloud = cloud;
    bar->resetTicks(0, "Adding Dense Point Cloud to workspace");
    const ElementProperties info = generationInfo(*mSettings, "Stereo", mTimer.elapsed());
    mCloudElement = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(mDenseCloud, info));
    // An abort that arrived while the result was taken still counts.
    setSucceeded(!mEngine->isAborted());
    shown.finish();
    summary.seconds = mTimer.elapsed() / 1000.0;
    return summary;
}

UndoCommand* BramorDriverQt::makeAddCommand()
{
    // A run that returned early made no element, so there is nothing to add.
    if (!mCloudElement)
        return nullptr;
    // Named at this point rather than in the run, because the free number depends on what the
    // document holds when the cloud is added.
    mCloudElement->setName(uniqueElementName(*mDocument, "Dense Point Cloud "));
    return new AddStereoPointCloudCommand(mDocument, mCloudElement);
}
