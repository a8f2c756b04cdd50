/*
 * Textures one dense mesh with a BramorEngine and keeps the result as a workspace element.
 * takeSnapshot must come before run, because hasInput and the engine's constructor rely on the two
 * flags it sets. run passes the summary from runEngine to finishRun, and makeAddCommand later
 * wraps the element in an undo command. mEngine is created and deleted under engineLock.
 */
#include "InterfaceCore/TexturedMeshDriverQt.h"

#include "Commands/AddStereoTexturedMeshCommand.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "VeskBramor/TextureOptions.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

TexturedMeshDriverQt::TexturedMeshDriverQt(WorkspaceDocument* document, const CameraList& cameras,
                                           const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh,
                                           SettingsQt* settings)
    : EngineDriverQt(document, settings), mCameras(cameras), mMesh(mesh)
{
}

TexturedMeshDriverQt::~TexturedMeshDriverQt()
{
    // The worker has to end before its engine is deleted. The wait comes before the lock because
    // runEngine takes the same mutex to create the engine, so waiting with it held could block
    // both threads for good.
    stopAndWait();
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

void TexturedMeshDriverQt::controlEngine(Control control)
{
    // mEngine is used without a null test, so a caller has to make sure through hasEngine that the
    // engine exists.
    switch (control) {
    case Control::Abort: mEngine->abort(); break;
    case Control::Pause: mEngine->pause(); break;
    case Control::Resume: mEngine->resume(); break;
    }
}

void TexturedMeshDriverQt::takeSnapshot()
{
    // The mesh's element tells whether its cloud came from silhouettes; a
    // mesh the project does not hold is not textured.
    mInProject = false;
    // Both flags are reset first, so a repeated run cannot keep an earlier answer; without a
    // document or mesh they stay false. The match is by pointer, so an equal copy of the mesh does
    // not count.
    mFromSilhouette = false;
    if (mDocument && mMesh)
        for (const WorkspaceStereoMeshPtr& element : getStereoMeshes(*mDocument, true))
            if (element->getStereoMesh().get() == mMesh.get()) {
                mInProject = true;
                mFromSilhouette = element->usedShapeFromSilhouette();
                break;
            }
}

void TexturedMeshDriverQt::run()
{
    finishRun(runEngine());
}

bool TexturedMeshDriverQt::hasInput() const
{
    VESK_CHECK(mInProject, false, "TexturedMeshDriver: the mesh to texture is not in the project");
    return true;
}

VeskCore::RunSummary TexturedMeshDriverQt::runEngine()
{
    mTimer.start();
    VeskCore::ProgressBar* bar = progress();
    VeskCore::ProgressScope shown(*bar, "Calculating Stereo Textured Mesh", true);
    bar->resetTicks(0, "Texture Generation");
    // Success is withdrawn up front, so the early returns below need not do it.
    setSucceeded(false);
    VeskCore::RunSummary summary;
    summary.task = "Texture";
    if (!hasInput()) {
        summary.end(VeskCore::RunSummary::Termination::InvalidInput, "the mesh to texture is not in the project");
        return summary;
    }
    // The engine reads the store.
    VeskBramor::TextureOptions options = StageOptionsMapping::texture(*mSettings);
    // The engine is given mSettings and not these options, so an adaptation takes effect only once
    // it is committed to the store.
    if (VeskBramor::SmallPhotoPolicy::adapt(options, VeskBramor::SmallPhotoPolicy::largestSide(mCameras)))
        StageOptionsMapping::commit(options, *mSettings);
    {
        // The lock covers only the creation of the engine. Texturing runs without it, so another
        // thread that needs the lock is not held up for the whole run.
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = new BramorEngine(mSettings, mCameras, mMesh, mFromSilhouette);
    }
    const bool ok = mEngine->runTexturing(bar) && mEngine->getStereoTexturedMesh() && !mEngine->isAborted();
    // The engine's summary replaces the one begun above, and its time is then set from this
    // driver's timer: 2500 ms become 2.5 s.
    summary = mEngine->summary();
    summary.seconds = mTimer.elapsed() / 1000.0;
    if (!ok) {
        // A failure that is not an abort keeps the termination the engine gave.
        if (mEngine->isAborted())
            summary.end(VeskCore::RunSummary::Termination::Aborted, "the texture was aborted");
        return summary;
    }
    mTexturedMesh = mEngine->getStereoTexturedMesh();
    bar->resetTicks(0, "Adding textured mesh to workspace");
    const ElementProperties info = generationInfo(*mSettings, "Texture", mTimer.elapsed());
    mElement = WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(mTexturedMesh, info));
    // Asked again because an abort may arrive while the element is being built.
    setSucceeded(!mEngine->isAborted());
    return summary;
}

UndoCommand* TexturedMeshDriverQt::makeAddCommand()
{
    // No element means the run did not get as far as a result. The name is chosen here and not in
    // the run, so that it is unique among the elements the document holds at this moment.
    if (!mElement)
        return nullptr;
    mElement->setName(uniqueElementName(*mDocument, "Textured Mesh "));
    mTexturedMeshName = mElement->getName();
    return new AddStereoTexturedMeshCommand(mDocument, mElement);
}
