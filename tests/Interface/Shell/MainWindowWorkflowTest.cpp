// The Workflow menu's later steps, enabled by what the project holds: the
// rule on projects of known contents, and the menu itself; Add Photos opens
// its wizard only on a project that takes new photos.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/Shell/ProjectsMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture that builds project contents piece by piece in the shared document. It keeps its own
// handles to the points and cameras, so the helpers can link later clouds and meshes to a camera
// added earlier.
class Workflow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    // The order matters: the document's cameras refer to the raw points, so the document is
    // emptied before the points are deleted. The cameras vector is a member and is still alive
    // while this body runs.
    ~Workflow_() override
    {
        document.cleanup();
        for (DozuViD::Point* p : points)
            delete p;
    }
    // Oriented cameras (one point each); bubble views have a sibling.
    void addCameras(int oriented, int bubbleViews = 0, int unoriented = 0)
    {
        // One grey image of 512 by 2 pixels with three bytes each, 3072 bytes, serves every camera
        // added by the call.
        const std::vector<unsigned char> pixels(3 * 512 * 2, 128);
        for (int i = 0; i < oriented + unoriented; ++i) {
            VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
            // The number is the count of cameras so far, so names go on across calls: after
            // addCameras(2, 0, 3) the next camera is "camera 5".
            camera->setName("camera " + std::to_string(cameras.size()));
            // Oriented cameras come first and a camera counts as oriented once it has a point; the
            // remaining ones get none.
            if (i < oriented) {
                points.push_back(new DozuViD::Point);
                camera->addPoint(points.back());
            }
            // Bubble views are taken from the front of the same sequence, so they are among the
            // oriented cameras and not added to them: addCameras(3, 2) gives two bubble views and
            // one plain camera. The camera is its own sibling, which is enough to make the list
            // non-empty.
            if (i < bubbleViews)
                camera->getBubbleViewSiblings().push_back(camera.get());
            cameras.push_back(camera);
            addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(camera, pixels.data(), 512, 2, path("temp/").toStdString())));
        }
    }
    void addSparse()
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    }
    // With visibility, at least one camera must have been added before, because cameras.front()
    // needs a non-empty vector.
    void addDense(bool withVisibility)
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        if (withVisibility) {
            cloud->positions() = Eigen::Matrix3Xd::Random(3, 4);
            cloud->cameras() = {cameras.front()};
            // One list per point, so the count of 4 has to match the four columns of positions;
            // each list holds a single default entry.
            cloud->visibility().assign(4, {VeskBramor::StereoPointCloud::VisibilityEntry()});
        }
        addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud, {})));
    }
    // Needs a camera added beforehand when withVisibility is set, as addDense does.
    void addMesh(bool withVisibility)
    {
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
        if (withVisibility) {
            mesh->vertices() = Eigen::Matrix3Xd::Random(3, 3);
            // The indices 0, 1, 2 form one triangle over the three vertices.
            mesh->triangles() = VeskBramor::StereoMesh::IndexVector::LinSpaced(3, 0, 2);
            mesh->cameraList() = {cameras.front()};
            // Visibility is indirect here: all three vertices are in group 0, and group 0 lists
            // camera 0, the only one in cameraList.
            mesh->vertexGroups() = {0, 0, 0};
            mesh->visibilityGroups() = {{0}};
        }
        addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    }
    // Asks the static rule directly, so no window is needed. Each step has a fixed place, with a
    // dash where it is not allowed: "D--A" means dense cloud and add photos, but neither mesh nor
    // textured mesh.
    std::string steps()
    {
        const ProjectsMenu::Steps s = ProjectsMenu::allowedSteps(document);
        return std::string(s.denseCloud ? "D" : "-") + (s.mesh ? "M" : "-") + (s.texturedMesh ? "T" : "-") +
               (s.addPhotos ? "A" : "-");
    }

    std::vector<DozuViD::Point*> points;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
};

} // namespace

TEST_F(Workflow_, LaterStepsFollowTheProjectsContents)
{
    EXPECT_EQ(steps(), "----") << "empty";
    // Five cameras, but only two are oriented, one short of what the next expectation needs.
    addCameras(2, 0, 3);
    addSparse();
    EXPECT_EQ(steps(), "----") << "two oriented cameras";
    addCameras(1);
    EXPECT_EQ(steps(), "D--A") << "three oriented cameras and a sparse cloud";
    addDense(false);
    EXPECT_EQ(steps(), "D--A") << "a dense cloud without visibility";
    // The cloud without visibility stays in the document, so this also checks that one usable
    // cloud beside it is enough.
    addDense(true);
    EXPECT_EQ(steps(), "DM-A") << "a dense cloud from the photos";
    addMesh(false);
    EXPECT_EQ(steps(), "DM-A") << "a mesh without visibility";
    addMesh(true);
    EXPECT_EQ(steps(), "DMTA") << "a mesh from the photos";
    // Cameras, dense clouds and meshes all remain; losing the only sparse cloud is enough to turn
    // off all four steps.
    removePointCloud(document, document.pointClouds().front());
    EXPECT_EQ(steps(), "----") << "no sparse cloud (an imported model)";
}

TEST_F(Workflow_, BubbleViewsDoNotCountForTheDenseCloud)
{
    addSparse();
    // Three oriented cameras of which one is plain: no step is allowed. The plain camera added
    // below makes two plain ones out of four, and that is enough, although two oriented cameras
    // alone are not in the test above.
    addCameras(3, 2);
    EXPECT_EQ(steps(), "----");
    addCameras(1);
    EXPECT_EQ(steps(), "D--A");
}

TEST_F(Workflow_, TheEntriesFollowTheRule)
{
    MainWindow& w = makeWindow();
    auto* menu = static_cast<ProjectsMenu*>(w.menu(MainWindow::ProjectsMenuId));
    EXPECT_FALSE(menu->addPhotosAction()->isEnabled());
    addSparse();
    addCameras(3);
    EXPECT_TRUE(menu->addPhotosAction()->isEnabled());
    EXPECT_TRUE(menu->addPhotosAction()->isVisible());
    EXPECT_TRUE(menu->newProjectAction()->isEnabled());
    EXPECT_TRUE(menu->newProjectAction()->isVisible());
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_TRUE(menu->denseCloudAction()->isEnabled());
    // Still off, because no dense cloud with visibility has been added.
    EXPECT_FALSE(menu->meshAction()->isEnabled());
}

TEST_F(Workflow_, NewProjectRunsTheWizardOverTheWindowFromItsWelcomePage)
{
    MainWindow& w = makeWindow();
    auto* menu = static_cast<ProjectsMenu*>(w.menu(MainWindow::ProjectsMenuId));
    // Counts the handler's runs, since the expectations inside it would prove nothing if it were
    // never called.
    int runs = 0;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<ProjectWizard*>(&dialog);
        EXPECT_NE(wizard, nullptr);
        if (wizard) {
            ++runs;
            EXPECT_EQ(wizard->parentWidget(), &w);
            EXPECT_FALSE(wizard->knownCameraParameters());
            EXPECT_TRUE(wizard->photos().isEmpty());
            EXPECT_EQ(wizard->currentId(), wizard->pageIds().welcome);
        }
        return false;
    };
    menu->newProjectAction()->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ProjectWizard"});
}

TEST_F(Workflow_, AddPhotosOpensItsWizardOnlyOnAProjectThatTakesNewPhotos)
{
    showWindow();
    auto* menu = static_cast<ProjectsMenu*>(window->menu(MainWindow::ProjectsMenuId));
    std::vector<QWidget*> parents;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<AddNewImagesWizard*>(&dialog);
        EXPECT_NE(wizard, nullptr);
        if (wizard) {
            parents.push_back(wizard->parentWidget());
            EXPECT_EQ(wizard->currentId(), 0);
        }
        return false;
    };
    // Without a sparse cloud the entry is off; its slot says why.
    addCameras(3);
    // The slot is called directly because triggering a disabled action does nothing.
    menu->addNewPhotos();
    EXPECT_EQ(prompts.take(), Lines{"error This workspace is unstructured and images cannot be added."});

    // A cloud whose point has an observation without its feature point:
    // the project was saved without the descriptors the merge needs.
    addSparse();
    auto* seen = new DozuViD::Point;
    seen->addCamera(cameras.front().get());
    document.pointClouds().front()->getPointCloud()->addPoint(seen);
    // With three cameras and a sparse cloud the entry is enabled, so this refusal comes only after
    // the choice.
    chooseFromMenu("ProjectsMenu", "ProjectsMenu/AddPhotos");
    EXPECT_EQ(prompts.take(), Lines{"error This workspace has been created with an old version and images cannot be "
                                    "added. Please start a new project with a newer version."});
    // Neither refusal got as far as the wizard.
    EXPECT_TRUE(parents.empty());

    // The fresh cloud has no points, hence no observation lacking its feature point, while the
    // cameras stay as they were.
    removePointCloud(document, document.pointClouds().front());
    addSparse();
    chooseFromMenu("ProjectsMenu", "ProjectsMenu/AddPhotos");
    EXPECT_EQ(prompts.take(), Lines{"dialog AddNewImagesWizard"});
    EXPECT_EQ(parents, std::vector<QWidget*>{window.get()});

    // The project's photos are missing: nothing opens.
    document.setPhotosAvailable(false);
    chooseFromMenu("ProjectsMenu", "ProjectsMenu/AddPhotos");
    EXPECT_EQ(prompts.take(), Lines{});
    // Still the one entry from the successful run before.
    EXPECT_EQ(parents.size(), 1u);
    // The handler holds a reference to the local vector parents, so it is dropped before that goes
    // out of scope.
    dialogs.onExec = nullptr;
}

TEST_F(Workflow_, ThePhotoPageSaysWhyNextIsDisabledAndRefusesFilesThatAreNotPhotographs)
{
    showWindow();
    QDir().mkpath(path("photos"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(path("photos/") + name, "JPG"));
    // One file has a photo's extension but text inside, so refusing by extension alone would not
    // pass.
    for (const char* name : {"notes.txt", "fake.jpg"}) {
        QFile text(path("photos/") + name);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a photograph\n");
    }
    bool driven = false;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<ProjectWizard*>(&dialog);
        if (!wizard)
            return false;
        // The handler has to show the wizard itself, since isVisible() on the label is true only
        // when its window is shown as well.
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
        auto* page = qobject_cast<ProjectWizardAddPhotosPage*>(wizard->currentPage());
        // A fatal ASSERT would return without a value, which does not compile in a lambda
        // returning bool, so the failure is recorded and the handler left by hand.
        if (!page) {
            ADD_FAILURE() << "not on the photo page";
            return false;
        }
        QAbstractButton* next = wizard->button(QWizard::NextButton);
        QLabel* blocked = page->nextBlockedLabel();
        EXPECT_FALSE(next->isEnabled());
        EXPECT_TRUE(blocked->isVisible());
        EXPECT_EQ(blocked->text().toStdString(), "Next is disabled: no photo is listed, at least 3 photos are needed.");
        // Discards what was recorded so far, so that each step below sees only its own messages.
        prompts.take();
        struct Step {
            QStringList chosen;
            // The running total after the step, not the number added by it.
            int listed;
            const char* blocked; // empty: Next is enabled
            std::vector<std::string> told;
        };
        const QString folder = path("photos/");
        // The steps build on each other: one photo, then one more with two files refused, then
        // none added and the singular wording, then the third photo that enables Next.
        const Step steps[] = {
            {{folder + "a.jpg"}, 1, "Next is disabled: 1 photo is listed, at least 3 photos are needed.", {}},
            {{folder + "notes.txt", folder + "fake.jpg", folder + "b.jpg"},
             2,
             "Next is disabled: 2 photos are listed, at least 3 photos are needed.",
             {"warning These files are not photographs and were not added:\nnotes.txt\nfake.jpg"}},
            {{folder + "fake.jpg"}, 2, "Next is disabled: 2 photos are listed, at least 3 photos are needed.",
             {"warning This file is not a photograph and was not added:\nfake.jpg"}},
            {{folder + "c.jpg"}, 3, "", {}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.listed);
            // The answer is queued before the click, because the file dialog is answered while the
            // click is being handled.
            prompts.files.push_back(step.chosen);
            QTest::mouseClick(page->addButton(), Qt::LeftButton);
            std::vector<std::string> told = prompts.take();
            EXPECT_EQ(told.front(), "files Select one or more files to open.");
            // The first record is the file dialog itself; what remains are the warnings, if any.
            told.erase(told.begin());
            EXPECT_EQ(told, step.told);
            EXPECT_EQ(page->photoList()->count(), step.listed);
            // Compares the first character with the terminator, so it is true only for the empty
            // text of the last step.
            EXPECT_EQ(next->isEnabled(), *step.blocked == 0);
            EXPECT_EQ(blocked->isVisible(), *step.blocked != 0);
            if (*step.blocked)
                EXPECT_EQ(blocked->text().toStdString(), step.blocked);
            if (step.listed == 1)
                InterfaceTest::screenshot(*wizard, "project-wizard-photos-blocked");
        }
        EXPECT_EQ(page->styledSubTitle().toStdString(), "3 images will be used during computation");
        // Set only after all steps have run, so an early return from the handler fails the test at
        // the end.
        driven = true;
        wizard->reject();
        return false;
    };
    chooseFromMenu("ProjectsMenu", "ProjectsMenu/NewProject");
    EXPECT_TRUE(driven);
    dialogs.onExec = nullptr;
}
