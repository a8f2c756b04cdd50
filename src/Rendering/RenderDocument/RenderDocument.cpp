/*
 * Assembles the 3-D side of an open project and keeps it in step with the document. The
 * constructor builds the parts, connects the document's signals to redraws and registers how
 * element kinds become render objects. Start-up then runs in two stages: initializeOgre brings up
 * the engine, and initializeScene fills the scene, putting itself off until the first window
 * exists. Display aids are looked up by kind and are null before that set-up, so the code here
 * tests them before use. Much of the remaining code hands WorkspaceView calls on to the view, the
 * render objects or setDisplayOptions.
 */
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/GridRenderObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include <QColor>
#include <QtGlobal>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenameHelper.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/ViewDepth.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSetting.h"
#include "Rendering/RenderingSettingsListener.h"
#include "Rendering/Viewport/Viewport.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/UpAxis.h"

// The parts receive a reference to this object while it is still being built, in the order the
// members are declared. RenderScene comes last, so the constructors of the parts before it must
// not reach for scene().
RenderDocument::RenderDocument(WorkspaceDocument& document, QObject* parent)
    : QObject(parent), mDocument(&document), mContext(document.context()),
      mScene(std::make_unique<OgreScene>(mContext)), mDisplayOptions(std::make_unique<DisplayOptions>()),
      mViewport(std::make_unique<ViewportController>(*this, mContext, document)),
      mPicker(std::make_unique<ScenePicker>(*this)), mCapture(std::make_unique<SceneCapture>(*this)),
      mBoxEditor(std::make_unique<WorkspaceBoxEditor>(*this)),
      mTransformsTools(std::make_unique<TransformsToolSlot>(*this)),
      mRenderScene(std::make_unique<RenderScene>(*this, document))
{
    // The display modes new meshes and dense clouds start in.
    mDisplayOptions->meshColours = true;
    mDisplayOptions->uniformColours = false;
    mDisplayOptions->wireframe = false;
    mDisplayOptions->lighting = false;
    mDisplayOptions->meshVolumes = false;
    // A default value means confidence colouring is off, with bounds that span the whole float
    // range.
    mDisplayOptions->confidenceColours = ConfidenceColours();
    mDisplayOptions->cameras = true;
    connect(&document, &WorkspaceDocument::workspaceBoxChanged, this, [this] {
        mBoxEditor->showDocumentBox();
        updateViewDepth();
    });
    // Without a box of its own, the project's clouds and meshes set how far
    // the view sees.
    connect(&document, &WorkspaceDocument::elementAdded, this, [this] { updateViewDepth(); });
    connect(&document, &WorkspaceDocument::elementRemoved, this, [this] { updateViewDepth(); });
    connect(&document, &WorkspaceDocument::cleaned, this, &RenderDocument::updateViewDepth);
    // The signal only reports later changes; the system the document already has is taken over in
    // initializeScene.
    connect(&document, &WorkspaceDocument::renderingReferenceSystemChanged, this,
            &RenderDocument::updateRenderingReferenceSystem);
    // The scene set-up waited for the render system's first window.
    connect(mViewport.get(), &ViewportController::firstWindowCreated, this, [this] {
        // The folder is copied out and the pending value emptied before the call. If
        // initializeScene still found no window it would store the folder again, and a reset after
        // the call would wipe that.
        if (mPendingAssetFolder) {
            const std::string folder = *mPendingAssetFolder;
            mPendingAssetFolder.reset();
            initializeScene(folder);
        }
    });
    // The view draws on demand: whatever the document or this object's own
    // display switches announce shows in the next frame.
    mViewport->requestFrameOnSignalsOf(&document);
    mViewport->requestFrameOnSignalsOf(this);

    // Only oriented cameras are drawn.
    mRenderScene->setRenderObjectCreator(WorkspaceObject::Camera, [this](const WorkspaceObject& element) -> AbstractRenderObject* {
        const WorkspaceCameraPtr camera = element.toCamera();
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        // Null tells that there is nothing to draw: the element is no camera, has no engine camera
        // behind it, or has no orientation yet.
        if (!engine || !engine->isOriented())
            return nullptr;
        auto* object = new CameraRenderObject(camera.get(), &mScene->renderFrame());
        const VeskCore::Settings* settings = mContext.settings();
        object->setPyramidColor(RenderingSettingsListener::colourOf(
            QString::fromStdString(RenderingSetting::text(settings, "CameraPyramidColor", "#0022FF"))));
        object->setPyramidScale(RenderingSetting::number(settings, "CameraPyramidScale", 0.2));
        object->setPyramidAlpha(float(RenderingSetting::number(settings, "CameraPyramidApha", 0.5)));
        return object;
    });
    // A camera that was never drawn has no render object and is passed over. For the others the
    // pose is refreshed first, then the photo texture is loaded again.
    onCameraRotated(document, this, [this](WorkspaceCamera* camera) {
        if (CameraRenderObject* object = mRenderScene->cameraRenderObject(camera)) {
            object->updateCameraTransform();
            object->loadPhotoTexture();
        }
    });
    // A change of the control points redraws the distances too, while a change of the distances,
    // below, redraws the distances alone.
    onControlPointsChanged(document, this, [this] {
        for (int kind : {int(RenderObjectType::ControlPoints), int(RenderObjectType::Distances)})
            if (AbstractRenderObject* aid = displayAid(kind))
                aid->update(true);
    });
    onControlDistancesChanged(document, this, [this] {
        if (AbstractRenderObject* distances = displayAid(RenderObjectType::Distances))
            distances->update(true);
    });
    mRenderScene->setRenderObjectCreator(WorkspaceObject::DrawingElement, [this](const WorkspaceObject& element) {
        auto* drawing = new DrawingElementRenderObject(element.toDrawingElement().get(), "", mScene->renderFrame());
        drawing->setLineWidth(RenderingSetting::number(mContext.settings(), "LineWidth", 0.1));
        return drawing;
    });
    mRenderScene->setRenderObjectCreator(WorkspaceObject::StereoTexturedMesh, [this](const WorkspaceObject& element) {
        auto* mesh = new StereoTexturedMeshRenderObject(element.toStereoTexturedMesh(), mScene->renderFrame(),
                                                        &mContext.prompts(),
                                                        StereoTexturedMeshRenderObject::adapterTextureSizeLimit());
        // These modes are dereferenced without a test, which is undefined for an empty optional.
        // The constructor sets them before any element can be drawn, and they must stay set from
        // then on.
        mesh->setWireframeEnabled(*mDisplayOptions->wireframe);
        mesh->setColorEnabled(*mDisplayOptions->meshColours);
        mesh->setLightingEnabled(*mDisplayOptions->lighting);
        return mesh;
    });
}

// The order matters. Left to the members' own destruction, RenderScene, declared after the view,
// would go before it. Here the view goes first, then the render objects while the scene still
// exists, and the scene is shut down last.
RenderDocument::~RenderDocument()
{
    // The document is held by a QPointer, so this is skipped when it was destroyed earlier. Only
    // this object's own registration is withdrawn; another view installed in the meantime stays.
    if (mDocument && &mDocument->context().viewport() == this)
        mDocument->context().setViewport(nullptr);
    // The view goes first: its camera controller listens to OGRE's frames.
    mViewport.reset();
    mRenderScene->destroyAll();
    mScene->shutdown();
}

bool RenderDocument::initializeOgre(const std::string& pluginFolder)
{
    // An existing root means that a start was already made, so a repeated call neither starts OGRE
    // again nor repeats the notice. It still logs a failure and still emits initialized.
    const bool first = !mScene->root();
    if (first)
        mScene->initialise(pluginFolder);
    if (!isSceneAvailable()) {
        qCritical("OGRE initialisation failed.");
        if (first)
            mContext.prompts().showWarning(
                tr("The 3-D view is unavailable: OpenGL rendering could not be started. "
                   "Everything else works as usual."));
    }
    emit initialized();
    return isSceneAvailable();
}

// The scene manager is the test, not the root, because a root can exist although the start did not
// get as far as a scene.
bool RenderDocument::isSceneAvailable() const { return mScene->sceneManager() != nullptr; }

// The OgreScene object exists from construction on; callers get it only once there is a scene
// manager to work with.
OgreScene* RenderDocument::ogreScene() const { return isSceneAvailable() ? mScene.get() : nullptr; }

void RenderDocument::setLogSink(std::function<void(const std::string&)> sink) { mScene->setLogSink(std::move(sink)); }

void RenderDocument::initializeScene(const std::string& assetFolder)
{
    if (!isSceneAvailable())
        return;
    // Materials and shaders need the render system, which starts with the
    // first window.
    if (!mViewport->hasWindow()) {
        // A second call before the window exists replaces the folder, so the last one given is
        // loaded.
        mPendingAssetFolder = assetFolder;
        return;
    }
    mScene->loadResources(assetFolder);
    // The aids are made before the reference system is applied, because that step also redraws the
    // grid and would find none otherwise.
    setUpDisplayAids();
    // The document's reference system was set before the scene existed.
    updateRenderingReferenceSystem();
    // A project opened before the view existed was reset onto nothing: the
    // view is reset onto its elements once they are drawn.
    const bool drawnLate = mRenderScene->addWaitingElements();
    mViewport->setSceneReady();
    if (drawnLate)
        mViewport->resetView();
    // The loop starts last, when the aids, the world transform and the waiting elements are in
    // place.
    startRendering();
}

void RenderDocument::updateAllRenderObjects()
{
    // Volumes are switched off even without OGRE; only the redraws below need a scene.
    setShowMeshVolume(false);
    if (!isSceneAvailable())
        return;
    for (AbstractRenderObject* object : mRenderScene->renderObjects())
        object->update(true);
    // Control points and distances are looked up as display aids, and a kind that has not been
    // made yet is skipped.
    for (int kind : {int(RenderObjectType::ControlPoints), int(RenderObjectType::Distances)})
        if (AbstractRenderObject* aid = displayAid(kind))
            aid->update(true);
    for (AbstractRenderObject* object : mRenderScene->elementRenderObjects(WorkspaceObject::DrawingElement, false))
        object->update(true);
}

void RenderDocument::updateRenderingReferenceSystem()
{
    if (!isSceneAvailable() || !mDocument)
        return;
    // The document stores x, y, z, w, whereas Eigen's constructor takes w first, hence the
    // reordering below.
    const Eigen::Vector4d q = mDocument->renderingReferenceRotation(); // x, y, z, w
    // The view's world keeps the project's up axis as its own: the document's
    // system is drawn after undoing the one a new project starts with (a
    // quarter turn about x for Z up), so that this one draws the project as
    // it is and every other one moves the picture alike.
    const double h = std::sqrt(0.5);
    // The quaternion (h, h, 0, 0), with h about 0.707, is a quarter turn about x that takes y to z
    // and z to -y. A document rotation of w = h, x = -h is cancelled by it: the product has w =
    // h*h + h*h = 1 and x = h*h - h*h = 0, the identity.
    const Eigen::Quaterniond toView =
        isUpAxisY(mContext.settings()) ? Eigen::Quaterniond::Identity() : Eigen::Quaterniond(h, h, 0.0, 0.0);
    const Eigen::Quaterniond rotation = (toView * Eigen::Quaterniond(q.w(), q.x(), q.y(), q.z())).normalized();
    // The translation needs the same turn as the rotation, or the project would shift along the
    // wrong axis. With Z up, (1, 2, 3) becomes (1, -3, 2).
    mScene->setWorldTransform(toView * mDocument->renderingReferenceTranslation(),
                              mDocument->renderingReferenceScale(), rotation);
    // The camera styles aim at the project through the same transform.
    if (OgreCameraController* controller = mViewport->cameraController())
        controller->environment().setWorldTransform(Eigen::Affine3d(mScene->worldTransform()));
    if (AbstractRenderObject* grid = displayAid(RenderObjectType::Grid))
        grid->update(true);
}

double RenderDocument::viewDepthScale() const
{
    // The box around the held geometry is preferred; without one the document's workspace box
    // counts, and without a document a default box.
    const WorkspaceBox box =
        mDocument ? heldGeometryBox(*mDocument).value_or(mDocument->workspaceBox()) : WorkspaceBox();
    return ViewDepth::scale(RenderingSetting::number(mContext.settings(), "GridSize", 50.0), box,
                            mScene->renderFrame().workspaceScale());
}

void RenderDocument::updateViewDepth()
{
    const double scale = viewDepthScale();
    // The fog is set up with the first window, in the background colour.
    Ogre::SceneManager* manager = mScene->sceneManager();
    // Fog that is not set up yet is left alone. The colour is read back from the manager, so only
    // the distances change and the background colour is kept. The camera controller gets the new
    // scale in either case.
    if (manager && manager->getFogMode() != Ogre::FOG_NONE)
        ViewDepth::applyFog(*manager, manager->getFogColour(), scale);
    if (OgreCameraController* controller = mViewport->cameraController())
        controller->setDepthScale(scale);
}

// ---- WorkspaceView ----

void RenderDocument::clearScene()
{
    // Only the confidence colours are reset. The other fields stay unset, so modes such as the
    // wireframe or lighting carry over to the next project.
    DisplayOptions plain;
    plain.confidenceColours = ConfidenceColours();
    setDisplayOptions(plain);
    // mAids keeps its pointers to these objects and they are used again right below, so they have
    // to survive the clearing of the elements.
    QList<AbstractRenderObject*> aids;
    for (const auto& [kind, aid] : mAids)
        aids.append(aid.object);
    mRenderScene->clear(aids);
    // The empty scene shows the grid as the start does, also after a view
    // that showed one object alone.
    if (auto* grid = dynamic_cast<GridRenderObject*>(displayAid(RenderObjectType::Grid))) {
        grid->setSize(RenderingSetting::number(mContext.settings(), "GridSize", 50.0));
        setRenderObjectVisible(grid, RenderingSetting::flag(mContext.settings(), "ShowGrid", true));
    }
    if (isSceneAvailable())
        mScene->unloadResources();
    // The box is hidden directly, without the signals of setRenderObjectVisible. Taking over the
    // document's box afterwards keeps the hidden object equal to what the document holds.
    if (BoundingBoxRenderObject* box = mBoxEditor->object()) {
        box->reset();
        box->setVisible(false);
        mBoxEditor->showDocumentBox();
    }
    // The aids themselves stay, so their contents have to be emptied separately.
    if (auto* points = dynamic_cast<ControlPointsRenderObject*>(displayAid(RenderObjectType::ControlPoints)))
        points->clear();
    if (auto* distances = dynamic_cast<DistancesRenderObject*>(displayAid(RenderObjectType::Distances)))
        distances->clearDistances();
    mRenderScene->removeAllGhosts();
}

void RenderDocument::resetView() { mViewport->resetView(); }

void RenderDocument::showOnly(const WorkspaceObject& element)
{
    // The test is needed: passing null on to the other overload would hide everything but cameras
    // and ghosts instead of leaving the view as it is.
    if (AbstractRenderObject* object = mRenderScene->renderObject(element))
        showOnly(object);
}

void RenderDocument::clearSelection()
{
    // Calling an empty std::function throws, and no clearer is installed until setSelectionClearer
    // is called.
    if (mSelectionClearer)
        mSelectionClearer();
}

void RenderDocument::setLightingEnabled(bool enabled)
{
    // With a single field set, the other display options stay as they are.
    DisplayOptions options;
    options.lighting = enabled;
    setDisplayOptions(options);
}

void RenderDocument::setShowMeshVolume(bool enabled)
{
    DisplayOptions options;
    options.meshVolumes = enabled;
    setDisplayOptions(options);
}

void RenderDocument::startRendering() { mViewport->startRendering(); }

void RenderDocument::stopRendering() { mViewport->stopRendering(); }

bool RenderDocument::isRenderingStopped() const { return mViewport->isRenderingStopped(); }

void RenderDocument::holdFrames(bool hold) { mViewport->holdFrames(hold); }

AbstractRenderObject* RenderDocument::renderObject(const WorkspaceObject& element) const
{
    return mRenderScene->renderObject(element);
}
