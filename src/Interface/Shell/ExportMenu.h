#pragma once
// The "Export" menu of the main window and its tool bar: the export dialogs
// of the cameras and sparse cloud, dense clouds, meshes, textured meshes
// and control points, the processing report, the whole project, a PDF page
// of the 3-D view and the screenshot dialog. Whenever the project changes,
// exactly the entries whose content exists are enabled.
#include <functional>

#include <QHash>

#include "Interface/Shell/Menu.h"

class MainWindow;
class QToolBar;

class ExportMenu : public Menu {
    Q_OBJECT
public:
    explicit ExportMenu(MainWindow* parent);
    // Its tool bar, "ExportToolBar"; called once by the main window.
    QToolBar* createToolBar();

    // What the entries of other tools open, by key ("ExportMenu/<key>"):
    // "ControlPoints" (gets the list index) and "ProcessingReport". Without
    // a target the entry does nothing.
    using Target = std::function<void(int index)>;
    void setTarget(const QString& key, Target target);
    QAction* action(const QString& key) const;

public slots:
    void exportCamerasPPMsAndPoints();
    void exportMesh(int id = 0);
    void exportTexturedMesh();
    void exportStereoPointCloud(int id = 0);
    void exportControlPoints(int id = 0);
    void exportProcessingReport();
    void exportQuintarc3DProject();
    void takeScreenshot();
    void generatePDFTriggered();
    void onWorkspaceChanged(bool needToSave = false);

private:
    MainWindow* mWindow;
    QHash<QString, Target> mTargets;
    QAction* mCamerasAndPoints;
    QAction* mDenseCloud;
    QAction* mControlPoints;
    QAction* mProcessingReport;
    QAction* mProject;
    QAction* mMesh;
    QAction* mTexturedMesh;
    QAction* mScreenshot;
    QAction* mViewPdf;
};
