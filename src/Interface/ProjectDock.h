#pragma once
// The "Project" dock: the project panel, a tool box with the pages Cameras,
// Sparse Point Clouds, Dense Point Clouds, Meshes and Textured Meshes. It
// turns to the page of the kind of element the 3-D view has just shown.
// Until the panels' lists exist, the pages are empty.
#include <QDockWidget>

class QToolBox;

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

    explicit ProjectDock(QWidget* parent = nullptr);

    QToolBox* tabWidget() const { return mTabWidget; }

public slots:
    // Page 0, then the page of the first kind set among sparse clouds,
    // dense clouds, meshes and textured meshes.
    void onVisibilityChanged(int groups);

private:
    QToolBox* mTabWidget;
};
