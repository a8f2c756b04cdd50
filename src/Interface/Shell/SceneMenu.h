#pragma once
// The "Scene" menu of the main window and its tool bar: how the 3-D view
// shows the project. The camera styles, the projection, the standard views
// and the view's reset; lighting, colouring, wireframe, face culling, the
// mesh volume and the show-only filters; the workspace box and its tools.
// The same actions stand in the menu, the tool bar and the 3-D view's
// context menu (createContextMenu), so check marks and enabled states are
// shared.
//
// The actions act on the render document the central widget shows
// (setRenderDocument) and on its active viewport; without them they change
// only their check marks. The box's tools and reset go through a
// SceneBoundingBox: the render document's own box, or the one installed
// with setBoundingBox. A small state machine
// keeps Light, Mesh colouring and Uniform colouring consistent: a mesh
// drawn unlit is coloured by its vertices, and the two colourings exclude
// each other. The document's contents enable the entries, re-evaluated on
// every change. GUI thread only.
#include <deque>
#include <memory>

#include <QMap>
#include <QPointer>

#include "Interface/Shell/Menu.h"

class MainWindow;
class QActionGroup;
class QToolBar;
class RenderDocument;
class SceneBoundingBox;
class ViewBoundingBox;
class WorkspaceDocument;

class SceneMenu : public Menu {
    Q_OBJECT
public:
    explicit SceneMenu(MainWindow* parent);
    ~SceneMenu() override;

    // Its tool bar, "SceneToolBar"; called once by the main window. From
    // then on the document's changes enable the entries.
    QToolBar* createToolBar();
    // The 3-D view's context menu, made anew for each use from this menu's
    // actions, with a "Show only" list of every element; it deletes itself
    // when it closes.
    QMenu* createContextMenu(QWidget* parent = nullptr);

    // The document whose view the actions act on (not owned, may be null);
    // its display flags become the check marks.
    void setRenderDocument(RenderDocument* document);
    RenderDocument* renderDocument() const;
    // The box's tools and reset (not owned, may be null). Until one is
    // installed, the menu uses the box of the render document it acts on.
    void setBoundingBox(SceneBoundingBox* box) { mBoundingBox = box; }
    SceneBoundingBox* boundingBox() const { return mBoundingBox; }

    // Triggers the action when its check mark differs from on, with every
    // effect of a click.
    void setMeshColoring(bool on);
    void setLighting(bool on);

    // The action of the key ("SceneMenu/<key>"), null for another key.
    QAction* action(const QString& key) const { return mActions.value(key, nullptr); }
    QMenu* cameraMenu() const { return mCameraMenu; }
    QMenu* renderingMenu() const { return mRenderingMenu; }
    QMenu* boundingBoxMenu() const { return mBoundingBoxMenu; }

public slots:
    void showBBox(bool show);
    void setBBoxTool(QAction* action);
    void orthographicSwitchTriggered();
    void toggleOrbitalStyle();
    void togglePivotStyle();
    void toggleFreelookStyle();
    void setUpView();
    void setDownView();
    void setLeftView();
    void setRightView();
    void setFrontView();
    void setBackView();
    void resetView();
    void onResetBB();
    void turnLightOnOffTriggered();
    void wireframeOnOffTriggered();
    void meshColorOnOffTriggered();
    void uniformColorOnOffTriggered();
    void switchVolumeToggled(bool checked);
    void cullingToggled(bool value);

private slots:
    void workspaceChanged(bool wsChangedFromLastSave);

private:
    QMenu* addSubMenu(const QString& key, const QString& title);
    QAction* add(QMenu* menu, const QString& key, const QString& text, const QString& icon, bool checkable);
    // The camera style actions: only the style's own checked.
    void checkStyle(int style);
    void setCameraStyle(int style);
    // The viewport function on the active viewport, when there is one.
    template <class Call>
    void onViewport(Call call);

    // The rendering-buttons state machine: states 1 to 4, 0 while stopped.
    void setupRenderingButtonsStateMachine();
    void enterRenderingState(int state);
    void renderingToggled(QAction* sender, bool value);
    void stopRenderingStates();
    // Disables the colourings while nothing they colour is in the project.
    void updateColourings();
    // The box's tools: enabled while the box is shown on a project, else
    // disabled with why.
    void updateBoxTools();
    void documentChangedForRenderingStates();
    // The view draws as the rendering buttons show (light, colours, uniform
    // colours).
    void showRenderingButtonsInView();

    MainWindow* mWindow;
    WorkspaceDocument& mDocument;
    QPointer<RenderDocument> mRenderDocument;
    SceneBoundingBox* mBoundingBox = nullptr;
    std::unique_ptr<ViewBoundingBox> mViewBox;
    QMap<QString, QAction*> mActions;
    QMenu* mCameraMenu = nullptr;
    QMenu* mRenderingMenu = nullptr;
    QMenu* mBoundingBoxMenu = nullptr;
    QActionGroup* mBoxTools = nullptr;

    QAction* mOrbit = nullptr;
    QAction* mPivot = nullptr;
    QAction* mFreeLook = nullptr;
    QAction* mOrthographic = nullptr;
    QAction* mLight = nullptr;
    QAction* mWireframe = nullptr;
    QAction* mMeshColor = nullptr;
    QAction* mUniformColor = nullptr;
    QAction* mCulling = nullptr;
    QAction* mVolume = nullptr;
    QAction* mBoxShow = nullptr;
    QAction* mBoxTranslate = nullptr;
    QAction* mBoxRotate = nullptr;
    QAction* mBoxScale = nullptr;
    QAction* mBoxReset = nullptr;

    int mRenderingState = 0;
    // State 1 entered on an empty workspace changed nothing: it is entered
    // again once the workspace has content.
    bool mEnteredEmpty = false;
    bool mProcessingTransition = false;
    std::deque<std::pair<QAction*, bool>> mPendingToggles;
    QList<QMetaObject::Connection> mDocumentConnections;
};
