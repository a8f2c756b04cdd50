// The display side of the render document: which render objects are
// visible, the show-only operations, the fixed display aids, and the
// display options that reach the objects and the active view.
#include <QString>

#include <OgreColourValue.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/GridRenderObject.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewDepth.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSetting.h"
#include "Rendering/RenderingSettingsListener.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Decides what the 3-D view shows and how it looks. setUpDisplayAids() creates the fixed aids and
// registers them through setDisplayAid() in mAids, where the option code finds them again by kind.
// The show-only operations walk the objects of the render scene and report through
// visibilityChanged(), with the visibility group worked out here from the object's kind.
// setDisplayOptions() applies the options that are set to the objects, the controller and the
// active view and remembers most of them in mDisplayOptions. displayOptions() joins that record
// with the state that lives in the aids themselves.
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
    // Cameras, ghosts and the display aids have no group of their own and end here.
    default:
        return None;
    }
}

namespace {

// Cameras and ghosts stay visible in both show-only operations, whatever object or kind was asked
// for.
bool shownWithEveryKind(const AbstractRenderObject* object)
{
    return object->type() == RenderObjectType::Camera || object->type() == RenderObjectType::Ghost;
}

Ogre::ColourValue settingColour(const VeskCore::Settings* settings, const char* key, const char* fallback)
{
    return RenderingSettingsListener::colourOf(QString::fromStdString(RenderingSetting::text(settings, key, fallback)));
}

} // namespace

// ---- Fixed display aids ----

void RenderDocument::setUpDisplayAids()
{
    // May be null: the helpers below take it with a fallback, and stored() tests it before use.
    const VeskCore::Settings* settings = mContext.settings();
    const RenderFrame* frame = &mScene->renderFrame();
    // Each aid is created only if it is still missing, so this method can run again and adds just
    // what could not be made before, such as the key points when no tracker was there.
    if (!displayAid(RenderObjectType::Grid)) {
        auto* grid = new GridRenderObject(*mScene);
        grid->setName("Grid");
        grid->setColour(settingColour(settings, "GridColor", "#666666"));
        grid->setSize(RenderingSetting::number(settings, "GridSize", 50.0));
        setDisplayAid(RenderObjectType::Grid, grid);
        grid->setVisible(RenderingSetting::flag(settings, "ShowGrid", true));
        // The logo style while the workspace holds no results.
        auto followContent = [this] {
            // Looked up at each call instead of captured, because setDisplayAid() can replace the
            // grid while the connections below live on.
            auto* grid = dynamic_cast<GridRenderObject*>(displayAid(RenderObjectType::Grid));
            if (grid && mDocument)
                grid->setStyle(isEmpty(*mDocument) ? GridRenderObject::Logo : GridRenderObject::Plain);
        };
        // Called once by hand, since the signals report later changes only and the grid needs a
        // style now.
        followContent();
        connect(mDocument, &WorkspaceDocument::changed, this, followContent);
        connect(mDocument, &WorkspaceDocument::elementAdded, this, followContent);
        connect(mDocument, &WorkspaceDocument::cleaned, this, followContent);
    }
    auto stored = [settings](const char* key) { return settings && settings->contains("Rendering", key); };
    if (!mBoxEditor->object()) {
        auto* box = new BoundingBoxRenderObject(frame);
        box->setName("BoundingBox");
        mBoxEditor->setObject(box);
        setDisplayAid(RenderObjectType::BoundingBox, box);
        box->update(true);
        box->setVisible(false);
        // The two colours are taken as a pair: with only one of them stored, the box keeps the
        // colours it was built with.
        if (stored("BBBorderColor") && stored("BBColor")) {
            box->setBorderColour(settingColour(settings, "BBBorderColor", ""));
            box->setBoxColour(settingColour(settings, "BBColor", ""));
        }
        // The limit is twice the grid size, so a stored size of 50 allows a box of 100. Without a
        // stored size the box keeps its own limit, although the grid itself falls back to 50.
        if (stored("GridSize"))
            box->setMaximumSize(float(2.0 * settings->getDouble("Rendering", "GridSize")));
        mBoxEditor->showDocumentBox();
    }
    if (!displayAid(RenderObjectType::ControlPoints)) {
        auto* points = new ControlPointsRenderObject("ControlPointsRenderer", settings, frame);
        // The source asks for the document's points at each call and gives an empty list when
        // there is no document.
        points->setControlPointSource([this] {
            return mDocument ? mDocument->controlPoints() : ControlPointsRenderObject::PointList();
        });
        // The label switch lets the option code turn the names on and off and read them back
        // without knowing the class of the aid.
        setDisplayAid(RenderObjectType::ControlPoints, points,
                      LabelSwitch{[points](bool show) { points->setNamesVisible(show); },
                                  [points] { return points->areNamesVisible(); }});
    }
    if (!displayAid(RenderObjectType::Distances)) {
        auto* distances = new DistancesRenderObject("DistancesRenderObject", settings, frame);
        distances->setDistanceSource([this] {
            return mDocument ? mDocument->distances() : DistancesRenderObject::DistanceList();
        });
        setDisplayAid(RenderObjectType::Distances, distances,
                      LabelSwitch{[distances](bool show) { distances->setTextVisible(show); },
                                  [distances] { return distances->isTextVisible(); }});
    }
    // The box looks through the view's camera.
    OgreCameraController* controller =
        mViewport->activeView() ? mViewport->activeView()->cameraController() : nullptr;
    // Outside the creation block on purpose: the box gets the present controller's camera at each
    // call, also when it was created earlier, before there was a controller.
    if (mBoxEditor->object() && controller)
        mBoxEditor->object()->setCamera(controller->camera());
    CameraKeyPointsTracker* tracker = mViewport->cameraKeyPointsTracker();
    if (!displayAid(RenderObjectType::KeyPointsTracker) && tracker) {
        auto* keyPoints = new KeyPointsTrackerRenderObject(tracker, frame);
        // The gizmo goes through the view's one slot, so the mouse can drag it.
        keyPoints->setGizmoSlot([this](TransformsRenderTool* tool) { return mTransformsTools->acquire(tool); },
                                [this](TransformsRenderTool* tool) { return mTransformsTools->release(tool); });
        // Added hidden; the document's key-point flag shows it.
        setDisplayAid(RenderObjectType::KeyPointsTracker, keyPoints);
        // The marker size of the new object is its own fallback, so a missing setting changes
        // nothing.
        keyPoints->setMarkerSize(float(RenderingSetting::number(settings, "KeyPointsSize", keyPoints->markerSize())));
        keyPoints->setColour(settingColour(settings, "KeyPointsColor", "#666600"));
    }
    // Created once, and only when there is a way to subscribe to settings. As a child of this
    // document it is deleted with it.
    if (!mSettingsListener && mSubscribeSetting)
        mSettingsListener = new RenderingSettingsListener(this, mSubscribeSetting, this);
}

// Registers the object as the one aid of its kind and adds it to the render scene. A different
// object already registered is removed from the scene first. Passing null leaves an entry without
// an object, which displayAid() reports like a missing one.
void RenderDocument::setDisplayAid(int renderObjectKind, AbstractRenderObject* object, LabelSwitch labels)
{
    DisplayAid& aid = mAids[renderObjectKind];
    if (aid.object && aid.object != object) {
        // The box editor holds the same pointer, so it must drop it before the object is taken out
        // of the scene.
        if (aid.object == mBoxEditor->object())
            mBoxEditor->setObject(nullptr);
        mRenderScene->removeRenderObject(aid.object);
    }
    aid.object = object;
    // Replaced even when the object stays the same, so a call without labels clears the former
    // switch.
    aid.labels = std::move(labels);
    // Setting the same object twice must not add it to the scene a second time.
    if (object && !mRenderScene->contains(object))
        mRenderScene->addRenderObject(object);
}

AbstractRenderObject* RenderDocument::displayAid(int renderObjectKind) const
{
    // Uses find() because operator[] would insert an empty entry and is not available in a const
    // method.
    auto it = mAids.find(renderObjectKind);
    return it == mAids.end() ? nullptr : it->second.object;
}

// ---- Visibility ----

void RenderDocument::setRenderObjectVisible(AbstractRenderObject* object, bool visible)
{
    if (!object)
        return;
    // Read before the change, because the first signal is sent only when the visibility really
    // differs. The group signal below goes out on every call, also when nothing changed.
    const bool wasVisible = object->isVisible();
    object->setVisible(visible);
    if (visible != wasVisible)
        emit visibilityChanged(object, visible);
    emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(object->type())));
}

// Null is allowed and hides everything in the list except the cameras and ghosts; the closing
// signal is then left out.
void RenderDocument::showOnly(AbstractRenderObject* object)
{
    for (AbstractRenderObject* other : mRenderScene->renderObjects())
        setRenderObjectVisible(other, shownWithEveryKind(other) || other == object);
    // Ghosts are also kept in a list of their own, which is switched on separately from the render
    // objects.
    for (SingleManualObject* ghost : mRenderScene->ghosts())
        ghost->setVisible(true);
    if (object)
        emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(object->type())));
}

void RenderDocument::showOnlyKind(int renderObjectKind)
{
    // Point clouds take the path that signals each object. For the other kinds the objects are
    // switched silently, and listeners learn of it from the one signal at the end.
    const bool throughVisibility = renderObjectKind == RenderObjectType::PointCloud;
    for (AbstractRenderObject* other : mRenderScene->renderObjects()) {
        const bool show = shownWithEveryKind(other) || other->type() == renderObjectKind;
        if (throughVisibility)
            setRenderObjectVisible(other, show);
        else
            other->setVisible(show);
    }
    for (SingleManualObject* ghost : mRenderScene->ghosts())
        ghost->setVisible(true);
    // The ShowOnly bit is added to the group so that a listener can tell this from the signal for
    // a single object.
    emit visibilityChanged(VisibilityGroups(VisibilityGroup::ofKind(renderObjectKind) | VisibilityGroup::ShowOnly));
}

// Picks the most finished result the document has, in the order textured mesh, mesh, stereo point
// cloud, point cloud. With no textured mesh, two meshes and five stereo clouds, the meshes win:
// all of them are shown if asked for, otherwise just the last one.
void RenderDocument::showBestAvailableObjects(bool all)
{
    if (!mDocument)
        return;
    // Workspace and renderer number their kinds separately, so both are needed: the first finds
    // the objects of an element kind, the second goes to showOnlyKind().
    int elementKind = -1;
    int objectKind = -1;
    if (getNumberOfStereoTexturedMeshes(*mDocument) > 0) {
        elementKind = WorkspaceObject::StereoTexturedMesh;
        objectKind = RenderObjectType::StereoTexturedMesh;
    } else if (getNumberOfStereoMeshes(*mDocument, true) > 0) {
        elementKind = WorkspaceObject::StereoMesh;
        objectKind = RenderObjectType::StereoMesh;
    } else if (getNumberOfStereoPointClouds(*mDocument, true) > 0) {
        elementKind = WorkspaceObject::StereoPointCloud;
        objectKind = RenderObjectType::StereoPointCloud;
    } else if (mDocument->getNumberOfPointClouds() > 0) {
        elementKind = WorkspaceObject::PointCloud;
        objectKind = RenderObjectType::PointCloud;
    } else {
        // With no results at all the visibility stays as it is.
        return;
    }
    if (all) {
        showOnlyKind(objectKind);
        return;
    }
    const QList<AbstractRenderObject*> objects = mRenderScene->elementRenderObjects(elementKind, false);
    // The document can hold an element that has no render object yet. The list is then empty and
    // the view is left alone instead of being blanked.
    if (!objects.isEmpty())
        showOnly(objects.last());
}

// ---- Display options ----

DisplayOptions RenderDocument::displayOptions() const
{
    // Starts from the remembered options and overwrites those whose truth lives in the aids, since
    // an aid can also be shown or hidden without passing through setDisplayOptions().
    DisplayOptions options = *mDisplayOptions;
    auto shown = [this](int kind) {
        const AbstractRenderObject* object = displayAid(kind);
        return object && object->isVisible();
    };
    auto labels = [this](int kind) {
        auto it = mAids.find(kind);
        // The getter is tested as well, because an aid registered without labels has an empty
        // function, and calling that would throw.
        return it != mAids.end() && it->second.labels.get && it->second.labels.get();
    };
    // These fields are set in every result: an aid that does not exist reads as hidden, not as
    // unset.
    options.controlPoints = shown(RenderObjectType::ControlPoints);
    options.controlPointNames = labels(RenderObjectType::ControlPoints);
    options.controlDistances = shown(RenderObjectType::Distances);
    options.distanceTexts = labels(RenderObjectType::Distances);
    options.keyPoints = shown(RenderObjectType::KeyPointsTracker);
    options.grid = shown(RenderObjectType::Grid);
    options.boundingBox = shown(RenderObjectType::BoundingBox);
    return options;
}

// Applies the options that hold a value and leaves the others alone, so a caller can send a single
// change. Values are remembered even when the object they belong to is missing.
void RenderDocument::setDisplayOptions(const DisplayOptions& options)
{
    DisplayOptions& current = *mDisplayOptions;
    bool changed = false;
    // A display mode, a shown aid or the overlay: applied whenever set.
    auto set = [&changed](auto& applied, const auto& wanted) {
        // No comparison with the applied value here: setting the same mode again runs through all
        // objects again, which also reaches those added since the last time.
        if (!wanted)
            return false;
        applied = wanted;
        changed = true;
        return true;
    };
    // A speed, colour or size: whether it is set and differs from the one
    // applied; takes it.
    auto take = [&changed](auto& applied, const auto& wanted) {
        // An option never applied is empty and so differs from any wanted value. With 2 applied, a
        // wanted 2 is dropped without work or signal, while a wanted 3 is taken.
        if (!wanted || applied == wanted)
            return false;
        applied = wanted;
        changed = true;
        return true;
    };
    RenderScene& objects = *mRenderScene;
    // Can be null while there is no view. The objects are still updated then, and only the calls
    // to the view and its controller are skipped.
    ActiveView* view = mViewport->activeView();
    OgreCameraController* controller = view ? view->cameraController() : nullptr;

    // Display modes.
    if (set(current.meshColours, options.meshColours)) {
        const bool enabled = *current.meshColours;
        for (StereoMeshRenderObject* mesh : objects.stereoMeshRenderObjects(false)) {
            mesh->setMeshColorEnabled(enabled);
            mesh->update(false);
        }
        for (StereoPointCloudRenderObject* cloud : objects.stereoPointCloudRenderObjects(false)) {
            cloud->setColorEnabled(enabled);
            cloud->update(false);
        }
        // A textured mesh's colour is its texture.
        for (StereoTexturedMeshRenderObject* mesh : objects.stereoTexturedMeshRenderObjects(false)) {
            mesh->setColorEnabled(enabled);
            mesh->update(false);
        }
    }
    if (set(current.uniformColours, options.uniformColours)) {
        const bool enabled = *current.uniformColours;
        const Ogre::ColourValue white(1.0f, 1.0f, 1.0f, 1.0f);
        int i = 0;
        for (StereoMeshRenderObject* mesh : objects.stereoMeshRenderObjects(false)) {
            // Each object gets the next palette colour, and after index 19 the count returns to 0,
            // so the 21st mesh looks like the first. Switching off passes white.
            mesh->setUniformColor(enabled, enabled ? RenderScene::paletteColour(i) : white);
            mesh->update(false);
            i = (i + 1) % 20;
        }
        // The clouds count from 0 again, so the first cloud shares its colour with the first mesh.
        int j = 0;
        for (StereoPointCloudRenderObject* cloud : objects.stereoPointCloudRenderObjects(false)) {
            cloud->setUniformColor(enabled, enabled ? RenderScene::paletteColour(j) : white);
            cloud->update(false);
            j = (j + 1) % 20;
        }
    }
    if (set(current.wireframe, options.wireframe)) {
        const bool enabled = *current.wireframe;
        for (StereoMeshRenderObject* mesh : objects.stereoMeshRenderObjects(false)) {
            mesh->setWireframeEnabled(enabled);
            mesh->update(false);
        }
        for (StereoTexturedMeshRenderObject* mesh : objects.stereoTexturedMeshRenderObjects(false)) {
            mesh->setWireframeEnabled(enabled);
            mesh->update(false);
        }
    }
    if (set(current.lighting, options.lighting)) {
        const bool enabled = *current.lighting;
        // The light belongs to the controller, while each object decides whether it reacts to it;
        // both sides are switched together.
        if (controller)
            controller->setLightEnabled(enabled);
        for (StereoMeshRenderObject* mesh : objects.stereoMeshRenderObjects(false)) {
            mesh->setLightingEnabled(enabled);
            mesh->update(false);
        }
        for (StereoPointCloudRenderObject* cloud : objects.stereoPointCloudRenderObjects(false)) {
            cloud->setLightingEnabled(enabled);
            cloud->update(false);
        }
        for (StereoTexturedMeshRenderObject* mesh : objects.stereoTexturedMeshRenderObjects(false)) {
            mesh->setLightingEnabled(enabled);
            mesh->update(false);
        }
    }
    if (set(current.meshVolumes, options.meshVolumes))
        for (StereoMeshRenderObject* mesh : objects.stereoMeshRenderObjects(false))
            mesh->setVolumeVisible(*current.meshVolumes);
    if (set(current.confidenceColours, options.confidenceColours)) {
        const ConfidenceColours confidence = *current.confidenceColours;
        const QList<StereoPointCloudRenderObject*> clouds = objects.stereoPointCloudRenderObjects(false);
        for (StereoPointCloudRenderObject* cloud : clouds)
            cloud->setColorRange(confidence.enabled, confidence.minimum, confidence.maximum);
        // Confidence colours appear on stereo point clouds, so if there are some but none is
        // shown, the view changes over to them. Switching the colours off does not bring the
        // former objects back.
        if (confidence.enabled && !clouds.isEmpty() && objects.stereoPointCloudRenderObjects(true).isEmpty())
            showOnlyKind(RenderObjectType::StereoPointCloud);
    }

    // Shown aids (their state lives in their objects), the cameras and the
    // overlay.
    auto showAid = [&](int kind, const std::optional<bool>& wanted) {
        if (!wanted)
            return;
        // Counts as a change even when the aid is missing or already in that state, so the signal
        // at the end is still sent.
        changed = true;
        if (AbstractRenderObject* object = displayAid(kind))
            object->setVisible(*wanted);
    };
    auto showLabels = [&](int kind, const std::optional<bool>& wanted) {
        if (!wanted)
            return;
        changed = true;
        auto it = mAids.find(kind);
        // Goes through the stored switch, so aids without labels are passed over.
        if (it != mAids.end() && it->second.labels.set)
            it->second.labels.set(*wanted);
    };
    showAid(RenderObjectType::ControlPoints, options.controlPoints);
    showLabels(RenderObjectType::ControlPoints, options.controlPointNames);
    showAid(RenderObjectType::Distances, options.controlDistances);
    showLabels(RenderObjectType::Distances, options.distanceTexts);
    showAid(RenderObjectType::KeyPointsTracker, options.keyPoints);
    // Cameras are elements of the workspace and not one fixed aid, so their state is remembered in
    // the options and applied to each of them.
    if (set(current.cameras, options.cameras))
        for (AbstractRenderObject* camera : objects.elementRenderObjects(WorkspaceObject::Camera, false))
            camera->setVisible(*current.cameras);
    showAid(RenderObjectType::BoundingBox, options.boundingBox);
    showAid(RenderObjectType::Grid, options.grid);
    if (set(current.referenceSystemOverlay, options.referenceSystemOverlay) && view)
        view->setReferenceSystemOverlayVisible(*current.referenceSystemOverlay);
    if (options.referenceSystemCorner) {
        // Corners run from 0 to 3 and anything else becomes 2: a wanted 7 or -1 is remembered and
        // applied as 2.
        const int corner = *options.referenceSystemCorner;
        set(current.referenceSystemCorner, std::optional<int>(corner >= 0 && corner <= 3 ? corner : 2));
        if (view)
            view->setReferenceSystemOverlayCorner(*current.referenceSystemCorner);
    }

    // Speeds, colours and sizes.
    if (take(current.cameraTopSpeed, options.cameraTopSpeed) && controller)
        controller->setTopSpeed(*current.cameraTopSpeed);
    // The order of the two tests matters, here and below: take() runs first, so the value is
    // remembered even when there is no controller, grid or other receiver.
    if (take(current.cameraZoomSpeed, options.cameraZoomSpeed) && controller)
        controller->setZoomSpeed(*current.cameraZoomSpeed);
    if (take(current.backgroundColour, options.backgroundColour)) {
        const Ogre::ColourValue colour = *current.backgroundColour;
        if (Ogre::Viewport* viewport = view ? view->ogreViewport() : nullptr)
            viewport->setBackgroundColour(colour);
        // The fog takes the background colour, so that distant objects fade into it; a new
        // background with the old fog would leave them standing out.
        if (isSceneAvailable())
            ViewDepth::applyFog(*mScene->sceneManager(), colour, viewDepthScale());
    }
    // Null when there is no grid; the cast also guards against an aid of another class under this
    // kind.
    auto* grid = dynamic_cast<GridRenderObject*>(displayAid(RenderObjectType::Grid));
    if (take(current.gridColour, options.gridColour) && grid) {
        grid->setColour(*current.gridColour);
        grid->update(true);
    }
    if (take(current.pointCloudPointSize, options.pointCloudPointSize))
        for (PointCloudRenderObject* cloud : objects.pointCloudRenderObjects(false)) {
            cloud->setPointSize(*current.pointCloudPointSize);
            cloud->update(true);
        }
    if (take(current.stereoPointCloudPointSize, options.stereoPointCloudPointSize))
        for (StereoPointCloudRenderObject* cloud : objects.stereoPointCloudRenderObjects(false)) {
            cloud->setPointSize(*current.stereoPointCloudPointSize);
            cloud->update(true);
        }
    // Taken one by one before the test below. Inside a chain of || the first success would skip
    // the others, and a new alpha sent along with a new colour would be lost.
    const bool pyramidColour = take(current.cameraPyramidColour, options.cameraPyramidColour);
    const bool pyramidAlpha = take(current.cameraPyramidAlpha, options.cameraPyramidAlpha);
    const bool pyramidScale = take(current.cameraPyramidScale, options.cameraPyramidScale);
    if (pyramidColour || pyramidAlpha || pyramidScale)
        for (CameraRenderObject* camera : objects.cameraRenderObjects(false)) {
            if (pyramidColour)
                camera->setPyramidColor(*current.cameraPyramidColour);
            if (pyramidAlpha)
                camera->setPyramidAlpha(*current.cameraPyramidAlpha);
            if (pyramidScale)
                camera->setPyramidScale(*current.cameraPyramidScale);
            // One update per camera covers all three values, however many of them changed.
            camera->update(true);
        }
    // The colours and sizes below are remembered without this aid too, but reach it only if it
    // exists.
    auto* points = dynamic_cast<ControlPointsRenderObject*>(displayAid(RenderObjectType::ControlPoints));
    if (take(current.controlPointsColour, options.controlPointsColour) && points)
        points->setColor(*current.controlPointsColour);
    if (take(current.unstructuredControlPointsColour, options.unstructuredControlPointsColour) && points)
        points->setUnstructuredColor(*current.unstructuredControlPointsColour);
    if (take(current.controlPointsSize, options.controlPointsSize) && points)
        points->setSize(*current.controlPointsSize);
    if (take(current.controlPointsTextColour, options.controlPointsTextColour) && points)
        points->setTextColor(*current.controlPointsTextColour);
    if (take(current.controlPointsTextSize, options.controlPointsTextSize) && points)
        points->setTextSize(*current.controlPointsTextSize);
    // Looked up once for the three options that follow and handled like the control points above.
    auto* distances = dynamic_cast<DistancesRenderObject*>(displayAid(RenderObjectType::Distances));
    if (take(current.controlDistancesColour, options.controlDistancesColour) && distances)
        distances->setLineColour(*current.controlDistancesColour);
    if (take(current.controlDistancesTextColour, options.controlDistancesTextColour) && distances)
        distances->setTextColour(*current.controlDistancesTextColour);
    if (take(current.controlDistancesTextSize, options.controlDistancesTextSize) && distances)
        distances->setTextSize(*current.controlDistancesTextSize);
    // Sent once per call and after everything is applied, so a listener that reads
    // displayOptions() sees the finished state and not a half-applied one.
    if (changed)
        emit displayOptionsChanged();
}
