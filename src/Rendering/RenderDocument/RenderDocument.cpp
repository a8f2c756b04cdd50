#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/GridRenderObject.h"

#include <algorithm>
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
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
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

namespace {

const char* const kDocumentSettingsGroup = "Rendering";

// The uniform colours of new meshes and dense clouds, by list position.
constexpr std::uint32_t kNewElementPalette[20] = {0xFFB300, 0x803E75, 0xFF6800, 0xA6BDD7, 0xC10020, 0xCEA262, 0x817066,
                                        0x007D34, 0xF6768E, 0x00538A, 0xFF7A5C, 0x53377A, 0xFF8E00, 0xB32851,
                                        0xF4C800, 0x7F180D, 0x93AA00, 0x593315, 0xF13A13, 0x232C16};

} // namespace

RenderDocument::RenderDocument(WorkspaceDocument& document, QObject* parent)
    : QObject(parent), mDocument(&document), mContext(document.context()),
      mDisplayOptions(std::make_unique<DisplayOptions>()), mPicker(std::make_unique<ScenePicker>(*this)), mCapture(std::make_unique<SceneCapture>(*this)),
      mBoxEditor(std::make_unique<WorkspaceBoxEditor>(*this)),
      mTransformsTools(std::make_unique<TransformsToolSlot>(*this)),
      mRenderScene(std::make_unique<RenderScene>(*this, document))
{
    connect(&document, &WorkspaceDocument::changed, this, [this](bool) {
        if (mActiveView && mDocument)
            mActiveView->setUnit(mDocument->unitOfMeasurement().toStdString());
    });
    connect(&document, &WorkspaceDocument::unitOfMeasurementChanged, this, [this](const QString& unit) {
        if (mActiveView)
            mActiveView->setUnit(unit.toStdString());
    });
    connect(&document, &WorkspaceDocument::workspaceBoxChanged, this, [this] { mBoxEditor->showDocumentBox(); });
    // The view draws on demand: whatever the document or this object's own
    // display switches announce shows in the next frame.
    requestFrameOnSignalsOf(&document);
    requestFrameOnSignalsOf(this);

    // Only oriented cameras are drawn.
    mRenderScene->setRenderObjectCreator(WorkspaceObject::Camera, [this](const WorkspaceObject& element) -> AbstractRenderObject* {
        const WorkspaceCameraPtr camera = element.toCamera();
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        if (!engine || !engine->isOriented())
            return nullptr;
        auto* object = new CameraRenderObject(camera.get(), &mScene->renderFrame());
        object->setPyramidColor(RenderingSettingsListener::colourOf(
            QString::fromStdString(renderingString("CameraPyramidColor", "#0022FF"))));
        object->setPyramidScale(renderingDouble("CameraPyramidScale", 0.2));
        object->setPyramidAlpha(float(renderingDouble("CameraPyramidApha", 0.5)));
        return object;
    });
    onCameraRotated(document, this, [this](WorkspaceCamera* camera) {
        if (CameraRenderObject* object = mRenderScene->cameraRenderObject(camera)) {
            object->updateCameraTransform();
            object->loadPhotoTexture();
        }
    });
    onControlPointsChanged(document, this, [this] {
        if (mControlPoints)
            mControlPoints->update(true);
        if (mDistances)
            mDistances->update(true);
    });
    onControlDistancesChanged(document, this, [this] {
        if (mDistances)
            mDistances->update(true);
    });
    mRenderScene->setRenderObjectCreator(WorkspaceObject::DrawingElement, [this](const WorkspaceObject& element) {
        auto* drawing = new DrawingElementRenderObject(element.toDrawingElement().get(), "", mScene->renderFrame());
        drawing->setLineWidth(renderingDouble("LineWidth", 0.1));
        return drawing;
    });
    mRenderScene->setRenderObjectCreator(WorkspaceObject::StereoTexturedMesh, [this](const WorkspaceObject& element) {
        auto* mesh = new StereoTexturedMeshRenderObject(element.toStereoTexturedMesh(), mScene->renderFrame(),
                                                        &mContext.prompts(),
                                                        StereoTexturedMeshRenderObject::adapterTextureSizeLimit());
        mesh->setWireframeEnabled(mWireframeEnabled);
        mesh->setColorEnabled(mMeshColorEnabled);
        mesh->setLightingEnabled(mLightingEnabled);
        return mesh;
    });
}

RenderDocument::~RenderDocument()
{
    if (mDocument && &mDocument->context().viewport() == this)
        mDocument->context().setViewport(nullptr);
    stopRendering();
    destroyViewport();
    mRenderScene->destroyAll();
    if (mScene)
        mScene->shutdown();
}

bool RenderDocument::initializeOgre(const std::string& pluginFolder)
{
    if (!mScene) {
        mScene = std::make_unique<OgreScene>(mContext);
        if (mLogSink)
            mScene->setLogSink(mLogSink);
        mSceneAvailable = mScene->initialise(pluginFolder);
    }
    if (!mSceneAvailable) {
        qCritical("OGRE initialisation failed.");
        if (!mNoticeShown) {
            mNoticeShown = true;
            mContext.prompts().showWarning(
                tr("The 3-D view is unavailable: OpenGL rendering could not be started. "
                   "Everything else works as usual."));
        }
    }
    emit initialized();
    return mSceneAvailable;
}

bool RenderDocument::isSceneAvailable() const { return mSceneAvailable; }

Ogre::RenderWindow* RenderDocument::createRenderWindow(std::uint64_t handle, unsigned width, unsigned height)
{
    if (!mSceneAvailable)
        return nullptr;
    const QColor background(QString::fromStdString(renderingString("ViewportBackgroundColor", "#111111")));
    const Ogre::ColourValue colour(float(background.redF()), float(background.greenF()), float(background.blueF()),
                                   1.0f);
    const double gridSize = renderingDouble("GridSize", 50.0);
    mScene->sceneManager()->setFog(Ogre::FOG_LINEAR, colour, 0.0f, Ogre::Real(5.0 * gridSize),
                                   Ogre::Real(7.5 * gridSize));
    Ogre::RenderWindow* window =
        handle ? mScene->createRenderWindow(handle, width, height) : mScene->createHiddenRenderWindow(width, height);
    if (window && window->getNumViewports() > 0)
        window->getViewport(0)->setBackgroundColour(colour);
    if (window && !mHasWindow) {
        mHasWindow = true;
        // The scene set-up waited for the render system's first window.
        if (mPendingAssetFolder) {
            const std::string folder = *mPendingAssetFolder;
            mPendingAssetFolder.reset();
            initializeScene(folder);
        }
    }
    return window;
}

void RenderDocument::initializeScene(const std::string& assetFolder)
{
    if (!mSceneAvailable)
        return;
    // Materials and shaders need the render system, which starts with the
    // first window.
    if (!mHasWindow) {
        mPendingAssetFolder = assetFolder;
        return;
    }
    mScene->loadResources(assetFolder);
    mResourcesLoaded = true;
    setUpDisplayAids();
    setUpKeyPoints();
    // A project opened before the view existed was reset onto nothing: the
    // view is reset onto its elements once they are drawn.
    const bool drawnLate = mRenderScene->addWaitingElements();
    createViewportMarkers();
    if (mActiveView) {
        mActiveView->createOverlays();
        if (drawnLate)
            mActiveView->resetView();
    }
    startRendering();
}

double RenderDocument::renderingDouble(const char* key, double fallback) const
{
    const VeskCore::Settings* settings = mContext.settings();
    if (settings && (settings->contains(kDocumentSettingsGroup, key) || settings->hasDefault(kDocumentSettingsGroup, key)))
        return settings->getDouble(kDocumentSettingsGroup, key);
    return fallback;
}

std::string RenderDocument::renderingString(const char* key, const char* fallback) const
{
    const VeskCore::Settings* settings = mContext.settings();
    if (settings && (settings->contains(kDocumentSettingsGroup, key) || settings->hasDefault(kDocumentSettingsGroup, key)))
        return settings->getString(kDocumentSettingsGroup, key);
    return fallback;
}

Ogre::ColourValue RenderDocument::paletteColour(int position)
{
    const std::uint32_t rgb = kNewElementPalette[((position % 20) + 20) % 20];
    return Ogre::ColourValue(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                             float((rgb & 0xFF) / 255.0), 1.0f);
}

void RenderDocument::moveCameraTarget(const Eigen::Vector3d& target)
{
    if (mActiveView)
        mActiveView->setCameraTarget(target);
}

void RenderDocument::updateAllRenderObjects()
{
    setShowMeshVolume(false);
    if (!mSceneAvailable)
        return;
    for (AbstractRenderObject* object : mRenderScene->renderObjects())
        object->update(true);
    if (mControlPoints)
        mControlPoints->update(true);
    if (mDistances)
        mDistances->update(true);
    for (AbstractRenderObject* object : mRenderScene->elementRenderObjects(WorkspaceObject::DrawingElement, false))
        object->update(true);
}

void RenderDocument::clearScene()
{
    setConfidenceVisualization(false);
    QList<AbstractRenderObject*> aids;
    for (const auto& [kind, aid] : mAids)
        aids.append(aid.object);
    mRenderScene->clear(aids);
    if (mGrid)
        mGrid->setSize(renderingDouble("GridSize", 50.0));
    if (mSceneAvailable)
        mScene->unloadResources();
    if (BoundingBoxRenderObject* box = mBoxEditor->object()) {
        box->reset();
        box->setVisible(false);
        mBoxEditor->showDocumentBox();
    }
    if (mControlPoints)
        mControlPoints->clear();
    if (mDistances)
        mDistances->clearDistances();
    mRenderScene->removeAllGhosts();
}

AbstractRenderObject* RenderDocument::renderObject(const WorkspaceObject& element) const
{
    return mRenderScene->renderObject(element);
}

void RenderDocument::resetView()
{
    if (mActiveView)
        mActiveView->resetView();
}
