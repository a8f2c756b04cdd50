/*
 * Builds the workflow menu and keeps its later steps enabled by what the workspace document holds.
 * Each change of the document runs allowedSteps, a plain function of the document, and its reasons
 * go to the actions, where an empty reason means enabled. A step then opens its wizard on the
 * stack and runs it modally; the three later wizards share runWizard, which stops when photos are
 * missing.
 */
#include "Interface/Shell/ProjectsMenu.h"

#include "Interface/Common/DialogRunner.h"
#include "DozuViD/Camera.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Wizards/MeshWizard.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/StereoWizard.h"
#include "Interface/Wizards/TexturedMeshWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

ProjectsMenu::Steps ProjectsMenu::allowedSteps(const WorkspaceDocument& document)
{
    Steps steps;
    const QVector<WorkspaceCameraPtr> oriented = document.getCameras(false);
    // This gate comes before the finer ones: a project with 2 oriented cameras is refused every
    // later step, even if it already holds a mesh. The one reason is copied to all three texts.
    if (oriented.size() < 3 || document.getNumberOfPointClouds() == 0) {
        steps.whyNotDenseCloud = ::isEmpty(document)
                                     ? tr("There is no project: start one with New Project or open one.")
                                     : tr("The project needs at least 3 oriented cameras and a sparse point cloud.");
        steps.whyNotMesh = steps.whyNotTexturedMesh = steps.whyNotDenseCloud;
        return steps;
    }
    // Counts the oriented cameras that have camera data and no bubble-view siblings. Three
    // oriented cameras of which two have siblings can pass the gate above, but give framed = 1 and
    // no dense cloud.
    int framed = 0;
    for (const WorkspaceCameraPtr& camera : oriented)
        if (camera->getCamera() && !camera->getCamera()->hasBubbleViewSiblings())
            ++framed;
    // Both steps share this test and have one text, whyNotDenseCloud, which onWorkspaceChanged
    // also gives to Add Photos.
    steps.denseCloud = steps.addPhotos = framed >= 2;
    if (!steps.denseCloud)
        steps.whyNotDenseCloud = tr("The project needs at least 2 oriented cameras with photos of their own.");
    steps.mesh = getNumberOfStereoPointClouds(document, false) > 0;
    if (!steps.mesh)
        steps.whyNotMesh = tr("The project has no dense point cloud computed from its cameras: run Dense Point "
                              "Cloud Generation first.");
    steps.texturedMesh = getNumberOfStereoMeshes(document, false) > 0;
    if (!steps.texturedMesh)
        steps.whyNotTexturedMesh = tr("The project has no mesh computed from its cameras: run Mesh Extraction first.");
    return steps;
}

ProjectsMenu::ProjectsMenu(MainWindow* parent) : Menu(parent), mWindow(parent)
{
    setIdentity(tr("&Workflow"), "ProjectsMenu");
    mNewProject = createAction("NewProject", tr("&New Project"), ":/Icons/SfMWizard.png");
    mNewProject->setToolTip(tr("Start a new reconstruction Project"));
    mDenseCloud = createAction("DenseCloud", tr("Dense Point Cloud Generation"), ":/Icons/StereoWizard.png");
    mDenseCloud->setToolTip(tr("Create a Dense point cloud from current workspace"));
    mMesh = createAction("Mesh", tr("Mesh Extraction"), ":/Icons/MeshWizard.png");
    mMesh->setToolTip(tr("Create a Triangulated Mesh starting from a dense point cloud"));
    mTexturedMesh = createAction("TexturedMesh", tr("Textured Mesh Generation"), ":/Icons/TexturedMeshWizard.png");
    mTexturedMesh->setToolTip(tr("Create a Textured Mesh"));
    mAddPhotos = createAction("AddPhotos", tr("Add Photos"), ":/Icons/AddPhotosToWS.png");
    mAddPhotos->setToolTip(tr("Add Photos"));

    addAction(mNewProject);
    addAction(mDenseCloud);
    addAction(mMesh);
    addAction(mTexturedMesh);
    addSeparator();
    addAction(mAddPhotos);

    connect(mNewProject, &QAction::triggered, this, &ProjectsMenu::newProject);
    connect(mDenseCloud, &QAction::triggered, this, &ProjectsMenu::runStereoWizard);
    connect(mMesh, &QAction::triggered, this, &ProjectsMenu::runMeshWizard);
    connect(mTexturedMesh, &QAction::triggered, this, &ProjectsMenu::runTexturedMeshWizard);
    connect(mAddPhotos, &QAction::triggered, this, &ProjectsMenu::addNewPhotos);
    connect(&parent->workspaceDocument(), &WorkspaceDocument::changed, this, &ProjectsMenu::onWorkspaceChanged);
    // The signal reports later changes, so the first state is set by hand; the argument is not
    // read.
    onWorkspaceChanged(false);
}

void ProjectsMenu::newProject()
{
    ProjectWizard wizard(mWindow->services(), false);
    wizard.restart();
    DialogRunner::run(mWindow->context(), wizard);
}

QToolBar* ProjectsMenu::createToolBar()
{
    return makeToolBar("ProjectToolBar", {mNewProject, mDenseCloud, mMesh, mTexturedMesh});
}

void ProjectsMenu::onWorkspaceChanged(bool)
{
    const Steps steps = allowedSteps(mWindow->workspaceDocument());
    // Only the texts are read here, not the flags, so allowedSteps has to fill a text whenever it
    // leaves a step's flag false.
    EntryReasons::setEnabled(mDenseCloud, steps.whyNotDenseCloud);
    EntryReasons::setEnabled(mMesh, steps.whyNotMesh);
    EntryReasons::setEnabled(mTexturedMesh, steps.whyNotTexturedMesh);
    EntryReasons::setEnabled(mAddPhotos, steps.whyNotDenseCloud);
}

bool ProjectsMenu::photosMissing() const
{
    // With an application the check goes through its warning; without one it is a plain test of
    // the document.
    if (Application* application = mWindow->application())
        return application->warnIfPhotosMissing(true);
    return !mWindow->workspaceDocument().arePhotosAvailable();
}

// The template can stay in this source file because the three slots below are its users; a wizard
// needs a constructor taking the services and a restart().
template <class Wizard>
void ProjectsMenu::runWizard()
{
    if (photosMissing())
        return;
    Wizard wizard(mWindow->services());
    wizard.restart();
    DialogRunner::run(mWindow->context(), wizard);
}

void ProjectsMenu::runStereoWizard() { runWizard<StereoWizard>(); }

void ProjectsMenu::runMeshWizard() { runWizard<MeshWizard>(); }

void ProjectsMenu::runTexturedMeshWizard() { runWizard<TexturedMeshWizard>(); }

void ProjectsMenu::addNewPhotos()
{
    // Not through runWizard, whose test is for missing photos: here projectTakesNewPhotos decides,
    // before any wizard is built.
    if (!AddNewImagesWizard::projectTakesNewPhotos(mWindow->services()))
        return;
    AddNewImagesWizard wizard(mWindow->services());
    wizard.restart();
    DialogRunner::run(mWindow->context(), wizard);
}
