#pragma once
// The 3-D scene of the open project: owns the OGRE scene and a facade over
// its parts: the render objects (RenderScene), the view with its render
// loop (ViewportController), off-screen captures (SceneCapture), picking
// (ScenePicker), the workspace box (WorkspaceBoxEditor), the gizmo slot
// (TransformsToolSlot) and how everything is drawn (DisplayOptions). It is
// the render side of the model's WorkspaceView seam (install it in the
// application context).
//
// Start-up: construct, initializeOgre, viewport().createRenderWindow or
// createViewport, initializeScene. When OGRE cannot start, a notice is shown
// once, the scene is never set up and the document goes on without drawing
// anything. GUI thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include <Eigen/Core>

#include "Rendering/RenderDocument/VisibilityGroups.h"
#include "Rendering/SettingsSubscriber.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

class AbstractRenderObject;
class ApplicationContext;
struct DisplayOptions;
class OgreScene;
class RenderingSettingsListener;
class RenderScene;
class SceneCapture;
class ScenePicker;
class TransformsToolSlot;
class ViewportController;
class WorkspaceBoxEditor;
class WorkspaceCamera;

// The mouse under a press or a move: its widget pixel and the world ray
// through it (not in workspace coordinates).
struct ViewPick {
    double x = 0.0;
    double y = 0.0;
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = -Eigen::Vector3d::UnitZ();
};

class RenderDocument : public QObject, public WorkspaceView {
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
    // Loads the resources from the folder, makes the display aids and the
    // view's overlays and starts the render loop; nothing without OGRE.
    // Before the first render window it waits for that window.
    void initializeScene(const std::string& assetFolder);
    // Where OGRE's log lines go (before initializeOgre); empty: the log.
    void setLogSink(std::function<void(const std::string&)> sink);
    // Connects a full settings key ("Rendering/GridColor") to a slot of the
    // receiver taking the key's new QVariant; the Rendering settings
    // listener is made with it when the scene is set up.
    void setSettingsSubscriber(SettingsSubscriber subscriber) { mSubscribeSetting = std::move(subscriber); }
    // What clearSelection runs (the selection highlight installs one).
    void setSelectionClearer(std::function<void()> clearer) { mSelectionClearer = std::move(clearer); }

    WorkspaceDocument* document() const { return mDocument; }
    // The document's context: the settings, the prompts.
    ApplicationContext& context() const { return mContext; }
    // Null until OGRE has started, and when it could not.
    OgreScene* ogreScene() const;

    // The parts. The view: windows, camera, active view, render loop.
    ViewportController& viewport() const { return *mViewport; }
    // The render objects: the elements', the ghosts and those tools add.
    RenderScene& scene() const { return *mRenderScene; }
    // Off-screen captures of the active view.
    SceneCapture& capture() const { return *mCapture; }
    // The workspace box and its editing with the mouse.
    WorkspaceBoxEditor& boxEditor() const { return *mBoxEditor; }
    // The one move, rotate and scale gizmo.
    TransformsToolSlot& transformsTools() const { return *mTransformsTools; }
    // Picking and the object marked under the mouse.
    ScenePicker& picker() const { return *mPicker; }

    // How everything is drawn, the shown display aids read from their
    // objects (false for one not made yet).
    DisplayOptions displayOptions() const;
    // Applies the options' set fields (see DisplayOptions) and announces a
    // change once.
    void setDisplayOptions(const DisplayOptions& options);

    // A fixed display aid of that kind (RenderObjectType: control points,
    // distances, key points, bounding box, grid), owned and attached by the
    // document; the one already there goes. The label switch (names of the
    // control points, texts of the distances) is optional.
    struct LabelSwitch {
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    void setDisplayAid(int renderObjectKind, AbstractRenderObject* object, LabelSwitch labels = LabelSwitch());
    // Null until the scene is set up (the key points: with a tracker).
    AbstractRenderObject* displayAid(int renderObjectKind) const;

    // Null does nothing; the per-object signal only on a change, the group
    // signal always.
    void setRenderObjectVisible(AbstractRenderObject* object, bool visible);
    // Cameras, ghosts and the object (all others hidden, the fixed aids
    // too); null shows only cameras and ghosts.
    void showOnly(AbstractRenderObject* object);
    // Cameras, ghosts and every object of that RenderObjectType; the sparse
    // clouds through setRenderObjectVisible (with its signals).
    void showOnlyKind(int renderObjectKind);
    // Mesh volumes off, then every object, the control points, the
    // distances and the drawing elements redrawn.
    void updateAllRenderObjects();
    // The document's rendering reference system into the scene, relative to
    // the one of a new project (Application/UpAxis), which draws the project
    // as it is; followed on every change of the document's.
    void updateRenderingReferenceSystem();
    // The fog and the far clip for the project's box (ViewDepth), or for
    // its clouds and meshes while it has no box of its own; followed on
    // every change of the box and as elements come and go.
    double viewDepthScale() const;
    void updateViewDepth();

    // ---- WorkspaceView: the model layer's names of these operations ----
    void clearScene() override;
    // The active view's default view.
    void resetView() override;
    // The most processed kind present: all of it, or its last object alone.
    void showBestAvailableObjects(bool all) override;
    // showOnly with the element's render object; nothing without one.
    void showOnly(const WorkspaceObject& element) override;
    void clearSelection() override;
    // DisplayOptions::lighting and DisplayOptions::meshVolumes.
    void setLightingEnabled(bool enabled) override;
    void setShowMeshVolume(bool enabled) override;
    // The view's render loop.
    void startRendering() override;
    void stopRendering() override;
    bool isRenderingStopped() const override;
    void holdFrames(bool hold) override;
    // The element's render object, as scene() has it.
    AbstractRenderObject* renderObject(const WorkspaceObject& element) const override;
    // ---- end of WorkspaceView ----

signals:
    void initialized();
    // The camera the active view looks through is about to leave the
    // workspace; receivers may move the view to another camera before the
    // view forgets it.
    void currentCameraAboutToBeRemoved(WorkspaceCamera* camera);
    void visibilityChanged(AbstractRenderObject* renderObject, bool isVisible);
    void visibilityChanged(VisibilityGroups groups);
    void displayOptionsChanged();

private:
    // The registry reads the display options and the settings for the
    // objects it makes.
    friend class RenderScene;

    // The grid, the box, the control points, the distances and the key
    // points, once, with their settings.
    void setUpDisplayAids();

    QPointer<WorkspaceDocument> mDocument;
    ApplicationContext& mContext;
    std::unique_ptr<OgreScene> mScene;
    std::unique_ptr<DisplayOptions> mDisplayOptions;
    std::unique_ptr<ViewportController> mViewport;
    std::unique_ptr<ScenePicker> mPicker;
    std::unique_ptr<SceneCapture> mCapture;
    std::unique_ptr<WorkspaceBoxEditor> mBoxEditor;
    std::unique_ptr<TransformsToolSlot> mTransformsTools;
    std::unique_ptr<RenderScene> mRenderScene;
    struct DisplayAid {
        AbstractRenderObject* object = nullptr;
        LabelSwitch labels;
    };
    std::map<int, DisplayAid> mAids;
    std::optional<std::string> mPendingAssetFolder;
    SettingsSubscriber mSubscribeSetting;
    RenderingSettingsListener* mSettingsListener = nullptr;
    std::function<void()> mSelectionClearer;
};
