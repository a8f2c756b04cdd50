// The display side of the render document: which render objects are
// visible, the show-only operations, the fixed display aids and their show
// state, the display modes of meshes and dense clouds, and the Rendering
// settings that reach the scene and the active view.
#include <limits>

#include <OgreColourValue.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/GridRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSettingsListener.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

unsigned VisibilityGroup::ofKind(int renderObjectKind)
{
    switch (renderObjectKind) {
    case RenderObjectType::PointCloud:
        return PointClouds;
    case RenderObjectType::StereoPointCloud:
        return StereoPointClouds;
    case RenderObjectType::StereoMesh:
        return StereoMeshes;
    case RenderObjectType::StereoTexturedMesh:
        return StereoTexturedMeshes;
    case RenderObjectType::DrawingElement:
        return DrawingElements;
    default:
        return None;
    }
}

namespace {

bool shownWithEveryKind(const AbstractRenderObject* object)
{
    return object->type() == RenderObjectType::Camera || object->type() == RenderObjectType::Ghost;
}

} // namespace

// ---- Fixed display aids ----

void RenderDocument::setUpDisplayAids()
{
    if (!mGrid) {
        mGrid = new GridRenderObject(*mScene);
        mGrid->setName("Grid");
        mGrid->setColour(RenderingSettingsListener::colourOf(
            QString::fromStdString(renderingString("GridColor", "#666666"))));
        mGrid->setSize(renderingDouble("GridSize", 50.0));
        setDisplayAid(RenderObjectType::Grid, mGrid);
        const VeskCore::Settings* settings = mContext.settings();
        const bool show = !settings || !(settings->contains("Rendering", "ShowGrid") ||
                                         settings->hasDefault("Rendering", "ShowGrid")) ||
                          settings->getBool("Rendering", "ShowGrid");
        mGrid->setVisible(show);
        // The logo style while the workspace holds no results.
        auto followContent = [this] {
            if (mGrid && mDocument)
                mGrid->setStyle(mDocument->isEmpty() ? GridRenderObject::Logo : GridRenderObject::Plain);
        };
        followContent();
        connect(mDocument, &WorkspaceDocument::changed, this, followContent);
        connect(mDocument, &WorkspaceDocument::elementAdded, this, followContent);
        connect(mDocument, &WorkspaceDocument::cleaned, this, followContent);
    }
    setUpFixedObjects();
    if (!mSettingsListener && mSubscribeSetting)
        mSettingsListener = new RenderingSettingsListener(this, mSubscribeSetting, this);
}

void RenderDocument::setUpFixedObjects()
{
    const VeskCore::Settings* settings = mContext.settings();
    auto stored = [settings](const char* key) { return settings && settings->contains("Rendering", key); };
    const RenderFrame* frame = &mScene->renderFrame();
    if (!mBoxEditor->object()) {
        auto* box = new BoundingBoxRenderObject(frame);
        box->setName("BoundingBox");
        mBoxEditor->setObject(box);
        setDisplayAid(RenderObjectType::BoundingBox, box);
        box->update(true);
        box->setVisible(false);
        if (stored("BBBorderColor") && stored("BBColor")) {
            box->setBorderColour(RenderingSettingsListener::colourOf(
                QString::fromStdString(settings->getString("Rendering", "BBBorderColor"))));
            box->setBoxColour(RenderingSettingsListener::colourOf(
                QString::fromStdString(settings->getString("Rendering", "BBColor"))));
        }
        if (stored("GridSize"))
            box->setMaximumSize(float(2.0 * settings->getDouble("Rendering", "GridSize")));
        mBoxEditor->showDocumentBox();
    }
    if (!mControlPoints) {
        auto* points = new ControlPointsRenderObject("ControlPointsRenderer", settings, frame);
        points->setControlPointSource([this] {
            return mDocument ? mDocument->controlPoints() : ControlPointsRenderObject::PointList();
        });
        mControlPoints = points;
        setDisplayAid(RenderObjectType::ControlPoints, points,
                      LabelSwitch{[points](bool show) { points->setNamesVisible(show); },
                                  [points] { return points->areNamesVisible(); }});
    }
    if (!mDistances) {
        auto* distances = new DistancesRenderObject("DistancesRenderObject", settings, frame);
        distances->setDistanceSource([this] {
            return mDocument ? mDocument->distances() : DistancesRenderObject::DistanceList();
        });
        mDistances = distances;
        setDisplayAid(RenderObjectType::Distances, distances,
                      LabelSwitch{[distances](bool show) { distances->setTextVisible(show); },
                                  [distances] { return distances->isTextVisible(); }});
    }
    followCameraOfView();
}

void RenderDocument::followCameraOfView()
{
    OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr;
    if (mBoxEditor->object() && controller)
        mBoxEditor->object()->setCamera(controller->camera());
}

bool RenderDocument::isBoundingBoxVisible() const { return isAidVisible(RenderObjectType::BoundingBox); }
bool RenderDocument::isGridVisible() const { return isAidVisible(RenderObjectType::Grid); }
bool RenderDocument::isCameraKeyPointsVisible() const { return isAidVisible(RenderObjectType::KeyPointsTracker); }
bool RenderDocument::isControlPointsVisible() const { return isAidVisible(RenderObjectType::ControlPoints); }
bool RenderDocument::isControlDistancesVisible() const { return isAidVisible(RenderObjectType::Distances); }
bool RenderDocument::isControlPointsNameVisible() const { return aidLabels(RenderObjectType::ControlPoints); }
bool RenderDocument::isControlDistancesTextVisible() const { return aidLabels(RenderObjectType::Distances); }

void RenderDocument::setDisplayAid(int renderObjectKind, AbstractRenderObject* object, LabelSwitch labels)
{
    DisplayAid& aid = mAids[renderObjectKind];
    if (aid.object && aid.object != object) {
        if (aid.object == mGrid)
            mGrid = nullptr;
        if (aid.object == mBoxEditor->object())
            mBoxEditor->setObject(nullptr);
        if (aid.object == mControlPoints)
            mControlPoints = nullptr;
        if (aid.object == mDistances)
            mDistances = nullptr;
        destroyObject(aid.object);
    }
    aid.object = object;
    aid.labels = std::move(labels);
    if (object && !mIndex.contains(object))
        addRenderObject(object);
}

AbstractRenderObject* RenderDocument::displayAid(int renderObjectKind) const
{
    auto it = mAids.find(renderObjectKind);
    return it == mAids.end() ? nullptr : it->second.object;
}

void RenderDocument::reindexDisplayAids()
{
    for (const auto& [kind, aid] : mAids)
        if (aid.object && !mIndex.contains(aid.object))
            mIndex.insert(aid.object);
    if (mGrid)
        mGrid->setSize(renderingDouble("GridSize", 50.0));
}

void RenderDocument::setAidVisible(int renderObjectKind, bool visible)
{
    if (AbstractRenderObject* object = displayAid(renderObjectKind))
        object->setVisible(visible);
}

bool RenderDocument::isAidVisible(int renderObjectKind) const
{
    const AbstractRenderObject* object = displayAid(renderObjectKind);
    return object && object->isVisible();
}

void RenderDocument::setAidLabels(int renderObjectKind, bool visible)
{
    auto it = mAids.find(renderObjectKind);
    if (it != mAids.end() && it->second.labels.set)
        it->second.labels.set(visible);
}

bool RenderDocument::aidLabels(int renderObjectKind) const
{
    auto it = mAids.find(renderObjectKind);
    return it != mAids.end() && it->second.labels.get && it->second.labels.get();
}

void RenderDocument::showGrid(bool show) { setAidVisible(RenderObjectType::Grid, show); }
void RenderDocument::showCameraKeyPoints(bool show) { setAidVisible(RenderObjectType::KeyPointsTracker, show); }
void RenderDocument::showControlPoints(bool show) { setAidVisible(RenderObjectType::ControlPoints, show); }
void RenderDocument::showControlPointsName(bool show) { setAidLabels(RenderObjectType::ControlPoints, show); }
void RenderDocument::showControlDistances(bool show) { setAidVisible(RenderObjectType::Distances, show); }
void RenderDocument::showControlDistancesText(bool show) { setAidLabels(RenderObjectType::Distances, show); }
void RenderDocument::setBoundingBoxVisible(bool visible) { setAidVisible(RenderObjectType::BoundingBox, visible); }

void RenderDocument::showCameras(bool show)
{
    mCamerasVisible = show;
    for (AbstractRenderObject* camera : elementRenderObjects(WorkspaceObject::Camera, false))
        camera->setVisible(show);
}

RenderDocumentShowState RenderDocument::currentShowState() const
{
    RenderDocumentShowState state;
    state.controlPoints = isAidVisible(RenderObjectType::ControlPoints);
    state.controlPointNames = aidLabels(RenderObjectType::ControlPoints);
    state.controlDistances = isAidVisible(RenderObjectType::Distances);
    state.distanceTexts = aidLabels(RenderObjectType::Distances);
    state.cameras = mCamerasVisible;
    state.keyPoints = isAidVisible(RenderObjectType::KeyPointsTracker);
    state.grid = isAidVisible(RenderObjectType::Grid);
    state.boundingBox = isAidVisible(RenderObjectType::BoundingBox);
    return state;
}

void RenderDocument::applyShowState(const RenderDocumentShowState& state)
{
    setAidVisible(RenderObjectType::ControlPoints, state.controlPoints);
    setAidLabels(RenderObjectType::ControlPoints, state.controlPointNames);
    setAidVisible(RenderObjectType::Distances, state.controlDistances);
    setAidLabels(RenderObjectType::Distances, state.distanceTexts);
    setAidVisible(RenderObjectType::KeyPointsTracker, state.keyPoints);
    showCameras(state.cameras);
    setAidVisible(RenderObjectType::BoundingBox, state.boundingBox);
    setAidVisible(RenderObjectType::Grid, state.grid);
}

// ---- Visibility ----

void RenderDocument::setRenderObjectVisible(AbstractRenderObject* object, bool visible)
{
    if (!object)
        return;
    const bool wasVisible = object->isVisible();
    object->setVisible(visible);
    if (visible != wasVisible)
        emit visibilityChanged(object, visible);
    emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(object->type())));
}

void RenderDocument::showSingleRenderObject(AbstractRenderObject* object)
{
    for (AbstractRenderObject* other : renderObjects())
        setRenderObjectVisible(other, false);
    setRenderObjectVisible(object, true);
}

void RenderDocument::showOnly(AbstractRenderObject* object)
{
    for (AbstractRenderObject* other : renderObjects())
        setRenderObjectVisible(other, shownWithEveryKind(other) || other == object);
    for (SingleManualObject* ghost : mGhosts)
        ghost->setVisible(true);
    if (object)
        emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(object->type())));
}

void RenderDocument::showOnlyKind(int renderObjectKind, bool throughVisibility)
{
    for (AbstractRenderObject* other : renderObjects()) {
        const bool show = shownWithEveryKind(other) || other->type() == renderObjectKind;
        if (throughVisibility)
            setRenderObjectVisible(other, show);
        else
            other->setVisible(show);
    }
    for (SingleManualObject* ghost : mGhosts)
        ghost->setVisible(true);
    emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(renderObjectKind) | VisibilityGroup::ShowOnly));
}

void RenderDocument::showOnlyPointClouds() { showOnlyKind(RenderObjectType::PointCloud, true); }
void RenderDocument::showOnlyStereoPointClouds() { showOnlyKind(RenderObjectType::StereoPointCloud, false); }
void RenderDocument::showOnlyStereoMeshes() { showOnlyKind(RenderObjectType::StereoMesh, false); }
void RenderDocument::showOnlyStereoTexturedMeshes() { showOnlyKind(RenderObjectType::StereoTexturedMesh, false); }
void RenderDocument::showOnlyDrawingElements() { showOnlyKind(RenderObjectType::DrawingElement, false); }

void RenderDocument::showBestAvailableObjects(bool all)
{
    if (!mDocument)
        return;
    int elementKind = -1;
    void (RenderDocument::*showKind)() = nullptr;
    if (mDocument->getNumberOfStereoTexturedMeshes() > 0) {
        elementKind = WorkspaceObject::StereoTexturedMesh;
        showKind = &RenderDocument::showOnlyStereoTexturedMeshes;
    } else if (mDocument->getNumberOfStereoMeshes(true) > 0) {
        elementKind = WorkspaceObject::StereoMesh;
        showKind = &RenderDocument::showOnlyStereoMeshes;
    } else if (mDocument->getNumberOfStereoPointClouds(true) > 0) {
        elementKind = WorkspaceObject::StereoPointCloud;
        showKind = &RenderDocument::showOnlyStereoPointClouds;
    } else if (mDocument->getNumberOfPointClouds() > 0) {
        elementKind = WorkspaceObject::PointCloud;
        showKind = &RenderDocument::showOnlyPointClouds;
    } else {
        return;
    }
    if (all) {
        (this->*showKind)();
        return;
    }
    const QList<AbstractRenderObject*> objects = elementRenderObjects(elementKind, false);
    if (!objects.isEmpty())
        showOnly(objects.last());
}

// ---- Display modes ----

void RenderDocument::setMeshColour(bool enabled)
{
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false)) {
        mesh->setMeshColorEnabled(enabled);
        mesh->update(false);
    }
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false)) {
        cloud->setColorEnabled(enabled);
        cloud->update(false);
    }
    // A textured mesh's colour is its texture.
    for (StereoTexturedMeshRenderObject* mesh : stereoTexturedMeshRenderObjects(false)) {
        mesh->setColorEnabled(enabled);
        mesh->update(false);
    }
    mMeshColorEnabled = enabled;
}

void RenderDocument::enableMeshColour() { setMeshColour(true); }
void RenderDocument::disableMeshColour() { setMeshColour(false); }

void RenderDocument::enableUniformColour()
{
    int i = 0;
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false)) {
        mesh->setUniformColor(true, paletteColour(i));
        mesh->update(false);
        i = (i + 1) % 20;
    }
    int j = 0;
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false)) {
        cloud->setUniformColor(true, paletteColour(j));
        cloud->update(false);
        j = (j + 1) % 20;
    }
    mUniformColorEnabled = true;
}

void RenderDocument::disableUniformColour()
{
    const Ogre::ColourValue white(1.0f, 1.0f, 1.0f, 1.0f);
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false)) {
        mesh->setUniformColor(false, white);
        mesh->update(false);
    }
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false)) {
        cloud->setUniformColor(false, white);
        cloud->update(false);
    }
    mUniformColorEnabled = false;
}

void RenderDocument::setMeshWireframe(bool enabled)
{
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false)) {
        mesh->setWireframeEnabled(enabled);
        mesh->update(false);
    }
    for (StereoTexturedMeshRenderObject* mesh : stereoTexturedMeshRenderObjects(false)) {
        mesh->setWireframeEnabled(enabled);
        mesh->update(false);
    }
    mWireframeEnabled = enabled;
}

void RenderDocument::enableMeshWireframe() { setMeshWireframe(true); }
void RenderDocument::disableMeshWireframe() { setMeshWireframe(false); }

void RenderDocument::setLightingEnabled(bool enabled)
{
    mLightingEnabled = enabled;
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        controller->setLightEnabled(enabled);
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false)) {
        mesh->setLightingEnabled(enabled);
        mesh->update(false);
    }
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false)) {
        cloud->setLightingEnabled(enabled);
        cloud->update(false);
    }
    for (StereoTexturedMeshRenderObject* mesh : stereoTexturedMeshRenderObjects(false)) {
        mesh->setLightingEnabled(enabled);
        mesh->update(false);
    }
    emit lightingEnabledChanged(enabled);
}

void RenderDocument::setShowMeshVolume(bool enabled)
{
    mShowMeshVolumeEnabled = enabled;
    for (StereoMeshRenderObject* mesh : stereoMeshRenderObjects(false))
        mesh->setVolumeVisible(enabled);
    emit showMeshVolumeEnabledChanged(enabled);
}

void RenderDocument::setConfidenceVisualization(bool enabled)
{
    setConfidenceVisualization(enabled, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

void RenderDocument::setConfidenceVisualization(bool enabled, float minimum, float maximum)
{
    mConfidenceVisualizationEnabled = enabled;
    mConfidenceMinimum = minimum;
    mConfidenceMaximum = maximum;
    const QList<StereoPointCloudRenderObject*> clouds = stereoPointCloudRenderObjects(false);
    for (StereoPointCloudRenderObject* cloud : clouds)
        cloud->setColorRange(enabled, minimum, maximum);
    if (enabled && !clouds.isEmpty() && stereoPointCloudRenderObjects(true).isEmpty())
        showOnlyStereoPointClouds();
    emit confidenceVisualizationChanged(enabled);
}

// ---- The scene, the view and the Rendering settings ----

void RenderDocument::updateRenderingReferenceSystem()
{
    if (!mSceneAvailable || !mDocument)
        return;
    const Eigen::Vector4d q = mDocument->renderingReferenceRotation(); // x, y, z, w
    mScene->setWorldTransform(mDocument->renderingReferenceTranslation(), mDocument->renderingReferenceScale(),
                              Eigen::Quaterniond(q.w(), q.x(), q.y(), q.z()));
    if (mGrid)
        mGrid->update(true);
}

void RenderDocument::resetGridSize()
{
    if (mGrid)
        mGrid->setSize(renderingDouble("GridSize", 50.0));
}

void RenderDocument::setCameraTopSpeed(double speed)
{
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        controller->setTopSpeed(speed);
}

void RenderDocument::setCameraZoomSpeed(double speed)
{
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        controller->setZoomSpeed(speed);
}

void RenderDocument::setBackgroundColour(const Ogre::ColourValue& colour)
{
    if (Ogre::Viewport* viewport = mActiveView ? mActiveView->ogreViewport() : nullptr)
        viewport->setBackgroundColour(colour);
    if (!mSceneAvailable)
        return;
    const double gridSize = renderingDouble("GridSize", 50.0);
    mScene->sceneManager()->setFog(Ogre::FOG_LINEAR, colour, 0.0f, Ogre::Real(5.0 * gridSize),
                                   Ogre::Real(7.5 * gridSize));
}

void RenderDocument::setGridColor(const Ogre::ColourValue& colour)
{
    if (!mGrid)
        return;
    mGrid->setColour(colour);
    mGrid->update(true);
}

void RenderDocument::setPointCloudPointSize(double size)
{
    for (PointCloudRenderObject* cloud : pointCloudRenderObjects(false)) {
        cloud->setPointSize(size);
        cloud->update(true);
    }
}

void RenderDocument::setStereoPointCloudPointSize(double size)
{
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false)) {
        cloud->setPointSize(size);
        cloud->update(true);
    }
}

void RenderDocument::redrawStereoPointClouds()
{
    for (StereoPointCloudRenderObject* cloud : stereoPointCloudRenderObjects(false))
        cloud->update(true);
}

void RenderDocument::showRefenceSystemOverlay(bool show)
{
    if (mActiveView)
        mActiveView->setReferenceSystemOverlayVisible(show);
}

void RenderDocument::setReferenceSystemOverlayPosition(int position)
{
    if (mActiveView)
        mActiveView->setReferenceSystemOverlayCorner(position >= 0 && position <= 3 ? position : 2);
}

void RenderDocument::resetObjectsTransform()
{
    if (mSceneAvailable)
        mScene->resetObjectsTransform();
}

void RenderDocument::setObjectsTransform(const Eigen::Vector3d& position, const Eigen::Vector3d& rotationDegrees,
                                         const Eigen::Vector3d& scale)
{
    if (mSceneAvailable)
        mScene->setObjectsTransform(position, rotationDegrees, scale);
}

void RenderDocument::setCameraPyramidColor(const Ogre::ColourValue& colour)
{
    for (CameraRenderObject* camera : cameraRenderObjects(false)) {
        camera->setPyramidColor(colour);
        camera->update(true);
    }
}

void RenderDocument::setCameraPyramidAlpha(float alpha)
{
    for (CameraRenderObject* camera : cameraRenderObjects(false)) {
        camera->setPyramidAlpha(alpha);
        camera->update(true);
    }
}

void RenderDocument::setCameraPyramidScale(float scale)
{
    for (CameraRenderObject* camera : cameraRenderObjects(false)) {
        camera->setPyramidScale(scale);
        camera->update(true);
    }
}

void RenderDocument::setControlPointsColor(const Ogre::ColourValue& colour)
{
    if (mControlPoints)
        mControlPoints->setColor(colour);
}

void RenderDocument::setUnstructuredControlPointsColor(const Ogre::ColourValue& colour)
{
    if (mControlPoints)
        mControlPoints->setUnstructuredColor(colour);
}

void RenderDocument::setControlPointsSize(float size)
{
    if (mControlPoints)
        mControlPoints->setSize(size);
}

void RenderDocument::setControlPointsTextColor(const Ogre::ColourValue& colour)
{
    if (mControlPoints)
        mControlPoints->setTextColor(colour);
}

void RenderDocument::setControlPointsTextSize(float size)
{
    if (mControlPoints)
        mControlPoints->setTextSize(size);
}

void RenderDocument::setControlDistancesColor(const Ogre::ColourValue& colour)
{
    if (mDistances)
        mDistances->setLineColour(colour);
}

void RenderDocument::setControlDistancesTextColor(const Ogre::ColourValue& colour)
{
    if (mDistances)
        mDistances->setTextColour(colour);
}

void RenderDocument::setControlDistancesTextSize(float size)
{
    if (mDistances)
        mDistances->setTextSize(size);
}
