#pragma once
// The "Workflow" menu: the steps of the reconstruction pipeline (new
// project, dense point cloud, mesh, textured mesh) and adding photos to an
// oriented project. The later steps are enabled by what the project holds.
#include <QString>

#include "Interface/Shell/Menu.h"

class MainWindow;
class QToolBar;
class WorkspaceDocument;

class ProjectsMenu : public Menu {
    Q_OBJECT
public:
    // Which later steps the project allows.
    struct Steps {
        bool denseCloud = false;
        bool mesh = false;
        bool texturedMesh = false;
        bool addPhotos = false;
        // Why a step that is not allowed is not (the first thing missing).
        QString whyNotDenseCloud;
        QString whyNotMesh;
        QString whyNotTexturedMesh;
    };
    // At least 3 oriented cameras and a sparse cloud; then dense cloud and
    // add photos with 2 oriented cameras that are not bubble views, mesh
    // with a dense cloud that has visibility, textured mesh with a mesh that
    // has visibility.
    static Steps allowedSteps(const WorkspaceDocument& document);

    explicit ProjectsMenu(MainWindow* parent);

    // "ProjectToolBar": the four pipeline steps.
    QToolBar* createToolBar();

    QAction* newProjectAction() const { return mNewProject; }
    QAction* denseCloudAction() const { return mDenseCloud; }
    QAction* meshAction() const { return mMesh; }
    QAction* texturedMeshAction() const { return mTexturedMesh; }
    QAction* addPhotosAction() const { return mAddPhotos; }

public slots:
    // The new-project wizard over the main window, run modally (through
    // the prompts) with no photographs.
    void newProject();
    void onWorkspaceChanged(bool needToSave);
    // The wizards of the later steps, run modally over the window; nothing
    // opens while the project's photos are missing.
    void runStereoWizard();
    void runMeshWizard();
    void runTexturedMeshWizard();
    // The add-photos wizard, run modally over the window when the project
    // takes new photos (AddNewImagesWizard::projectTakesNewPhotos).
    void addNewPhotos();

private:
    template <class Wizard>
    void runWizard();
    bool photosMissing() const;

    MainWindow* mWindow;
    QAction* mNewProject;
    QAction* mDenseCloud;
    QAction* mMesh;
    QAction* mTexturedMesh;
    QAction* mAddPhotos;
};
