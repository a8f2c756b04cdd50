#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/BoundingBoxRenderObject.h"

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

namespace {

const char* const kDocumentSettingsGroup = "Rendering";

// The uniform colours of new meshes and dense clouds, by list position.
constexpr std::uint32_t kNewElementPalette[20] = {0xFFB300, 0x803E75, 0xFF6800, 0xA6BDD7, 0xC10020, 0xCEA262, 0x817066,
                                        0x007D34, 0xF6768E, 0x00538A, 0xFF7A5C, 0x53377A, 0xFF8E00, 0xB32851,
                                        0xF4C800, 0x7F180D, 0x93AA00, 0x593315, 0xF13A13, 0x232C16};

bool isFixedRenderObjectKind(int kind)
{
    return kind == RenderObjectType::Grid || kind == RenderObjectType::BoundingBox ||
           kind == RenderObjectType::KeyPointsTracker || kind == RenderObjectType::ControlPoints ||
           kind == RenderObjectType::Distances;
}

// The middle of the columns' range; none for no finite column.
std::optional<Eigen::Vector3d> middleOfColumns(const Eigen::MatrixXd& columns)
{
    if (columns.rows() < 3 || columns.cols() == 0)
        return std::nullopt;
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -low;
    for (Eigen::Index j = 0; j < columns.cols(); ++j) {
        const Eigen::Vector3d p = columns.col(j).head<3>();
        if (!p.allFinite())
            continue;
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    if (!(low.array() <= high.array()).all())
        return std::nullopt;
    return Eigen::Vector3d(0.5 * (low + high));
}

// Where an element's geometry lies, in project coordinates.
std::optional<Eigen::Vector3d> geometryCentre(const WorkspaceObject& element)
{
    switch (element.getType()) {
    case WorkspaceObject::Camera: {
        const WorkspaceCameraPtr camera = element.toCamera();
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        if (!engine || engine->getCenter().size() < 3)
            return std::nullopt;
        const Eigen::Vector3d centre = engine->getCenter().head<3>();
        return centre.allFinite() ? std::optional<Eigen::Vector3d>(centre) : std::nullopt;
    }
    case WorkspaceObject::PointCloud: {
        const WorkspacePointCloudPtr cloud = element.toPointCloud();
        const auto engine = cloud ? cloud->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
        if (!engine)
            return std::nullopt;
        const auto& points = engine->getPoints();
        Eigen::MatrixXd positions(3, Eigen::Index(points.size()));
        Eigen::Index n = 0;
        for (const DozuViD::Point* point : points)
            if (point && point->getPosition().rows() >= 3)
                positions.col(n++) = point->getPosition().col(0).head<3>();
        return middleOfColumns(positions.leftCols(n));
    }
    case WorkspaceObject::StereoPointCloud: {
        const WorkspaceStereoPointCloudPtr cloud = element.toStereoPointCloud();
        const auto engine = cloud ? cloud->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
        return engine ? middleOfColumns(engine->positions()) : std::nullopt;
    }
    case WorkspaceObject::StereoMesh: {
        const WorkspaceStereoMeshPtr mesh = element.toStereoMesh();
        const auto engine = mesh ? mesh->getStereoMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
        return engine ? middleOfColumns(engine->vertices()) : std::nullopt;
    }
    case WorkspaceObject::StereoTexturedMesh: {
        const WorkspaceStereoTexturedMeshPtr mesh = element.toStereoTexturedMesh();
        const auto engine = mesh ? mesh->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
        return engine ? middleOfColumns(engine->mVertices) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

RenderDocument::RenderDocument(WorkspaceDocument& document, QObject* parent)
    : QObject(parent), mDocument(&document), mContext(document.context()),
      mDisplayOptions(std::make_unique<DisplayOptions>()), mPicker(std::make_unique<ScenePicker>(*this)), mCapture(std::make_unique<SceneCapture>(*this)),
      mBoxEditor(std::make_unique<WorkspaceBoxEditor>(*this)),
      mTransformsTools(std::make_unique<TransformsToolSlot>(*this))
{
    connect(&document, &WorkspaceDocument::elementAdded, this, &RenderDocument::elementAdded);
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, &RenderDocument::elementAboutToBeRemoved);
    connect(&document, &WorkspaceDocument::elementChanged, this, &RenderDocument::elementChanged);
    connect(&document, &WorkspaceDocument::changed, this, [this](bool) {
        if (mActiveView && mDocument)
            mActiveView->setUnit(mDocument->unitOfMeasurement().toStdString());
    });
    connect(&document, &WorkspaceDocument::unitOfMeasurementChanged, this, [this](const QString& unit) {
        if (mActiveView)
            mActiveView->setUnit(unit.toStdString());
    });
    connect(&document, &WorkspaceDocument::objectsTransformed, this, [this] { updateAllObjects(true); });
    connect(&document, &WorkspaceDocument::workspaceBoxChanged, this, [this] { mBoxEditor->showDocumentBox(); });
    // The view draws on demand: whatever the document or this object's own
    // display switches announce shows in the next frame.
    requestFrameOnSignalsOf(&document);
    requestFrameOnSignalsOf(this);
    mRenameHelper = new RenameHelper(
        &mIndex,
        [this](const WorkspaceObject& element) { return objectOf(element.getType(), element.getObject().get()); },
        this);
    mRenameHelper->follow(document);

    // Only oriented cameras are drawn.
    setRenderObjectCreator(WorkspaceObject::Camera, [this](const WorkspaceObject& element) -> AbstractRenderObject* {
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
    connect(&document, &WorkspaceDocument::cameraRotated, this, [this](WorkspaceCamera* camera, float) {
        if (CameraRenderObject* object = cameraRenderObject(camera)) {
            object->updateCameraTransform();
            object->loadPhotoTexture();
        }
    });
    connect(&document, &WorkspaceDocument::controlPointsChanged, this, [this] {
        if (mControlPoints)
            mControlPoints->update(true);
        if (mDistances)
            mDistances->update(true);
    });
    connect(&document, &WorkspaceDocument::controlDistancesChanged, this, [this] {
        if (mDistances)
            mDistances->update(true);
    });
    setRenderObjectCreator(WorkspaceObject::DrawingElement, [this](const WorkspaceObject& element) {
        auto* drawing = new DrawingElementRenderObject(element.toDrawingElement().get(), "", mScene->renderFrame());
        drawing->setLineWidth(renderingDouble("LineWidth", 0.1));
        return drawing;
    });
    setRenderObjectCreator(WorkspaceObject::StereoTexturedMesh, [this](const WorkspaceObject& element) {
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
    std::set<AbstractRenderObject*> owned;
    for (const auto& [key, entry] : mElements)
        owned.insert(entry.object);
    for (AbstractRenderObject* object : mIndex.all())
        owned.insert(object);
    for (SingleManualObject* ghost : mGhosts)
        owned.insert(ghost);
    owned.erase(nullptr);
    for (AbstractRenderObject* object : owned) {
        if (mSceneAvailable)
            mScene->removeRenderObject(object);
        delete object;
    }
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
    const bool drawnLate = addWaitingElements();
    createViewportMarkers();
    if (mActiveView) {
        mActiveView->createOverlays();
        if (drawnLate)
            mActiveView->resetView();
    }
    startRendering();
}

void RenderDocument::setRenderObjectCreator(int elementKind, Creator creator, bool ownNode)
{
    mCreators[elementKind] = CreatorEntry{std::move(creator), ownNode};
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

int RenderDocument::palettePosition(const WorkspaceObject& element) const
{
    if (!mDocument)
        return 0;
    auto positionIn = [&](const auto& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].get() == element.getObject().get())
                return i % 20;
        return list.size() % 20;
    };
    if (element.isStereoMesh())
        return positionIn(mDocument->getStereoMeshes(true));
    return positionIn(mDocument->getStereoPointClouds(true));
}

void RenderDocument::moveCameraTarget(const Eigen::Vector3d& target)
{
    if (mActiveView)
        mActiveView->setCameraTarget(target);
}

AbstractRenderObject* RenderDocument::objectOf(int kind, const VeskCore::Object* element) const
{
    auto it = mElements.find(Key(kind, element));
    return it == mElements.end() ? nullptr : it->second.object;
}

bool RenderDocument::addElementObject(const WorkspaceObject& element, bool rebuilt)
{
    const int kind = element.getType();
    AbstractRenderObject* object = nullptr;
    bool ownNode = false;
    // The first geometry of a project sets the render origin near the data,
    // so that georeferenced coordinates keep their precision in OGRE.
    if (!rebuilt && !mRenderOriginFromData)
        if (const std::optional<Eigen::Vector3d> centre = geometryCentre(element))
            setRenderOrigin(*centre);
    const RenderFrame& frame = mScene->renderFrame();
    switch (kind) {
    case WorkspaceObject::PointCloud: {
        auto* cloud = new PointCloudRenderObject(element.toPointCloud(), frame);
        cloud->setPointSize(renderingDouble("PointCloudPointSize", 1.0));
        object = cloud;
        break;
    }
    case WorkspaceObject::StereoPointCloud: {
        const WorkspaceStereoPointCloudPtr typed = element.toStereoPointCloud();
        auto* cloud = new StereoPointCloudRenderObject(typed, frame, mContext.settings());
        cloud->setPointSize(renderingDouble("StereoPointCloudPointSize", 1.0));
        cloud->setColorEnabled(mMeshColorEnabled);
        cloud->setUniformColor(mUniformColorEnabled, paletteColour(palettePosition(element)));
        cloud->setLightingEnabled(mLightingEnabled);
        cloud->setColorRange(mConfidenceVisualizationEnabled, mConfidenceMinimum, mConfidenceMaximum);
        const auto engine = typed->getStereoPointCloud();
        ownNode = !engine || !engine->hasVisibility();
        object = cloud;
        break;
    }
    case WorkspaceObject::StereoMesh: {
        const WorkspaceStereoMeshPtr typed = element.toStereoMesh();
        auto* mesh = new StereoMeshRenderObject(typed, frame);
        mesh->setWireframeEnabled(mWireframeEnabled);
        mesh->setMeshColorEnabled(mMeshColorEnabled);
        mesh->setUniformColor(mUniformColorEnabled, paletteColour(palettePosition(element)));
        mesh->setLightingEnabled(mLightingEnabled);
        const auto engine = typed->getStereoMesh();
        ownNode = !engine || !engine->hasVisibility();
        object = mesh;
        break;
    }
    default: {
        auto creator = mCreators.find(kind);
        if (creator == mCreators.end() || !creator->second.create)
            return false;
        object = creator->second.create(element);
        ownNode = creator->second.ownNode;
        break;
    }
    }
    if (!object)
        return false;
    mScene->addRenderObject(object, false, ownNode);
    mIndex.insert(object);
    const Key key(kind, element.getObject().get());
    // The document fitted its box to its first sparse cloud: the view looks
    // at it.
    if (!rebuilt && kind == WorkspaceObject::PointCloud && elementRenderObjects(kind, false).isEmpty() &&
        mBoxEditor->object())
        moveCameraTarget(mBoxEditor->object()->derivedPosition());
    // An element seen twice keeps one render object: the older one goes.
    auto it = mElements.find(key);
    if (it != mElements.end() && it->second.object)
        destroyObject(it->second.object);
    mElements[key] = Entry{element.getObject(), object};
    return true;
}

void RenderDocument::elementAdded(const WorkspaceObject& element)
{
    // Elements that come before the scene's resources are drawn when they
    // are loaded.
    if (!mSceneAvailable || !mResourcesLoaded)
        return;
    addElementObject(element);
}

void RenderDocument::destroyObject(AbstractRenderObject* object)
{
    if (!object)
        return;
    mPicker->forget(object);
    if (mSceneAvailable)
        mScene->removeRenderObject(object);
    mIndex.remove(object);
    delete object;
}

void RenderDocument::elementAboutToBeRemoved(const WorkspaceObject& element)
{
    const int kind = element.getType();
    // The view forgets its current camera while that camera's render object
    // still exists; when the removed camera is the current one, receivers
    // of currentCameraAboutToBeRemoved may first move the view to another.
    if (kind == WorkspaceObject::Camera && mActiveView) {
        WorkspaceCamera* removed = element.toCamera().get();
        WorkspaceCamera* current = mActiveView->currentCamera();
        if (current && current == removed)
            emit currentCameraAboutToBeRemoved(removed);
        if (mActiveView && mActiveView->currentCamera() == current)
            mActiveView->clearCurrentCamera();
    }
    auto it = mElements.find(Key(kind, element.getObject().get()));
    if (it != mElements.end()) {
        AbstractRenderObject* object = it->second.object;
        mElements.erase(it);
        destroyObject(object);
        if (kind == WorkspaceObject::PointCloud && elementRenderObjects(kind, false).isEmpty())
            moveCameraTarget(Eigen::Vector3d::Zero());
    }
}

void RenderDocument::elementChanged(const WorkspaceObject& element, WorkspaceDocument::ElementChange what)
{
    const Key key(element.getType(), element.getObject().get());
    auto it = mElements.find(key);
    if (it == mElements.end() || !mSceneAvailable)
        return;
    if (what == WorkspaceDocument::ElementChange::Replaced) {
        AbstractRenderObject* object = it->second.object;
        mElements.erase(it);
        destroyObject(object);
        addElementObject(element, true);
        return;
    }
    if (it->second.object)
        it->second.object->update(true);
}

QList<AbstractRenderObject*> RenderDocument::renderObjects() const
{
    QList<AbstractRenderObject*> objects;
    for (AbstractRenderObject* object : mIndex.all())
        objects.append(object);
    return objects;
}

AbstractRenderObject* RenderDocument::renderObject(const std::string& name) const { return mIndex.find(name); }

AbstractRenderObject* RenderDocument::renderObject(const WorkspaceObject& element) const
{
    return objectOf(element.getType(), element.getObject().get());
}

PointCloudRenderObject* RenderDocument::pointCloudRenderObject(const WorkspacePointCloud* element) const
{
    return static_cast<PointCloudRenderObject*>(objectOf(WorkspaceObject::PointCloud, element));
}

StereoPointCloudRenderObject*
RenderDocument::stereoPointCloudRenderObject(const WorkspaceStereoPointCloud* element) const
{
    return static_cast<StereoPointCloudRenderObject*>(objectOf(WorkspaceObject::StereoPointCloud, element));
}

StereoMeshRenderObject* RenderDocument::stereoMeshRenderObject(const WorkspaceStereoMesh* element) const
{
    return static_cast<StereoMeshRenderObject*>(objectOf(WorkspaceObject::StereoMesh, element));
}

// The creators may make any object for these kinds: the casts check.
StereoTexturedMeshRenderObject*
RenderDocument::stereoTexturedMeshRenderObject(const WorkspaceStereoTexturedMesh* element) const
{
    return dynamic_cast<StereoTexturedMeshRenderObject*>(objectOf(WorkspaceObject::StereoTexturedMesh, element));
}

CameraRenderObject* RenderDocument::cameraRenderObject(const WorkspaceCamera* element) const
{
    return dynamic_cast<CameraRenderObject*>(objectOf(WorkspaceObject::Camera, element));
}

DrawingElementRenderObject* RenderDocument::drawingElementRenderObject(const WorkspaceDrawingElement* element) const
{
    return dynamic_cast<DrawingElementRenderObject*>(objectOf(WorkspaceObject::DrawingElement, element));
}

QList<AbstractRenderObject*> RenderDocument::elementRenderObjects(int elementKind, bool onlyVisible) const
{
    QList<AbstractRenderObject*> objects;
    const bool any = elementKind == kAnyElementKind;
    for (auto it = any ? mElements.begin() : mElements.lower_bound(Key(elementKind, nullptr));
         it != mElements.end() && (any || it->first.first == elementKind); ++it)
        if (it->second.object && (!onlyVisible || it->second.object->isVisible()))
            objects.append(it->second.object);
    return objects;
}

template <class T>
QList<T*> RenderDocument::typedObjects(int kind, bool onlyVisible) const
{
    QList<T*> objects;
    for (AbstractRenderObject* object : elementRenderObjects(kind, onlyVisible))
        objects.append(static_cast<T*>(object));
    return objects;
}

QList<PointCloudRenderObject*> RenderDocument::pointCloudRenderObjects(bool onlyVisible) const
{
    return typedObjects<PointCloudRenderObject>(WorkspaceObject::PointCloud, onlyVisible);
}

QList<StereoPointCloudRenderObject*> RenderDocument::stereoPointCloudRenderObjects(bool onlyVisible) const
{
    return typedObjects<StereoPointCloudRenderObject>(WorkspaceObject::StereoPointCloud, onlyVisible);
}

QList<StereoMeshRenderObject*> RenderDocument::stereoMeshRenderObjects(bool onlyVisible) const
{
    return typedObjects<StereoMeshRenderObject>(WorkspaceObject::StereoMesh, onlyVisible);
}

QList<StereoTexturedMeshRenderObject*> RenderDocument::stereoTexturedMeshRenderObjects(bool onlyVisible) const
{
    QList<StereoTexturedMeshRenderObject*> objects;
    for (AbstractRenderObject* object : elementRenderObjects(WorkspaceObject::StereoTexturedMesh, onlyVisible))
        if (auto* mesh = dynamic_cast<StereoTexturedMeshRenderObject*>(object))
            objects.append(mesh);
    return objects;
}

QList<CameraRenderObject*> RenderDocument::cameraRenderObjects(bool onlyVisible) const
{
    QList<CameraRenderObject*> objects;
    for (AbstractRenderObject* object : elementRenderObjects(WorkspaceObject::Camera, onlyVisible))
        if (auto* camera = dynamic_cast<CameraRenderObject*>(object))
            objects.append(camera);
    return objects;
}

bool RenderDocument::isRenderObjectVisible(const AbstractRenderObject* object) const
{
    return object && object->isVisible();
}

void RenderDocument::setRenderOrigin(const Eigen::Vector3d& origin)
{
    if (!mSceneAvailable)
        return;
    mRenderOriginFromData = true;
    mScene->setRenderOrigin(origin);
    // Every object below the workspace node places itself again.
    for (AbstractRenderObject* object : mIndex.all())
        object->update(true);
}

Eigen::Vector3d RenderDocument::renderOrigin() const
{
    return mSceneAvailable ? mScene->renderFrame().origin() : Eigen::Vector3d::Zero();
}

void RenderDocument::addRenderObject(AbstractRenderObject* object, bool underRootNode, bool ownNode)
{
    if (!object)
        return;
    if (mSceneAvailable)
        mScene->addRenderObject(object, underRootNode, ownNode);
    mIndex.insert(object);
}

void RenderDocument::addGhost(SingleManualObject* ghost)
{
    if (!ghost)
        return;
    addRenderObject(ghost, false, false);
    if (!mGhosts.contains(ghost))
        mGhosts.append(ghost);
}

void RenderDocument::removeGhost(SingleManualObject* ghost)
{
    if (!ghost)
        return;
    const bool listed = mGhosts.removeOne(ghost);
    destroyObject(ghost);
    if (!listed)
        VeskCore::logLine("RenderDocument warning: ghost index not found");
}

void RenderDocument::removeRenderObject(AbstractRenderObject* object)
{
    if (!object)
        return;
    // An element's object leaves its entry too, so that nothing points at it.
    for (auto it = mElements.begin(); it != mElements.end(); ++it) {
        if (it->second.object == object) {
            it->second.object = nullptr;
            mElements.erase(it);
            break;
        }
    }
    for (int i = 0; i < mGhosts.size(); ++i) {
        if (static_cast<AbstractRenderObject*>(mGhosts[i]) == object) {
            mGhosts.removeAt(i);
            break;
        }
    }
    destroyObject(object);
}

void RenderDocument::removeAllGhosts()
{
    const QList<SingleManualObject*> ghosts = mGhosts;
    mGhosts.clear();
    for (SingleManualObject* ghost : ghosts)
        destroyObject(ghost);
}

void RenderDocument::updateAllObjects(bool redrawManualObject)
{
    if (!mSceneAvailable)
        return;
    for (AbstractRenderObject* object : mIndex.all())
        object->update(redrawManualObject);
}

void RenderDocument::updateAllRenderObjects()
{
    setShowMeshVolume(false);
    if (!mSceneAvailable)
        return;
    for (AbstractRenderObject* object : mIndex.all())
        object->update(true);
    if (mControlPoints)
        mControlPoints->update(true);
    if (mDistances)
        mDistances->update(true);
    for (AbstractRenderObject* object : elementRenderObjects(WorkspaceObject::DrawingElement, false))
        object->update(true);
}

void RenderDocument::clearScene()
{
    setConfidenceVisualization(false);
    // Each object once, whether reached by its element, its name or both.
    std::set<AbstractRenderObject*> doomed;
    for (const auto& [key, entry] : mElements)
        doomed.insert(entry.object);
    for (AbstractRenderObject* object : mIndex.all())
        if (!isFixedRenderObjectKind(object->type()))
            doomed.insert(object);
    for (SingleManualObject* ghost : mGhosts)
        doomed.erase(ghost);
    doomed.erase(nullptr);
    mElements.clear();
    // The next project's first geometry sets the render origin again.
    mRenderOriginFromData = false;
    for (AbstractRenderObject* object : doomed)
        destroyObject(object);
    mIndex.clear();
    reindexDisplayAids();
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
    removeAllGhosts();
}

void RenderDocument::resetView()
{
    if (mActiveView)
        mActiveView->resetView();
}
