/*
 * Textures one mesh of the project and keeps the result until it is added. run() finds the mesh's
 * element, adapts the settings, drives the engine and stores a named element; addToWorkspace()
 * then pushes that element as a command, and does nothing unless run() succeeded. The engine is
 * created and deleted under engineLock().
 */
#include "Interface/TexturedMeshDriverQt.h"

#include "Commands/AddStereoTexturedMeshCommand.h"
#include "Interface/SmallPhotoSettings.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"

TexturedMeshDriverQt::TexturedMeshDriverQt(WorkspaceDocument* document, const CameraList& cameras,
                                           const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh,
                                           SettingsQt* settings)
    : EngineDriverQt(document, settings), mCameras(cameras), mMesh(mesh)
{
}

TexturedMeshDriverQt::~TexturedMeshDriverQt()
{
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

void TexturedMeshDriverQt::controlEngine(Control control)
{
    // Needs a live engine: run() creates it after its checks, and the destructor clears it.
    switch (control) {
    case Control::Abort: mEngine->abort(); break;
    case Control::Pause: mEngine->pause(); break;
    case Control::Resume: mEngine->resume(); break;
    }
}

void TexturedMeshDriverQt::run()
{
    mTimer.start();
    VeskCore::ProgressBar* bar = progress();
    bar->start("Calculating Stereo Textured Mesh", false, true);
    bar->resetTicks(0, "Texture Generation");
    // Cleared first, so that each early return below leaves the run marked as failed.
    setSucceeded(false);

    // The mesh's element tells whether its cloud came from silhouettes; a
    // mesh the project does not hold is not textured.
    WorkspaceStereoMeshPtr source;
    if (mDocument && mMesh)
        for (const WorkspaceStereoMeshPtr& element : mDocument->getStereoMeshes(true))
            if (element->getStereoMesh().get() == mMesh.get()) {
                source = element;
                break;
            }
    if (!source) {
        VeskCore::logLine("TexturedMeshDriver: the mesh to texture is not in the project");
        bar->finish();
        return;
    }
    // Changes the settings object in place, so it has to come before the engine is built with it.
    SmallPhotoSettings::adaptTexture(*mSettings, SmallPhotoSettings::largestSide(mCameras));
    {
        // The lock covers the creation alone; texturing runs outside it, so other users of the
        // lock do not wait for the whole run.
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = new BramorEngine(mSettings, mCameras, mMesh, source->usedShapeFromSilhouette());
    }
    const bool ok = mEngine->runTexturing(bar) && mEngine->getStereoTexturedMesh() && !mEngine->isAborted();
    if (!ok) {
        bar->finish();
        return;
    }
    mTexturedMesh = mEngine->getStereoTexturedMesh();
    bar->resetTicks(0, "Adding textured mesh to workspace");
    const ElementProperties info = generationInfo(*mSettings, "Texture", mTimer.elapsed());
    mElement = WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(mTexturedMesh, info));
    mElement->setName(uniqueElementName(*mDocument, "Textured Mesh "));
    mTexturedMeshName = mElement->getName();
    // Asked again because an abort may arrive while the element is being made. The element then
    // exists, but addToWorkspace() refuses it.
    setSucceeded(!mEngine->isAborted());
    bar->finish();
}

void TexturedMeshDriverQt::addToWorkspace()
{
    if (!succeeded() || !mDocument || !mElement)
        return;
    // One undoable step; the push adds the element.
    mDocument->pushCommand(new AddStereoTexturedMeshCommand(mDocument, mElement));
}
