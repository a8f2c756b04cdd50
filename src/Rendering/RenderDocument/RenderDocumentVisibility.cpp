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
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSettingsListener.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentKinds.h"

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
                mGrid->setStyle(isEmpty(*mDocument) ? GridRenderObject::Logo : GridRenderObject::Plain);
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
bool RenderDocument::isControlPointsVisible() const { return isAidVisible(RenderObjectType::ControlPoints); }
bool RenderDocument::isControlDistancesVisible() const { return isAidVisible(RenderObjectType::Distances); }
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
        mRenderScene->removeRenderObject(aid.object);
    }
    aid.object = object;
    aid.labels = std::move(labels);
    if (object && !mRenderScene->contains(object))
        mRenderScene->addRenderObject(object);
}

AbstractRenderObject* RenderDocument::displayAid(int renderObjectKind) const
{
    auto it = mAids.find(renderObjectKind);
    return it == mAids.end() ? nullptr : it->second.object;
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
void RenderDocument::showControlDistances(bool show) { setAidVisible(RenderObjectType::Distances, show); }
void RenderDocument::showControlDistancesText(bool show) { setAidLabels(RenderObjectType::Distances, show); }
void RenderDocument::setBoundingBoxVisible(bool visible) { setAidVisible(RenderObjectType::BoundingBox, visible); }

void RenderDocument::showCameras(bool show)
{
    mCamerasVisible = show;
    for (AbstractRenderObject* camera : mRenderScene->elementRenderObjects(WorkspaceObject::Camera, false))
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
    for (AbstractRenderObject* other : mRenderScene->renderObjects())
        setRenderObjectVisible(other, false);
    setRenderObjectVisible(object, true);
}

void RenderDocument::showOnly(AbstractRenderObject* object)
{
    for (AbstractRenderObject* other : mRenderScene->renderObjects())
        setRenderObjectVisible(other, shownWithEveryKind(other) || other == object);
    for (SingleManualObject* ghost : mRenderScene->ghosts())
        ghost->setVisible(true);
    if (object)
        emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(object->type())));
}

void RenderDocument::showOnlyKind(int renderObjectKind, bool throughVisibility)
{
    for (AbstractRenderObject* other : mRenderScene->renderObjects()) {
        const bool show = shownWithEveryKind(other) || other->type() == renderObjectKind;
        if (throughVisibility)
            setRenderObjectVisible(other, show);
        else
            other->setVisible(show);
    }
    for (SingleManualObject* ghost : mRenderScene->ghosts())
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
    if (getNumberOfStereoTexturedMeshes(*mDocument) > 0) {
        elementKind = WorkspaceObject::StereoTexturedMesh;
        showKind = &RenderDocument::showOnlyStereoTexturedMeshes;
    } else if (getNumberOfStereoMeshes(*mDocument, true) > 0) {
        elementKind = WorkspaceObject::StereoMesh;
        showKind = &RenderDocument::showOnlyStereoMeshes;
    } else if (getNumberOfStereoPointClouds(*mDocument, true) > 0) {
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
    const QList<AbstractRenderObject*> objects = mRenderScene->elementRenderObjects(elementKind, false);
    if (!objects.isEmpty())
        showOnly(objects.last());
}

// ---- Display modes ----

void RenderDocument::setMeshColour(bool enabled)
{
    for (StereoMeshRenderObject* mesh : mRenderScene->stereoMeshRenderObjects(false)) {
        mesh->setMeshColorEnabled(enabled);
        mesh->update(false);
    }
    for (StereoPointCloudRenderObject* cloud : mRenderScene->stereoPointCloudRenderObjects(false)) {
        cloud->setColorEnabled(enabled);
        cloud->update(false);
    }
    // A textured mesh's colour is its texture.
    for (StereoTexturedMeshRenderObject* mesh : mRenderScene->stereoTexturedMeshRenderObjects(false)) {
        mesh->setColorEnabled(enabled);
        mesh->update(false);
    }
    mMeshColorEnabled = enabled;
}

void RenderDocument::setUniformColour(bool enabled)
{
    const Ogre::ColourValue white(1.0f, 1.0f, 1.0f, 1.0f);
    int i = 0;
    for (StereoMeshRenderObject* mesh : mRenderScene->stereoMeshRenderObjects(false)) {
        mesh->setUniformColor(enabled, enabled ? paletteColour(i) : white);
        mesh->update(false);
        i = (i + 1) % 20;
    }
    int j = 0;
    for (StereoPointCloudRenderObject* cloud : mRenderScene->stereoPointCloudRenderObjects(false)) {
        cloud->setUniformColor(enabled, enabled ? paletteColour(j) : white);
        cloud->update(false);
        j = (j + 1) % 20;
    }
    mUniformColorEnabled = enabled;
}

void RenderDocument::setMeshWireframe(bool enabled)
{
    for (StereoMeshRenderObject* mesh : mRenderScene->stereoMeshRenderObjects(false)) {
        mesh->setWireframeEnabled(enabled);
        mesh->update(false);
    }
    for (StereoTexturedMeshRenderObject* mesh : mRenderScene->stereoTexturedMeshRenderObjects(false)) {
        mesh->setWireframeEnabled(enabled);
        mesh->update(false);
    }
    mWireframeEnabled = enabled;
}

void RenderDocument::setLightingEnabled(bool enabled)
{
    mLightingEnabled = enabled;
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        controller->setLightEnabled(enabled);
    for (StereoMeshRenderObject* mesh : mRenderScene->stereoMeshRenderObjects(false)) {
        mesh->setLightingEnabled(enabled);
        mesh->update(false);
    }
    for (StereoPointCloudRenderObject* cloud : mRenderScene->stereoPointCloudRenderObjects(false)) {
        cloud->setLightingEnabled(enabled);
        cloud->update(false);
    }
    for (StereoTexturedMeshRenderObject* mesh : mRenderScene->stereoTexturedMeshRenderObjects(false)) {
        mesh->setLightingEnabled(enabled);
        mesh->update(false);
    }
    emit lightingEnabledChanged(enabled);
}

void RenderDocument::setShowMeshVolume(bool enabled)
{
    mShowMeshVolumeEnabled = enabled;
    for (StereoMeshRenderObject* mesh : mRenderScene->stereoMeshRenderObjects(false))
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
    const QList<StereoPointCloudRenderObject*> clouds = mRenderScene->stereoPointCloudRenderObjects(false);
    for (StereoPointCloudRenderObject* cloud : clouds)
        cloud->setColorRange(enabled, minimum, maximum);
    if (enabled && !clouds.isEmpty() && mRenderScene->stereoPointCloudRenderObjects(true).isEmpty())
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

void RenderDocument::redrawStereoPointClouds()
{
    for (StereoPointCloudRenderObject* cloud : mRenderScene->stereoPointCloudRenderObjects(false))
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

// ---- Display options ----

const DisplayOptions& RenderDocument::displayOptions() const { return *mDisplayOptions; }

void RenderDocument::setDisplayOptions(const DisplayOptions& options)
{
    DisplayOptions& current = *mDisplayOptions;
    bool changed = false;
    // Whether the field is set and differs from the one applied; takes it.
    auto take = [&changed](auto& applied, const auto& wanted) {
        if (!wanted || applied == wanted)
            return false;
        applied = wanted;
        changed = true;
        return true;
    };
    OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr;
    if (take(current.cameraTopSpeed, options.cameraTopSpeed) && controller)
        controller->setTopSpeed(*current.cameraTopSpeed);
    if (take(current.cameraZoomSpeed, options.cameraZoomSpeed) && controller)
        controller->setZoomSpeed(*current.cameraZoomSpeed);
    if (take(current.backgroundColour, options.backgroundColour)) {
        const Ogre::ColourValue colour = *current.backgroundColour;
        if (Ogre::Viewport* viewport = mActiveView ? mActiveView->ogreViewport() : nullptr)
            viewport->setBackgroundColour(colour);
        if (mSceneAvailable) {
            const double gridSize = renderingDouble("GridSize", 50.0);
            mScene->sceneManager()->setFog(Ogre::FOG_LINEAR, colour, 0.0f, Ogre::Real(5.0 * gridSize),
                                           Ogre::Real(7.5 * gridSize));
        }
    }
    if (take(current.gridColour, options.gridColour) && mGrid) {
        mGrid->setColour(*current.gridColour);
        mGrid->update(true);
    }
    if (take(current.pointCloudPointSize, options.pointCloudPointSize))
        for (PointCloudRenderObject* cloud : mRenderScene->pointCloudRenderObjects(false)) {
            cloud->setPointSize(*current.pointCloudPointSize);
            cloud->update(true);
        }
    if (take(current.stereoPointCloudPointSize, options.stereoPointCloudPointSize))
        for (StereoPointCloudRenderObject* cloud : mRenderScene->stereoPointCloudRenderObjects(false)) {
            cloud->setPointSize(*current.stereoPointCloudPointSize);
            cloud->update(true);
        }
    const bool pyramidColour = take(current.cameraPyramidColour, options.cameraPyramidColour);
    const bool pyramidAlpha = take(current.cameraPyramidAlpha, options.cameraPyramidAlpha);
    const bool pyramidScale = take(current.cameraPyramidScale, options.cameraPyramidScale);
    if (pyramidColour || pyramidAlpha || pyramidScale)
        for (CameraRenderObject* camera : mRenderScene->cameraRenderObjects(false)) {
            if (pyramidColour)
                camera->setPyramidColor(*current.cameraPyramidColour);
            if (pyramidAlpha)
                camera->setPyramidAlpha(*current.cameraPyramidAlpha);
            if (pyramidScale)
                camera->setPyramidScale(*current.cameraPyramidScale);
            camera->update(true);
        }
    if (take(current.controlPointsColour, options.controlPointsColour) && mControlPoints)
        mControlPoints->setColor(*current.controlPointsColour);
    if (take(current.unstructuredControlPointsColour, options.unstructuredControlPointsColour) && mControlPoints)
        mControlPoints->setUnstructuredColor(*current.unstructuredControlPointsColour);
    if (take(current.controlPointsSize, options.controlPointsSize) && mControlPoints)
        mControlPoints->setSize(*current.controlPointsSize);
    if (take(current.controlPointsTextColour, options.controlPointsTextColour) && mControlPoints)
        mControlPoints->setTextColor(*current.controlPointsTextColour);
    if (take(current.controlPointsTextSize, options.controlPointsTextSize) && mControlPoints)
        mControlPoints->setTextSize(*current.controlPointsTextSize);
    if (take(current.controlDistancesColour, options.controlDistancesColour) && mDistances)
        mDistances->setLineColour(*current.controlDistancesColour);
    if (take(current.controlDistancesTextColour, options.controlDistancesTextColour) && mDistances)
        mDistances->setTextColour(*current.controlDistancesTextColour);
    if (take(current.controlDistancesTextSize, options.controlDistancesTextSize) && mDistances)
        mDistances->setTextSize(*current.controlDistancesTextSize);
    if (changed)
        emit displayOptionsChanged();
}
