// The dense, mesh and textured-mesh wizards over the main window, opened
// from the Workflow menu: which inputs their run pages hand the drivers,
// what Run does without them, the memory warning with the memory stand-in,
// and a run from the press of Run to the last page (the drivers fail on
// these small projects, so the runs end on the error pages).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "Interface/Wizards/WizardEditedSettings.h"
#include "Interface/Common/InsufficientResourcesWidget.h"
#include "Interface/Wizards/MeshWizard.h"
#include "Interface/Wizards/MeshWizardRunPage.h"
#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/MeshWizardWelcomePage.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/Shell/ProjectsMenu.h"
#include "Interface/Wizards/StereoWizard.h"
#include "Interface/Wizards/StereoWizardRunPage.h"
#include "Interface/Wizards/TexturedMeshWizard.h"
#include "Interface/Wizards/TexturedMeshWizardResultPage.h"
#include "Interface/Wizards/TexturedMeshWizardRunPage.h"
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/PresetStore.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Wizards/PhaseWizardsSupport.h"
#include "Platform/SystemInfo.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// Counts the render timers and records what the view was asked to show
// alone.
struct PhaseViewport : InterfaceTest::CountingViewport {
    // Only the address is kept, with no ownership, so an entry serves for comparing identities and
    // must not be dereferenced.
    void showOnly(const WorkspaceObject& element) override { shownAlone.push_back(element.getObject().get()); }
    // Addresses in call order, repeats included: comparing the whole vector with a single element
    // also proves that there was only one call.
    std::vector<const void*> shownAlone;
};

// Fixture for every test here. Each test adds cameras, clouds and meshes through `project`, builds
// the window and then a wizard on the window's services. After `edit(wizard)`, `edited()`
// addresses that wizard's own settings, not the application's store, so a value has to be written
// there to affect the page route or a run.
struct WorkflowWizards : ::testing::Test, InterfaceTest::WindowFixture, WizardEditedSettings {
    // Bases are built in the order they are listed, so `settings` from the window fixture exists
    // before WizardEditedSettings receives it.
    WorkflowWizards() : WizardEditedSettings(settings)
    {
        // Mode 1 routes from the welcome page to the advanced page and then to the run page. The
        // two `next()` calls in `runPage()` and in the tests count on this, and a different
        // default would leave them on another page.
        settings.setValue("Presets", "SettingsMode", 1);
        // Set before any test builds the window, so the stops, starts and show-only calls that the
        // tests count arrive at `view`.
        context.setViewport(&view);
    }
    // The window and the project go while the fixture's view still lives.
    ~WorkflowWizards() override
    {
        // `view` is a member of this class and dies before the members of the bases. Left to the
        // base, the window would be destroyed after the view it may still call. The context also
        // outlives `view`, which is why it gets the base fixture's viewport back below. The empty
        // memory provider undoes a setting made through a free function, which would otherwise
        // carry over into the next test.
        window.reset();
        document.cleanup();
        context.setViewport(&viewport);
        Platform::setTotalMemoryProvider({});
    }

    // The wizard on its run page (mode 1: welcome, advanced, run).
    template <class RunPage>
    RunPage* runPage(QWizard& wizard)
    {
        // Restarting first makes the helper work from whatever page the wizard is on, so a test
        // can call it repeatedly on one wizard, as the memory test does.
        wizard.restart();
        wizard.next();
        wizard.next();
        // The cast gives null when the route ended on another page. An ASSERT cannot be used in a
        // function that returns a value, so the helper only records the failure and each caller
        // has to stop on null itself.
        auto* page = qobject_cast<RunPage*>(wizard.currentPage());
        EXPECT_NE(page, nullptr);
        return page;
    }

    // The context holds a plain pointer to this object, so it has to stay alive until the
    // destructor has put the other viewport back.
    PhaseViewport view;
    // Built from the base's `document`, which is therefore ready at this point.
    PhaseWizardsTest::Project project{document, path("photos")};
};

TEST_F(WorkflowWizards, TheWorkflowEntriesOpenTheirWizardsUnlessPhotosAreMissing)
{
    showWindow();
    // One input for each of the three wizards: the sparse cloud for the dense phase, the dense
    // cloud for the mesh phase and the mesh for the texture phase.
    project.addCameras(3);
    project.addSparseCloud();
    project.addDenseCloud(true);
    project.addMesh(true);
    auto* menu = static_cast<ProjectsMenu*>(window->menu(MainWindow::ProjectsMenuId));
    ASSERT_TRUE(menu->menuAction()->isVisible());
    for (QAction* a : {menu->denseCloudAction(), menu->meshAction(), menu->texturedMeshAction()})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(menu->newProjectAction()->isVisible() && menu->newProjectAction()->isEnabled());
    EXPECT_TRUE(menu->addPhotosAction()->isVisible() && menu->addPhotosAction()->isEnabled());

    QStringList opened;
    // The hook stands in for running the dialog. It notes the wizard and the page it is on, then
    // returns false as if the user had cancelled, so nothing is computed. The checks are EXPECTs
    // because the lambda returns a value.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<QWizard*>(&dialog);
        EXPECT_TRUE(wizard && wizard->parent() == window.get());
        if (wizard)
            opened << dialog.objectName() + ":" + wizard->currentPage()->objectName();
        return false;
    };
    // The order matters, since the names collected in `opened` are compared as a list.
    for (const char* entry : {"ProjectsMenu/DenseCloud", "ProjectsMenu/Mesh", "ProjectsMenu/TexturedMesh"})
        chooseFromMenu("ProjectsMenu", entry);
    EXPECT_EQ(opened, QStringList({"StereoWizard:StereoWizardWelcomePage", "MeshWizard:MeshWizardWelcomePage",
                                   "TexturedMeshWizard:TexturedMeshWizardWelcomePage"}));
    prompts.take();

    // A project loaded without its photos opens none of them.
    opened.clear();
    document.setPhotosAvailable(false);
    // The actions are triggered directly, not through the menu. The check is only that no dialog
    // gets as far as the hook, whichever step holds it back.
    for (QAction* a : {menu->denseCloudAction(), menu->meshAction(), menu->texturedMeshAction()})
        a->trigger();
    EXPECT_TRUE(opened.isEmpty());
}

// The page after the welcome page follows Presets/SettingsMode, and every
// settings page leads to the run page.
TEST_F(WorkflowWizards, TheSettingsModeChoosesThePresetsAdvancedOrCustomPage)
{
    makeWindow();
    QDir().mkpath(path("config"));
    context.setSettingsFolder(path("config").toStdString());
    project.addCameras(3);
    project.addSparseCloud();
    project.addDenseCloud(true);
    project.addMesh(true);
    // All three wizards are alive at once, each with its own edited settings, so the loop has to
    // switch `store` along with the wizard.
    StereoWizard stereo(window->services());
    MeshWizard mesh(window->services());
    TexturedMeshWizard texture(window->services());
    const struct {
        QWizard* wizard;
        PhaseWizardRules::PageIds ids;
        const char* category;
        const char* presetsTitle; // none: modes 0 and 1 share the advanced page
    } wizards[] = {{&stereo, stereo.pageIds(), "Stereo", "Dense Point Cloud creation"},
                   {&mesh, mesh.pageIds(), "Surface", "Surface reconstruction"},
                   {&texture, texture.pageIds(), "Texture", nullptr}};
    for (const auto& w : wizards) {
        SCOPED_TRACE(w.category);
        // Points `edited()` at the settings of the wizard under test. Without this, the mode
        // written below would go to another wizard and this one's route would not change. The
        // table holds plain QWizard pointers, so the owner is found by comparing addresses.
        store = w.wizard == &stereo ? &stereo.editedSettings()
                : w.wizard == &mesh ? &mesh.editedSettings()
                                    : &texture.editedSettings();
        // `page()` gives null for an id without a page and the cast passes null on, which is how
        // the texture wizard's lack of a presets page shows up here.
        auto* presets = qobject_cast<ProjectWizardPresetsPage*>(w.wizard->page(w.ids.presets));
        auto* custom = qobject_cast<ProjectWizardCustomSettingsPage*>(w.wizard->page(w.ids.custom));
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->category(), w.category);
        // The texture phase has no presets: its switch offers only two modes.
        EXPECT_EQ(custom->modeWidget()->comboBox()->count(), w.presetsTitle ? 3 : 2);
        if (w.presetsTitle) {
            ASSERT_NE(presets, nullptr);
            EXPECT_EQ(presets->phase(), w.category);
            EXPECT_EQ(presets->styledTitle(), w.presetsTitle);
            // The shipped presets make the outcome predictable: leaving the page in mode 0 must
            // apply "Close Range", whatever presets the machine has.
            presets->setPresetStore(PresetStore(QStringList{InterfaceTest::shippedPresets()}));
        } else {
            EXPECT_EQ(presets, nullptr);
        }
        // Indexed by mode. For the dense wizard the entries are presets, advanced, custom; for the
        // texture wizard they are advanced, advanced, custom, because mode 0 has no presets page
        // to go to.
        const int settingsPage[] = {w.presetsTitle ? w.ids.presets : w.ids.advanced, w.ids.advanced, w.ids.custom};
        // Mode 3 is deliberately one past the known modes. The loop leaves through `continue`
        // before it would index the three-entry array with it.
        for (int mode = 0; mode <= 3; ++mode) {
            SCOPED_TRACE(mode);
            // Written before `next()` leaves the welcome page, as the route is chosen at that step
            // from the wizard's own copy of the settings.
            edited().setValue("Presets", "SettingsMode", mode);
            w.wizard->restart();
            w.wizard->next();
            if (mode == 3) {
                EXPECT_EQ(w.wizard->currentId(), w.ids.welcome) << "no page for another mode";
                continue;
            }
            ASSERT_EQ(w.wizard->currentId(), settingsPage[mode]);
            w.wizard->next();
            EXPECT_EQ(w.wizard->currentId(), w.ids.run);
            // Leaving a presets page applies the preset; the custom page
            // marks the phase's settings as custom.
            if (mode != 1 && w.presetsTitle)
                EXPECT_EQ(edited().getString(w.category, "PresetCategory"),
                          mode == 0 ? "Close Range" : "Custom settings used");
        }
    }

    // The switch on the presets page re-routes through the welcome page.
    edit(stereo);
    // The loop ended with `store` on the texture wizard's settings, so the `edit(stereo)` above is
    // needed for this value to reach the dense wizard.
    edited().setValue("Presets", "SettingsMode", 0);
    stereo.restart();
    stereo.next();
    auto* presets = qobject_cast<ProjectWizardPresetsPage*>(stereo.currentPage());
    ASSERT_NE(presets, nullptr);
    // No `next()` follows: changing the switch must itself move the wizard from the presets page
    // to the custom page and store the new mode, 2.
    presets->modeSwitch()->setMode(SettingsModeWidget::CustomMode);
    EXPECT_EQ(stereo.currentId(), stereo.pageIds().custom);
    EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), 2);
}

// Covers a refused start, then the inputs of a prepared driver, then the rebuilding of that driver
// after a settings change.
TEST_F(WorkflowWizards, DenseRunUsesTheOrientedCamerasAndTheFirstSparseCloud)
{
    makeWindow();
    // No sparse cloud: nothing is prepared and Run says so.
    project.addCameras(3, 2);
    {
        // The recorder has to exist before the run page is entered, because the message is
        // expected on entry, before Run is pressed.
        InterfaceTest::LogRecorder log;
        StereoWizard wizard(window->services());
        edit(wizard);
        auto* run = runPage<StereoWizardRunPage>(wizard);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->driver(), nullptr);
        EXPECT_TRUE(log.contains("Dense point cloud wizard: the project has no sparse point cloud, so the dense "
                                 "driver cannot start."));
        // The refusal must leave everything as it was: same page, Run still enabled for another
        // try, and rendering not stopped.
        run->runButton()->click();
        EXPECT_EQ(prompts.take(),
                  std::vector<std::string>{"error Computation failed to start: the project has no sparse point cloud."});
        EXPECT_EQ(wizard.currentPage(), run);
        EXPECT_TRUE(run->runButton()->isEnabled());
        EXPECT_EQ(view.stops, 0);
    }

    // Two sparse clouds, so that taking the first can be told from taking the last.
    const WorkspacePointCloudPtr first = project.addSparseCloud();
    project.addSparseCloud();
    project.addCameras(1);
    StereoWizard wizard(window->services());
    edit(wizard);
    auto* run = runPage<StereoWizardRunPage>(wizard);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(run->stereoDriver(), nullptr);
    // The dense driver holds the inner point cloud, so the comparison goes through
    // `getPointCloud()`. The mesh driver is compared with the workspace element itself.
    EXPECT_EQ(run->stereoDriver()->sparseCloud().get(), first->getPointCloud().get());
    // The oriented cameras in the document's order, the unoriented left out.
    std::vector<DozuViD::Camera*> handed, oriented;
    for (const auto& camera : run->stereoDriver()->cameras())
        handed.push_back(camera.get());
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        oriented.push_back(camera->getCamera().get());
    // Three oriented cameras from the first call and one added later make 4; the two unoriented
    // ones from the first call are not counted. Comparing the vectors then checks the order as
    // well.
    EXPECT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed, oriented);
    // The driver reads the page's snapshot, not the application's store.
    EXPECT_NE(run->stereoDriver()->settings(), &settings);
    // Compared by address: equal values in another store would not prove that the driver reads the
    // snapshot.
    EXPECT_EQ(run->stereoDriver()->settings(), &run->runSettings());
    EXPECT_TRUE(run->summary()->toPlainText().startsWith("Dense Reconstruction\n\n\tPreset type: "));

    // Back to the advanced page, a change, and again: a new driver with it
    // (the old one is gone; its address may be handed out again).
    const QPointer<BramorDriverQt> before = run->stereoDriver();
    // Leaving the run page and entering it again is what takes a fresh snapshot. The QPointer
    // turns null when the old driver is deleted, which a comparison of raw addresses could not
    // show reliably.
    wizard.back();
    edited().setValue("Stereo", "NoiseFiltering", 0.4);
    wizard.next();
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(run->stereoDriver(), nullptr);
    EXPECT_DOUBLE_EQ(run->runSettings().getDouble("Stereo", "NoiseFiltering"), 0.4);
    // This change is made while the run page is current, so the snapshot must stay at 0.4 although
    // the edited value is now 0.1.
    edited().setValue("Stereo", "NoiseFiltering", 0.1);
    EXPECT_DOUBLE_EQ(run->runSettings().getDouble("Stereo", "NoiseFiltering"), 0.4) << "a snapshot";
}

TEST_F(WorkflowWizards, TheMemoryWarningFollowsTheBinsAndThePhysicalMemory)
{
    makeWindow();
    project.addCameras(3);
    project.addSparseCloud();
    // Reports 3 GiB, which lies between the needs of the cases below: 4 and 16 GiB exceed it and
    // must warn, 2 GiB fits and must not.
    Platform::setTotalMemoryProvider([] { return std::uint64_t(3) << 30; });
    StereoWizard wizard(window->services());
    edit(wizard);
    // 1024 bins need 4 GiB, 512 need 2, 4096 need 16.
    const struct {
        int bins;
        bool warned;
    } cases[] = {{1024, true}, {512, false}, {4096, true}};
    // One wizard goes through all the cases, so the warning has to disappear at 512 bins after
    // showing at 1024, and then come back at 4096.
    for (const auto& c : cases) {
        edited().setValue("Stereo", "NumberOfBins", c.bins);
        auto* run = runPage<StereoWizardRunPage>(wizard);
        ASSERT_NE(run, nullptr);
        // The wizard is never shown in this test, so `isVisible()` would be false in each case.
        // `isVisibleTo(run)` asks whether the label would appear if the page did.
        EXPECT_EQ(run->memoryWarning()->isVisibleTo(run), c.warned) << c.bins;
        EXPECT_EQ(run->memoryWarning()->text(),
                  "Warning: this machine does not have enough resources to run the computation with the selected "
                  "settings and might not be able to complete the task");
    }
    // Memory that cannot be read never warns.
    Platform::setTotalMemoryProvider([] { return std::uint64_t(0); });
    // The bins are still at 4096, which warned a moment ago. Only the reported memory has changed,
    // so the missing warning is due to the 0.
    wizard.back();
    wizard.next();
    auto* run = qobject_cast<StereoWizardRunPage*>(wizard.currentPage());
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->memoryWarning()->isVisibleTo(run));
}

TEST_F(WorkflowWizards, RunIsOffFromThePressUntilTheDriverHasFinished)
{
    showWindow();
    project.addCameras(3);
    project.addSparseCloud();
    StereoWizard wizard(window->services());
    edit(wizard);
    wizard.show();
    // The mouse and key events below, and the button visibility checks at the end, need a wizard
    // that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    auto* run = runPage<StereoWizardRunPage>(wizard);
    ASSERT_NE(run, nullptr);
    // Showing the window may already have started or stopped rendering, so the later checks are
    // relative to these counts.
    const int starts = view.starts, stops = view.stops;
    QPushButton* button = run->runButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Already set when the click returns, so the run starts within the click. The pointer is kept
    // to show that further presses do not replace the driver. It must not be dereferenced after
    // the run, when the driver is gone.
    const EngineDriverQt* driver = run->driver();
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(view.stopped);
    // A second press and the keyboard start nothing more.
    button->click();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(run->driver(), driver);
    // One stop for the first press and none for the two that followed it.
    EXPECT_EQ(view.stops, stops + 1);
    // The dense engine finds nothing to match on this project: the error
    // page, rendering back on, the driver gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == wizard.pageIds().error; }, 120000));
    // After a failure the stop is matched by exactly one start, nothing was shown alone and no
    // dense cloud was added to the document.
    EXPECT_FALSE(wizard.succeeded());
    EXPECT_EQ(run->driver(), nullptr);
    EXPECT_FALSE(view.stopped);
    EXPECT_EQ(view.starts, starts + 1);
    EXPECT_TRUE(view.shownAlone.empty());
    EXPECT_EQ(dynamic_cast<StyledWizardPage*>(wizard.currentPage())->styledTitle(), "Densification process Failed");
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 0);
    // The last page: no way back, Finish only.
    EXPECT_TRUE(wizard.currentPage()->isFinalPage());
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
    EXPECT_FALSE(wizard.button(QWizard::CancelButton)->isVisible());
    EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
}

TEST_F(WorkflowWizards, MeshInputIsAListedDenseCloudAndTheFirstSparseCloud)
{
    makeWindow();
    project.addCameras(3);
    // The cloud without visibility sits between the two usable ones, so a list that merely took
    // the first two clouds would fail the name checks below.
    const WorkspaceStereoPointCloudPtr first = project.addDenseCloud(true);
    project.addDenseCloud(false);
    const WorkspaceStereoPointCloudPtr second = project.addDenseCloud(true);
    {
        // No sparse cloud: Run refuses.
        MeshWizard wizard(window->services());
        edit(wizard);
        auto* run = runPage<MeshWizardRunPage>(wizard);
        ASSERT_NE(run, nullptr);
        run->runButton()->click();
        EXPECT_EQ(prompts.take(), std::vector<std::string>{"error No Dense Points Cloud detected"});
        EXPECT_EQ(run->driver(), nullptr);
        EXPECT_EQ(wizard.currentPage(), run);
    }

    // The first of two again; the driver made further down must hold this one.
    const WorkspacePointCloudPtr sparse = project.addSparseCloud();
    project.addSparseCloud();
    MeshWizard wizard(window->services());
    edit(wizard);
    // At first the first listed cloud, then the welcome page's last.
    EXPECT_EQ(wizard.stereoPointCloud().get(), first->getStereoPointCloud().get());
    // Entering the welcome page changes the wizard's choice from the first listed cloud to the
    // last, so the checks before and after this line expect different clouds.
    wizard.restart();
    auto* welcome = qobject_cast<MeshWizardWelcomePage*>(wizard.currentPage());
    ASSERT_NE(welcome, nullptr);
    QComboBox* clouds = welcome->cloudsBox();
    ASSERT_EQ(clouds->count(), 2) << "the cloud without visibility is not listed";
    EXPECT_EQ(clouds->itemText(0), QString::fromStdString(first->getName()));
    EXPECT_EQ(clouds->itemText(1), QString::fromStdString(second->getName()));
    // Index 1 is the last of the two listed clouds.
    EXPECT_EQ(clouds->currentIndex(), 1);
    EXPECT_EQ(wizard.stereoPointCloud().get(), second->getStereoPointCloud().get());
    wizard.next();
    wizard.next();
    auto* run = qobject_cast<MeshWizardRunPage*>(wizard.currentPage());
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->summary()->toPlainText().startsWith(
        "Mesh reconstruction\n\n\tSelected dense point cloud: " + QString::fromStdString(second->getName()) + "\n"));
    // Unlike the dense run page, which has its driver as soon as it is entered.
    EXPECT_EQ(run->driver(), nullptr) << "the driver is made when Run is pressed";

    // Two steps back, over the advanced page to the welcome page. The pages are kept by the
    // wizard, so `clouds` and `run` stay valid.
    wizard.back();
    wizard.back();
    // The choice reaches the wizard at once, without leaving the page; the summary follows when
    // the run page is entered again.
    clouds->setCurrentIndex(0);
    EXPECT_EQ(wizard.stereoPointCloud().get(), first->getStereoPointCloud().get());
    wizard.next();
    wizard.next();
    EXPECT_TRUE(run->summary()->toPlainText().contains(
        "\tSelected dense point cloud: " + QString::fromStdString(first->getName()) + "\n"));
    run->runButton()->click();
    ASSERT_NE(run->meshDriver(), nullptr);
    EXPECT_FALSE(run->runButton()->isEnabled());
    EXPECT_EQ(run->meshDriver()->sparseCloud().get(), sparse.get());
    // The driver takes the workspace element, while `wizard.stereoPointCloud()` gives the inner
    // cloud. That is why this line compares with `first` and the earlier ones with
    // `first->getStereoPointCloud()`.
    EXPECT_EQ(run->meshDriver()->denseCloud().get(), first.get());
    EXPECT_EQ(run->meshDriver()->settings(), &run->runSettings());
    // Four random points make no surface: the error page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == wizard.pageIds().error; }, 120000));
    EXPECT_EQ(dynamic_cast<StyledWizardPage*>(wizard.currentPage())->styledTitle(), "Mesh creation failed");
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 0);
    // Totals for the whole test, with no earlier counts subtracted, so they also show that the
    // refused Run at the top did not touch the rendering.
    EXPECT_EQ(view.stops, 1);
    EXPECT_EQ(view.starts, 1);
}

TEST_F(WorkflowWizards, TextureSummaryAndCameraChoice)
{
    makeWindow();
    // Nineteen oriented cameras and one unoriented. Nineteen is the largest number that the
    // summary still lists by name.
    project.addCameras(19, 1);
    project.addSparseCloud();
    const WorkspaceStereoMeshPtr mesh = project.addMesh(true);
    TexturedMeshWizard wizard(window->services());
    edit(wizard);
    wizard.restart();
    auto* welcome = qobject_cast<TexturedMeshWizardWelcomePage*>(wizard.currentPage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->selectionLabel()->text(), "All cameras Selected");
    EXPECT_EQ(welcome->selectedCameras().size(), 19u);
    EXPECT_TRUE(welcome->isComplete());
    const TexturedMeshWizardWelcomePage::CameraList all = welcome->selectedCameras();
    // The wizard's chooser: the selection dialog on the current choice.
    ASSERT_FALSE(welcome->selectCamerasButton()->isHidden());
    bool accept = true;
    int opened = 0;
    // Captures `accept` and `opened` by reference, so the test can change the answer between two
    // openings without a new hook.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* selection = qobject_cast<CameraSelectionDialog*>(&dialog);
        EXPECT_NE(selection, nullptr);
        if (!selection)
            return false;
        ++opened;
        CamerasListWidget* list = selection->camerasList();
        EXPECT_EQ(list->count(), 19) << "the unoriented camera is not offered";
        // The dialog must start from the current choice: 19 cameras at the first opening, 2 at the
        // second.
        EXPECT_EQ(int(selection->selectedCameras().size()), int(welcome->selectedCameras().size()));
        list->clearSelection();
        // Selected as 4, then 1. The welcome page must still return camera 1 before camera 4, in
        // list order and not in the order of the clicks.
        list->item(4)->setSelected(true);
        list->item(1)->setSelected(true);
        return accept;
    };
    welcome->selectCamerasButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(welcome->selectionLabel()->text(), "2 cameras selected");
    ASSERT_EQ(welcome->selectedCameras().size(), 2u);
    EXPECT_EQ(welcome->selectedCameras()[0].get(), project.cameras()[1].get());
    EXPECT_EQ(welcome->selectedCameras()[1].get(), project.cameras()[4].get());
    // Cancelled, it keeps the choice (the dialog starts from those two).
    accept = false;
    welcome->selectCamerasButton()->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(welcome->selectedCameras().size(), 2u);
    dialogs.onExec = nullptr;

    TexturedMeshWizardWelcomePage::CameraList answer;
    // From here on the button asks this function instead of the dialog. It returns true for
    // accepted and hands over whatever `answer` holds at that moment, so the test only has to fill
    // `answer` before each click.
    welcome->setCameraChooser([&](const TexturedMeshWizardWelcomePage::CameraList& current,
                                  TexturedMeshWizardWelcomePage::CameraList& chosen) {
        EXPECT_EQ(current.size(), welcome->selectedCameras().size());
        chosen = answer;
        return true;
    });
    // The full set comes last on purpose, because the summary checked next expects all 19 cameras
    // to be selected.
    const struct {
        int count;
        const char* label;
    } choices[] = {{2, "2 cameras selected"}, {1, "1 camera selected"}, {19, "All cameras Selected"}};
    for (const auto& c : choices) {
        answer.assign(all.begin(), all.begin() + c.count);
        welcome->selectCamerasButton()->click();
        EXPECT_EQ(welcome->selectionLabel()->text(), c.label);
    }

    // 19 cameras are listed by name, 20 only counted.
    wizard.next();
    wizard.next();
    auto* run = qobject_cast<TexturedMeshWizardRunPage*>(wizard.currentPage());
    ASSERT_NE(run, nullptr);
    const QString summary = run->summary()->toPlainText();
    EXPECT_TRUE(summary.startsWith("Textured Mesh Generation\n\n\tSelected mesh: " +
                                   QString::fromStdString(mesh->getName()) + "\n"));
    // The names run from "camera 0" to "camera 18", so checking both ends covers the first and the
    // last of the 19.
    EXPECT_TRUE(summary.contains("\tSelected cameras:\n\t\tcamera 0\n")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\t\tcamera 18\n"));
    EXPECT_TRUE(summary.contains("\tUse multiband method: yes\n\tMaximum cameras per triangle: 1\n"));
    wizard.back();
    wizard.back();
    project.addCameras(1);
    // The camera just added is not part of the choice by itself. The answer is the current 19 plus
    // the new one, which makes the 20 that switch the summary to a count.
    answer = welcome->selectedCameras();
    answer.push_back(project.cameras().back());
    welcome->selectCamerasButton()->click();
    wizard.next();
    wizard.next();
    EXPECT_TRUE(run->summary()->toPlainText().contains("\tNumber of selected cameras: 20\n"));
    EXPECT_FALSE(run->summary()->toPlainText().contains("camera 0"));

    // The three-vertex mesh is textured from its one camera: the new element
    // as one undo step, shown alone, and the result page says so.
    const int steps = document.undoStack()->count();
    run->runButton()->click();
    ASSERT_NE(run->driver(), nullptr);
    EXPECT_FALSE(run->runButton()->isEnabled());
    EXPECT_TRUE(view.stopped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == int(TexturedMeshWizard::ResultPage); }, 120000));
    auto* result = qobject_cast<TexturedMeshWizardResultPage*>(wizard.currentPage());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(wizard.succeeded());
    // The fixed line, then the run's message and one line per stage.
    const QString outcome = result->outcomeLabel()->text();
    // The label is checked against the summary the run page kept, so the test does not depend on
    // the wording of the message or on the names of the stages.
    const VeskCore::RunSummary& runSummary = PhaseRunPage::of(&wizard)->lastSummary();
    ASSERT_FALSE(runSummary.message.empty());
    ASSERT_FALSE(runSummary.stages.empty());
    EXPECT_TRUE(outcome.startsWith("Textured mesh computation successful!\nA new textured mesh object has "
                                   "been added to the workspace.\n\n" +
                                   QString::fromStdString(runSummary.message) + "\n" +
                                   QString::fromStdString(runSummary.stages.front().name)))
        << outcome.toStdString();
    // The fixed text brings three line breaks, one after "successful!" and two after "workspace.".
    // Each stage then starts on a new line, so two stages would give 3 + 2 = 5.
    EXPECT_EQ(outcome.count('\n'), 3 + int(runSummary.stages.size()));
    ASSERT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
    EXPECT_EQ(document.stereoTexturedMeshes().front()->getName(), "Textured Mesh 1");
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    // Exactly one call, and for the new element: the vector holds a single address.
    EXPECT_EQ(view.shownAlone, std::vector<const void*>{document.stereoTexturedMeshes().front().get()});
    EXPECT_EQ(view.starts, 1);
    EXPECT_FALSE(view.stopped);
    EXPECT_EQ(run->driver(), nullptr);
    EXPECT_TRUE(result->isFinalPage());
}

TEST_F(WorkflowWizards, TheRunPageShowsTheMemoryWarningAboveRunAndTheSummary)
{
    showWindow();
    project.addCameras(3);
    project.addSparseCloud();
    // Only 1 GiB, which at the memory test's rate of 4 GiB per 1024 bins would be enough for just
    // 256.
    Platform::setTotalMemoryProvider([] { return std::uint64_t(1) << 30; });
    StereoWizard wizard(window->services());
    edit(wizard);
    wizard.resize(800, 700);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    auto* run = runPage<StereoWizardRunPage>(wizard);
    ASSERT_NE(run, nullptr);
    const QImage shot = InterfaceTest::screenshot(wizard, "stereo-wizard-run");
    InsufficientResourcesWidget* warning = run->memoryWarning();
    ASSERT_TRUE(warning->isVisible());
    // Positions are mapped to the wizard, since widgets under different parents have no common
    // coordinates otherwise. A smaller y is higher up.
    const QPoint top = warning->mapTo(&wizard, QPoint(0, 0));
    EXPECT_LT(top.y(), run->runButton()->mapTo(&wizard, QPoint(0, 0)).y());
    EXPECT_LT(run->runButton()->mapTo(&wizard, QPoint(0, 0)).y(), run->summary()->mapTo(&wizard, QPoint(0, 0)).y());
    // The warning's dark red text and the orange title are drawn.
    const double ratio = shot.width() / double(wizard.width());
    bool red = false, orange = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool inWarning = QRect(top * ratio, warning->size() * ratio).contains(x, y);
            // Ranges rather than exact colours, because smoothed text edges blend with the
            // background. A dark red of (139, 0, 0) passes, while white fails on green and blue.
            red = red || (inWarning && c.red() > 110 && c.green() < 70 && c.blue() < 80);
            // Searched only in the top 80 pixel rows, where the title is drawn, so orange further
            // down does not count. A value such as (255, 140, 0) passes.
            orange = orange || (y < 80 && c.red() > 200 && c.green() > 110 && c.green() < 180 && c.blue() < 80);
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(orange);
}

} // namespace
