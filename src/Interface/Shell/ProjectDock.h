#pragma once
// The "Project" dock: the project panel (ProjectTabWidget), whose check
// boxes show and hide the elements in the 3-D view through the render
// document, and under it the project's coordinate system and unit. It turns to the page of the kind of element the 3-D view has
// just shown.
#include <QDockWidget>

class CameraWorkflow;
class CoordinateSystemLabel;
class MainWindow;
class ProjectTabWidget;
class RenderDocument;
class RenderElementVisibility;
class WorkspaceDocument;

class ProjectDock : public QDockWidget {
    Q_OBJECT
public:
    // The visibility groups of the 3-D view, as flags.
    enum VisibilityGroup {
        CameraGroup = 1,
        SparseCloudGroup = 2,
        DenseCloudGroup = 4,
        MeshGroup = 8,
        TexturedMeshGroup = 16
    };

    // The document (not owned) outlives the dock.
    explicit ProjectDock(WorkspaceDocument& document, QWidget* parent = nullptr);
    ~ProjectDock() override;

    ProjectTabWidget* tabWidget() const { return mTabWidget; }
    CoordinateSystemLabel* coordinateSystemLabel() const { return mSystem; }
    // The 3-D view's document, which comes after the window (not owned;
    // null: nothing is drawn). The dock follows its visibility groups.
    void setRenderDocument(RenderDocument* document);
    // Where the camera page's "Move Here" flies the view (not owned).
    void setCameraWorkflow(CameraWorkflow* workflow);
    // The panels' entries that reach the window: the camera page's
    // add-photos and new-project wizards, and the Scene menu's box switch
    // before the sparse page's "Adapt BB".
    void plugWindowActions(MainWindow& window);

public slots:
    // The page of the first kind set among sparse clouds, dense clouds,
    // meshes and textured meshes; else page 0 for a show-only (bit 1); else
    // the open page stays.
    void onVisibilityChanged(int groups);

private:
    RenderElementVisibility* mVisibility;
    ProjectTabWidget* mTabWidget;
    CoordinateSystemLabel* mSystem;
};
