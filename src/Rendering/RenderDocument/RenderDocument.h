#pragma once
// The 3-D scene of the open project: owns the OGRE scene and, in its
// RenderScene, one render object per drawable element and the objects
// tools hand in. It is the render side of the model's WorkspaceView seam
// (install it in the application context).
//
// Start-up: construct, initializeOgre, createRenderWindow, initializeScene.
// When OGRE cannot start, a notice is shown once, the scene is never set up
// and the document goes on without drawing anything. GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QList>
#include <QVector>
#include <QObject>
#include <QPointer>

#include <Eigen/Core>

#include "Rendering/CameraKeyPointAnimator.h"
#include "Rendering/RenderDocument/RenderDocumentShowState.h"
#include "Rendering/RenderDocument/VisibilityGroups.h"
#include "Rendering/SettingsSubscriber.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

namespace Ogre {
class ColourValue;
class RenderWindow;
} // namespace Ogre

class AbstractRenderObject;
class ActiveView;
class CameraKeyPointsTracker;
class CameraRenderObject;
class ControlPointsRenderObject;
class DistancesRenderObject;
struct DisplayOptions;
class DrawingElementRenderObject;
class GridRenderObject;
class KeyPointsTrackerRenderObject;
struct PickingRay;
class StereoTexturedMeshRenderObject;
class TransformsToolSlot;
class WorkspaceCamera;
class QVariant;
class RenderingSettingsListener;
class CameraKeyMapper;
class OgreCameraController;
class QImage;
class QTimerEvent;
class OgreScene;
class PointCloudRenderObject;
class RenderScene;
class SceneCapture;
class ScenePicker;
class SettingsQt;
class SingleManualObject;
class StereoMeshRenderObject;
class StereoPointCloudRenderObject;
class Viewport;
class WorkspaceBoxEditor;

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class Settings;
}

// The mouse under a press or a move: its widget pixel and the world ray
// through it (not in workspace coordinates).
struct ViewPick {
    double x = 0.0;
    double y = 0.0;
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = -Eigen::Vector3d::UnitZ();
};

class RenderDocument : public QObject, public WorkspaceView, private CameraKeyPointAnimator {
    Q_OBJECT
public:
    // The document (its context gives the settings and the prompts) should
    // outlive the render document.
    explicit RenderDocument(WorkspaceDocument& document, QObject* parent = nullptr);
    ~RenderDocument() override;

    // Starts OGRE; false (with the log line and one notice) when it cannot.
    // Emits initialized either way.
    bool initializeOgre(const std::string& pluginFolder);
    // Whether OGRE started: otherwise the 3-D view is unavailable.
    bool isSceneAvailable() const;
    // The render window for a native window (0: a hidden one) with the
    // background colour and fog from the Rendering settings; null without
    // OGRE or when OGRE refuses.
    Ogre::RenderWindow* createRenderWindow(std::uint64_t handle, unsigned width, unsigned height);
    // Loads the resources from the folder, makes the view's overlays and
    // starts the render loop; nothing without OGRE. Before the first render
    // window it waits for that window.
    void initializeScene(const std::string& assetFolder);

    // The active view (not owned, may be null).
    void setActiveView(ActiveView* view) { mActiveView = view; }
    ActiveView* activeView() const { return mActiveView; }

    // Where OGRE's log lines go (before initializeOgre); empty: the log.
    void setLogSink(std::function<void(const std::string&)> sink) { mLogSink = std::move(sink); }
    // The key table the camera controllers read (not owned, may be null).
    void setCameraKeyMapper(const CameraKeyMapper* keyMapper) { mKeyMapper = keyMapper; }
    // The camera animation's key points (not owned, outlives the document,
    // may be null; set before the scene is set up): it follows the
    // document's key points and writes its edits back; drawn in the scene
    // and played by the camera controllers (RenderDocumentKeyPoints.cpp).
    void setCameraKeyPointsTracker(CameraKeyPointsTracker* tracker);
    CameraKeyPointsTracker* cameraKeyPointsTracker() const { return mKeyPointsTracker; }
    // Null until the scene is set up with a tracker.
    KeyPointsTrackerRenderObject* keyPointsRenderObject() const;
    // The view of a native window (0: a hidden one of OGRE's own): its
    // render window, camera controller and viewport, which becomes the
    // active view. Null without OGRE or when the window cannot be made.
    Viewport* createViewport(std::uint64_t handle, unsigned width, unsigned height);
    Viewport* activeViewport() const { return mViewport.get(); }
    OgreCameraController* activeCameraController() const { return mController.get(); }

    // The render loop: the render tick (every 10 ms) draws a frame only when
    // one is due: while the camera moves or animates, when its pose or
    // projection or the window size differs from the last frame's, or after
    // requestFrame (every document signal, the document's own display
    // changes, the Rendering settings, a refinement step). The camera tick
    // (every 100 ms) refines the dense clouds while the camera rests.
    // Restarting stops camera motion.
    void startRendering() override;
    void stopRendering() override;
    bool isRenderingStopped() const override;
    // Frames the render tick drew in the active view's window.
    std::uint64_t framesRendered() const { return mFramesRendered; }
    // The camera ticks so far (whether or not they refined anything).
    std::uint64_t cameraTicks() const { return mCameraTicks; }
    // One frame of the active view now, between the frame events.
    void renderActiveView();
    // Off-screen captures of the active view.
    SceneCapture& capture() { return *mCapture; }

    WorkspaceDocument* document() const { return mDocument; }
    VeskCore::Settings* settings() const;
    // The same store when it is the application's kind, else null.
    SettingsQt* settingsStore() const;


    // Null until OGRE has started, and when it could not.
    OgreScene* ogreScene() const { return mSceneAvailable ? mScene.get() : nullptr; }
    // The render objects: the elements', the ghosts and those tools add.
    RenderScene& scene() { return *mRenderScene; }
    const RenderScene& scene() const { return *mRenderScene; }
    // WorkspaceView: the element's render object, as scene() has it.
    AbstractRenderObject* renderObject(const WorkspaceObject& element) const override;

    // The display flags applied to new meshes and dense clouds.
    bool isWireframeEnabled() const { return mWireframeEnabled; }
    bool isMeshColorEnabled() const { return mMeshColorEnabled; }
    bool isUniformColorEnabled() const { return mUniformColorEnabled; }
    bool isLightingEnabled() const { return mLightingEnabled; }
    bool isConfidenceVisualizationEnabled() const { return mConfidenceVisualizationEnabled; }
    bool areCamerasVisible() const { return mCamerasVisible; }
    bool isShowMeshVolumeEnabled() const { return mShowMeshVolumeEnabled; }

    // The uniform colour of the element at that position of its kind's list.
    static Ogre::ColourValue paletteColour(int position);

    // WorkspaceView.
    void clearScene() override;
    void resetView() override;
    // Runs the clearer (the selection highlight installs one).
    void clearSelection() override
    {
        if (mSelectionClearer)
            mSelectionClearer();
    }
    void setSelectionClearer(std::function<void()> clearer) { mSelectionClearer = std::move(clearer); }

    // ---- Visibility and display modes (RenderDocumentVisibility.cpp) ----

    // Connects a full settings key ("Rendering/GridColor") to a slot of
    // the receiver taking the key's new QVariant; the Rendering settings
    // listener is made with it when the scene is set up.
    using SettingsSubscriber = ::SettingsSubscriber;
    void setSettingsSubscriber(SettingsSubscriber subscriber) { mSubscribeSetting = std::move(subscriber); }
    RenderingSettingsListener* settingsListener() const { return mSettingsListener; }

    // A fixed display aid of that kind (control points, distances, key
    // points, bounding box) made elsewhere; the document owns and attaches
    // it. The label switch (names of the control points, texts of the
    // distances) is optional.
    struct LabelSwitch {
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    void setDisplayAid(int renderObjectKind, AbstractRenderObject* object, LabelSwitch labels = LabelSwitch());
    AbstractRenderObject* displayAid(int renderObjectKind) const;
    // Null until the scene is set up.
    GridRenderObject* gridRenderObject() const { return mGrid; }
    // The control points and the control distances, made when the scene is
    // set up (null before).
    ControlPointsRenderObject* controlPointsRenderObject() const { return mControlPoints; }
    DistancesRenderObject* distancesRenderObject() const { return mDistances; }
    bool isBoundingBoxVisible() const;
    bool isGridVisible() const;
    bool isControlPointsVisible() const;
    bool isControlDistancesVisible() const;
    bool isControlDistancesTextVisible() const;

    // The workspace box and its editing with the mouse.
    WorkspaceBoxEditor& boxEditor() { return *mBoxEditor; }
    const WorkspaceBoxEditor& boxEditor() const { return *mBoxEditor; }
    // The one move, rotate and scale gizmo.
    TransformsToolSlot& transformsTools() { return *mTransformsTools; }

    // Picking and the object marked under the mouse.
    ScenePicker& picker() { return *mPicker; }
    const ScenePicker& picker() const { return *mPicker; }

    // Null does nothing; the per-object signal only on a change, the group
    // signal always.
    void setRenderObjectVisible(AbstractRenderObject* object, bool visible);
    void setBoundingBoxVisible(bool visible);
    RenderDocumentShowState currentShowState() const;
    // Hides every render object, then shows the one.
    void showSingleRenderObject(AbstractRenderObject* object);
    void setLightingEnabled(bool enabled);
    // Without a range: the whole float range.
    void setConfidenceVisualization(bool enabled);
    void setConfidenceVisualization(bool enabled, float minimum, float maximum);
    // Rebuilds every dense cloud, its densification chunks under the point
    // budget of the moment included.
    void redrawStereoPointClouds();
    // The display options applied so far; setting them applies the fields
    // that are set and differ, and announces a change once.
    const DisplayOptions& displayOptions() const;
    void setDisplayOptions(const DisplayOptions& options);

public slots:
    // The render tick draws the next frame: something drawn has changed.
    void requestFrame() { mFrameRequested = true; }
    // Mesh volumes off, then every object, the control points, the
    // distances and the drawing elements redrawn.
    void updateAllRenderObjects();

    void showGrid(bool show);
    void showCameraKeyPoints(bool show);
    void showControlPoints(bool show);
    void showControlDistances(bool show);
    void showControlDistancesText(bool show);
    void showCameras(bool show);
    void applyShowState(const RenderDocumentShowState& state);
    // Cameras, ghosts and the object (all others hidden, the fixed aids
    // too); null shows only cameras and ghosts.
    void showOnly(AbstractRenderObject* object);
    void showOnlyPointClouds();
    void showOnlyStereoPointClouds();
    void showOnlyStereoMeshes();
    void showOnlyStereoTexturedMeshes();
    void showOnlyDrawingElements();
    // The most processed kind present: all of it, or its last object alone.
    void showBestAvailableObjects(bool all);
    // The display modes of meshes and dense clouds: their own colours, one
    // palette colour per element, the wireframe.
    void setMeshColour(bool enabled);
    void setUniformColour(bool enabled);
    void setMeshWireframe(bool enabled);
    void setShowMeshVolume(bool enabled);
    void showRefenceSystemOverlay(bool show);
    void setReferenceSystemOverlayPosition(int position);
    void updateRenderingReferenceSystem();

signals:
    void initialized();
    // The camera the active view looks through is about to leave the
    // workspace; receivers may move the view to another camera before the
    // view forgets it.
    void currentCameraAboutToBeRemoved(WorkspaceCamera* camera);
    void visibilityChanged(AbstractRenderObject* renderObject, bool isVisible);
    void visibilityChanged(VisibilityGroups groups);
    void confidenceVisualizationChanged(bool enabled);
    void showMeshVolumeEnabledChanged(bool enabled);
    void lightingEnabledChanged(bool enabled);
    void displayOptionsChanged();

protected:
    void timerEvent(QTimerEvent* event) override;
    // One render tick and one camera tick. A camera tick refines each
    // dense cloud by at least one step, and by further chunks until about
    // kRefinePointsPerTick points were added for every 100 ms since the
    // previous tick: a tick held up by a long frame catches up.
    void update();
    void updateCameraTimer();
    static constexpr std::uint64_t kRefinePointsPerTick = 1000000;
    // The camera's pose and projection and the window's size as drawn.
    using ViewSignature = std::array<double, 16>;
    ViewSignature viewSignature() const;
    // Every signal of the object (those it inherits from QObject aside)
    // asks for a frame.
    void requestFrameOnSignalsOf(QObject* source);

private:
    // The registry reads the display flags and the settings for the objects
    // it makes, and moves the view's target.
    friend class RenderScene;

    double renderingDouble(const char* key, double fallback) const;
    std::string renderingString(const char* key, const char* fallback) const;
    void moveCameraTarget(const Eigen::Vector3d& target);
    void showOnlyKind(int renderObjectKind, bool throughVisibility);
    void setUpDisplayAids();
    void setAidVisible(int renderObjectKind, bool visible);
    bool isAidVisible(int renderObjectKind) const;
    void setAidLabels(int renderObjectKind, bool visible);
    bool aidLabels(int renderObjectKind) const;
    bool incrementalRenderingEnabled() const;
    bool isCameraMoving() const;
    void destroyViewport();
    // The camera controller's markers, once the resources are loaded.
    void createViewportMarkers();
    // The box, the control points and the distances, once.
    void setUpFixedObjects();
    void followCameraOfView();

    // The key points' render object, once, with its settings.
    void setUpKeyPoints();

    // CameraKeyPointAnimator: the tracker's flight in the scene's world.
    float duration() const override;
    std::unique_ptr<CameraAnimation> buildAnimation(bool recording) override;

    QPointer<WorkspaceDocument> mDocument;
    ApplicationContext& mContext;
    std::unique_ptr<OgreScene> mScene;
    std::unique_ptr<DisplayOptions> mDisplayOptions;
    std::unique_ptr<ScenePicker> mPicker;
    std::unique_ptr<SceneCapture> mCapture;
    std::unique_ptr<WorkspaceBoxEditor> mBoxEditor;
    std::unique_ptr<TransformsToolSlot> mTransformsTools;
    std::unique_ptr<RenderScene> mRenderScene;
    bool mSceneAvailable = false;
    bool mNoticeShown = false;
    ActiveView* mActiveView = nullptr;
    ControlPointsRenderObject* mControlPoints = nullptr;
    DistancesRenderObject* mDistances = nullptr;
    bool mWireframeEnabled = false;
    bool mMeshColorEnabled = true;
    bool mUniformColorEnabled = false;
    bool mLightingEnabled = false;
    bool mConfidenceVisualizationEnabled = false;
    bool mCamerasVisible = true;
    bool mShowMeshVolumeEnabled = false;
    struct DisplayAid {
        AbstractRenderObject* object = nullptr;
        LabelSwitch labels;
    };
    std::map<int, DisplayAid> mAids;
    float mConfidenceMinimum = -3.4028235e38f;
    float mConfidenceMaximum = 3.4028235e38f;
    GridRenderObject* mGrid = nullptr;
    SettingsSubscriber mSubscribeSetting;
    RenderingSettingsListener* mSettingsListener = nullptr;
    std::function<void(const std::string&)> mLogSink;
    const CameraKeyMapper* mKeyMapper = nullptr;
    CameraKeyPointsTracker* mKeyPointsTracker = nullptr;
    std::unique_ptr<OgreCameraController> mController;
    std::unique_ptr<Viewport> mViewport;
    bool mHasWindow = false;
    std::optional<std::string> mPendingAssetFolder;
    bool mResourcesLoaded = false;
    bool mMarkersCreated = false;
    int mRenderTimerId = -1;
    int mCameraTimerId = -1;
    bool mFrameRequested = true;
    ViewSignature mDrawnView{};
    std::uint64_t mFramesRendered = 0;
    std::uint64_t mCameraTicks = 0;
    std::int64_t mLastCameraTickNs = -1; // steady clock
    std::function<void()> mSelectionClearer;
};
