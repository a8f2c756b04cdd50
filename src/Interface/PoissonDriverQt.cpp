/*
 * Computes a surface mesh from a dense point cloud and wraps it as a workspace element. run()
 * chooses the region, creates the engine, meshes, optionally refines the mesh by photoconsistency,
 * and stores the result in mMeshElement. Abort, pause and resume reach the meshing through the
 * engine and the refinement through two flags. addToWorkspace() comes after run() and hands over
 * the element if the run succeeded.
 */
#include "Interface/PoissonDriverQt.h"

#include <QObject>

#include "Interface/BramorDriverQt.h"
#include "Interface/ProgressBarQt.h"
#include "Interface/SmallPhotoSettings.h"
#include "Commands/AddStereoMeshCommand.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"

PoissonDriverQt::PoissonDriverQt(WorkspaceDocument* document, const WorkspacePointCloudPtr& cloud,
                                 const WorkspaceStereoPointCloudPtr& denseCloud, SettingsQt* settings)
    : EngineDriverQt(document, settings), mCloud(cloud), mDenseCloud(denseCloud)
{
}

PoissonDriverQt::~PoissonDriverQt()
{
    // The same lock guards the creation in run(), so code holding it never sees the pointer
    // halfway through a change.
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

// Sets the refinement flags along with the engine's state because refinePhotoconsistency() is
// given the flags, not the engine. mEngine is dereferenced directly, so run() must have created it
// before.
void PoissonDriverQt::controlEngine(Control control)
{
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

void PoissonDriverQt::run()
{
    mTimer.start();
    VeskCore::ProgressBar* bar = progress();
    bar->start("Computing Mesh", false, true);
    bar->resetTicks(0, "Computing Mesh");
    // Stays false until the last step, so each early return leaves addToWorkspace() with nothing
    // to do.
    setSucceeded(false);

    const auto dense = mDenseCloud ? mDenseCloud->getStereoPointCloud() : nullptr;
    if (!dense || !mCloud || !mCloud->getPointCloud()) {
        VeskCore::logLine("PoissonDriver: no dense point cloud to mesh");
        bar->finish();
        return;
    }
    std::vector<double> size, position, orientation;
    if (mDocument && !mHasRegion) {
        const WorkspaceBox workspace = mDocument->getBoundingBox();
        size = workspace.size, position = workspace.position, orientation = workspace.orientation;
    }
    // A region set on the driver wins over the document's bounding box. With neither, the three
    // vectors are passed on empty.
    const VeskCore::OrientedBox box = mHasRegion ? mRegion : BramorDriverQt::region(size, position, orientation);
    // Comes before the engine is built and the Surface options are read, so that any change it
    // makes to the settings reaches both.
    SmallPhotoSettings::adaptSurface(*mSettings, SmallPhotoSettings::largestSide(dense->getCameras()));
    const bool fromSilhouette = mDenseCloud->useShapeFromSilhouette();
    {
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = new BramorEngine(mSettings, dense->getCameras(), mCloud->getPointCloud(), dense, fromSilhouette);
    }

    bool photoconsistency =
        mSettings->contains("Surface", "UsePhotoconsistency") && mSettings->getBool("Surface", "UsePhotoconsistency");
    if (photoconsistency) {
        // One non-empty list is enough: visibility of {}, {}, {4} allows the refinement, while {},
        // {} turns it off and leaves plain meshing.
        bool seen = false;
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
    const bool sharp = mSettings->contains("Surface", "Sharp") && mSettings->getBool("Surface", "Sharp");
    // Both options are passed inverted. The mesh is asked for after runMeshing() has succeeded,
    // and an abort during meshing counts as failure even if a mesh exists.
    bool ok = mEngine->runMeshing(box, bar, !sharp, !photoconsistency) && mEngine->getStereoMesh() &&
              !mEngine->isAborted();
    if (ok)
        mMesh = mEngine->getStereoMesh();
    if (ok && photoconsistency) {
        // The refinement gets a progress run of its own, this time with a global bar.
        bar->finish();
        bar->start("Photoconsistency based optimization", true, true);
        bar->resetTicks(1, "Initializing...");
        bar->resetGlobalTicks(0, "Photoconsistency Based Optimization");
        VeskCore::logLine("Computing Photoconsistency based Optimization");
        mRefineAbort = false;
        mRefinePause = false;
        QMetaObject::Connection connections[3];
        if (ProgressBarQt* dialog = ProgressBarQt::of(mDocument ? &mDocument->context() : nullptr)) {
            // Direct connections run the lambda on the thread that emits the signal. A queued one
            // would wait for the event loop of the dialog's thread.
            connections[0] = QObject::connect(dialog, &ProgressBarQt::aborted, dialog, [this] { mRefineAbort = true; },
                                              Qt::DirectConnection);
            connections[1] = QObject::connect(dialog, &ProgressBarQt::paused, dialog, [this] { mRefinePause = true; },
                                              Qt::DirectConnection);
            connections[2] = QObject::connect(dialog, &ProgressBarQt::resumed, dialog,
                                              [this] { mRefinePause = false; }, Qt::DirectConnection);
        }
        // An abort of the engine before the refinement started still counts.
        if (mEngine->isAborted())
            mRefineAbort = true;
        ok = VeskBramor::StereoMesh::refinePhotoconsistency(*mMesh, mSettings, &mRefineAbort, &mRefinePause, bar) &&
             !mRefineAbort;
        // The lambdas capture this, so they must not outlive the refinement. Without a dialog the
        // connections are default-constructed and disconnecting them does nothing.
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
    }
    // Testing ok first matters: after failed meshing mMesh may be null.
    if (ok && mMesh->getNumTriangles() == 0) {
        VeskCore::logLine("PoissonDriver: the mesher produced no triangle");
        ok = false;
    }
    // A failed or aborted refinement also discards the mesh that the engine had already delivered.
    if (!ok) {
        mMesh = nullptr;
        bar->finish();
        return;
    }
    bar->resetTicks(0, "Adding mesh to workspace");
    // The elapsed time covers the whole run, refinement included.
    const ElementProperties info = generationInfo(*mSettings, "Surface", mTimer.elapsed());
    mMeshElement = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mMesh, info));
    if (mDocument)
        mMeshElement->setName(uniqueElementName(*mDocument, "Mesh "));
    mMeshElement->setProperty("UsedShapeFromSilhouette", generationInfoValue("UseShapeFromSilhouette"));
    // Checked once more for an abort that arrived while the element was being prepared; the
    // element then exists, but addToWorkspace() ignores it.
    setSucceeded(!mEngine->isAborted() && !mRefineAbort);
    bar->finish();
}

void PoissonDriverQt::addToWorkspace()
{
    if (!succeeded() || !mDocument || !mMeshElement)
        return;
    // One undoable step; the push adds the element.
    mDocument->pushCommand(new AddStereoMeshCommand(mDocument, mMeshElement));
}
