/*
 * Meshes a dense cloud on a worker thread and leaves the result as a workspace element for an
 * undoable add command. takeSnapshot must come before the run, because runEngine works from the
 * box, cloud data and silhouette values it puts into members. runEngine checks the input, creates
 * the engine under the engine lock, meshes, refines the mesh if asked and wraps it in the element
 * that makeAddCommand later names and adds. controlEngine can act during the run: it reaches the
 * mesher through the engine's own calls and the refinement through two atomic flags.
 */
#include "InterfaceCore/PoissonDriverQt.h"

#include <optional>


#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "Commands/AddStereoMeshCommand.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/ResultCountsText.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/WorkspaceDocument.h"

PoissonDriverQt::PoissonDriverQt(WorkspaceDocument* document, const WorkspacePointCloudPtr& cloud,
                                 const WorkspaceStereoPointCloudPtr& denseCloud, SettingsQt* settings)
    : EngineDriverQt(document, settings), mCloud(cloud), mDenseCloud(denseCloud)
{
}

PoissonDriverQt::~PoissonDriverQt()
{
    // The worker uses mEngine without the lock once it is created, so it must have ended before
    // the delete. Waiting here, not only in the base destructor, keeps this class's members and
    // overrides alive until then.
    stopAndWait();
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

void PoissonDriverQt::controlEngine(Control control)
{
    // Needs an existing engine (hasEngine), as the pointer is used unchecked. The engine and the
    // refinement flag are both set because a control may arrive in either phase. Resume clears
    // only the pause; an abort stays.
    switch (control) {
    case Control::Abort:
        mEngine->abort();
        mRefineAbort = true;
        break;
    case Control::Pause:
        mEngine->pause();
        mRefinePause = true;
        break;
    case Control::Resume:
        mEngine->resume();
        mRefinePause = false;
        break;
    }
}

std::string PoissonDriverQt::generationInfoValue(const std::string& key) const
{
    return mDenseCloud ? mDenseCloud->getProperty(key) : std::string();
}

void PoissonDriverQt::takeSnapshot()
{
    WorkspaceBox workspace;
    // A region set by the caller is taken as it is. Otherwise the document's box, or a default one
    // without a document, goes through BramorDriverQt::region.
    if (mDocument && !mHasRegion)
        workspace = mDocument->workspaceBox();
    mBox = mHasRegion ? mRegion : BramorDriverQt::region(workspace);
    // The engine data and what the run reads of the two elements.
    mDenseData = mDenseCloud ? mDenseCloud->getStereoPointCloud() : nullptr;
    // Either data pointer may stay null here; hasInput turns that into an InvalidInput end of the
    // run.
    mSparseData = mCloud ? mCloud->getPointCloud() : nullptr;
    mFromSilhouette = mDenseCloud && mDenseCloud->useShapeFromSilhouette();
    mUsedSilhouette = generationInfoValue("UseShapeFromSilhouette");
}

void PoissonDriverQt::run()
{
    finishRun(runEngine());
}

bool PoissonDriverQt::hasInput() const
{
    VESK_CHECK(mDenseData && mSparseData, false, "PoissonDriver: no dense point cloud to mesh");
    return true;
}

VeskCore::RunSummary PoissonDriverQt::runEngine()
{
    using Termination = VeskCore::RunSummary::Termination;
    mTimer.start();
    VeskCore::ProgressBar* bar = progress();
    // Optional so that the refinement can replace the scope: emplace destroys the old one before
    // it builds the next.
    std::optional<VeskCore::ProgressScope> shown;
    shown.emplace(*bar, "Computing Mesh", true);
    // Success is withdrawn first, so each early return below counts as a failed run.
    setSucceeded(false);
    VeskCore::RunSummary summary;
    summary.task = "Mesh";

    if (!hasInput()) {
        summary.end(Termination::InvalidInput, "no dense point cloud to mesh");
        return summary;
    }
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& dense = mDenseData;
    VeskBramor::MeshOptions options = StageOptionsMapping::mesh(*mSettings);
    // The engine's mesher and the element's generation info read the store.
    if (VeskBramor::SmallPhotoPolicy::adapt(options, VeskBramor::SmallPhotoPolicy::largestSide(dense->getCameras())))
        StageOptionsMapping::commit(options, *mSettings);
    // Checked after the adaptation to the photo size, so the values tested are the ones the mesher
    // will use.
    const std::string problem = options.check();
    if (!problem.empty()) {
        VeskCore::logLine("PoissonDriver: ", problem);
        summary.end(Termination::InvalidInput, problem);
        return summary;
    }
    {
        // hasEngine tests this pointer, so it changes only under the engine lock, here and in the
        // destructor.
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = new BramorEngine(mSettings, dense->getCameras(), mSparseData, dense, mFromSilhouette);
    }

    bool photoconsistency = options.refine;
    if (photoconsistency) {
        bool seen = false;
        // One non-empty visibility list is enough. With none the refinement is dropped and the run
        // goes on to deliver the unrefined mesh.
        for (const auto& list : dense->visibility())
            if (!list.empty()) {
                seen = true;
                break;
            }
        if (!seen) {
            VeskCore::logLine("Wrong visibility information, cannot compute photoconsistency optimization");
            photoconsistency = false;
        }
    }
    // The tests run left to right: the mesh is asked for only after a successful run, and an abort
    // discards even a finished one.
    bool ok = mEngine->runMeshing(mBox, bar, !options.sharp, !photoconsistency) && mEngine->getStereoMesh() &&
              !mEngine->isAborted();
    summary = mEngine->summary();
    if (ok)
        mMesh = mEngine->getStereoMesh();
    if (ok && photoconsistency) {
        shown.emplace(*bar, "Photoconsistency based optimization", true, true);
        bar->resetTicks(1, "Initializing...");
        bar->resetGlobalTicks(0, "Photoconsistency Based Optimization");
        VeskCore::logLine("Computing Photoconsistency based Optimization");
        // The flags are cleared before the engine is asked about an abort. controlEngine aborts
        // the engine first and sets the flag second, so an abort that falls around this reset is
        // still seen in one of the two.
        mRefineAbort = false;
        mRefinePause = false;
        // The progress dialog's buttons reach the flags through the driver's
        // own controls (controlEngine), on the creator's thread.
        // An abort of the engine before the refinement started still counts.
        if (mEngine->isAborted())
            mRefineAbort = true;
        VeskCore::RunSummary refinement;
        ok = VeskBramor::StereoMesh::refinePhotoconsistency(*mMesh, options.refinement, &mRefineAbort, &mRefinePause, bar,
                                                            &refinement) &&
             !mRefineAbort;
        summary.append(refinement);
        if (!ok)
            summary.end(mRefineAbort ? Termination::Aborted : Termination::Failed,
                        "the photoconsistency refinement ended: " + refinement.message);
    }
    // While ok holds, mMesh was assigned above and can be dereferenced. A mesh without triangles
    // counts as a failure, not as an empty result.
    if (ok && mMesh->getNumTriangles() == 0) {
        VeskCore::logLine("PoissonDriver: the mesher produced no triangle");
        summary.end(Termination::Failed, "the mesher produced no triangle");
        ok = false;
    }
    // The floating divisor keeps the fraction: 1500 becomes 1.5 seconds.
    summary.seconds = mTimer.elapsed() / 1000.0;
    if (!ok) {
        // An abort replaces whatever reason was recorded before it. Clearing mMesh then keeps
        // mesh() from handing out a partial result.
        if (mEngine->isAborted() || mRefineAbort)
            summary.end(Termination::Aborted, "the mesh was aborted");
        mMesh = nullptr;
        return summary;
    }
    // The headline names the mesh the project receives, after any refinement.
    summary.message = VeskBramor::meshCountsText(*mMesh);
    bar->resetTicks(0, "Adding mesh to workspace");
    const ElementProperties info = generationInfo(*mSettings, "Surface", mTimer.elapsed());
    mMeshElement = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mMesh, info));
    mMeshElement->setProperty("UsedShapeFromSilhouette", mUsedSilhouette);
    // An abort that arrives while the element is being built still withholds success.
    setSucceeded(!mEngine->isAborted() && !mRefineAbort);
    return summary;
}

UndoCommand* PoissonDriverQt::makeAddCommand()
{
    // The element exists only after a run got to its end. Its name is chosen here, against the
    // document as it is at the time of adding.
    if (!mMeshElement)
        return nullptr;
    mMeshElement->setName(uniqueElementName(*mDocument, "Mesh "));
    return new AddStereoMeshCommand(mDocument, mMeshElement);
}
