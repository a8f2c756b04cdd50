// The new-project wizard's run page with the real drivers on the rendered
// object ring: its photographs as the calibration page leaves them (one
// EXIF calibration per camera model), the settings as the presets page
// leaves them with the shipped "Close Range" defaults, then Run: every
// phase adds its element to the project and the results page says so.
// The wizard's wiring is under test, not the model: eight neighbouring
// views of the ring carry every phase (the whole ring's job is the sample
// job's test, tools.BatchRunsTheSampleScene, and the wizard road's).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include "DozuViD/PointCloud.h"
#include "Interface/Common/ProgressDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/ProjectWizardErrorPage.h"
#include "Interface/Wizards/ProjectWizardResultsPage.h"
#include "Interface/Wizards/ProjectWizardRunPage.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/PresetStore.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Common/TimedConfirmDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/RenderedScene.h"
#include "support/TestPaths.h"
#include "support/Waiting.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The drivers' region is the document's box, which it fits to the first
// sparse cloud when the cloud arrives, as the batch runner's documents do.
using RunRingViewport = InterfaceTest::CountingViewport;

struct WizardRunOnTheObjectRing : ::testing::Test, InterfaceTest::WindowFixture {
    WizardRunOnTheObjectRing()
    {
        context.setViewport(&ringView);
        context.setProgress(&progress);
        // The machine is shared: four threads for every engine.
        VeskCore::Threads::setNumThreads(4);
        makeWindow();
    }
    ~WizardRunOnTheObjectRing() override
    {
        window.reset();
        document.cleanup();
        context.setViewport(&viewport);
        context.setProgress(nullptr);
        VeskCore::Threads::setMaxNumThreads();
    }

    // What the presets page leaves for a phase.
    void choosePreset(const char* phase, const QString& file)
    {
        const QString path = PresetStore({InterfaceTest::shippedPresets()}).findPresetFile("Close Range", phase, file);
        ASSERT_FALSE(path.isEmpty()) << phase;
        ASSERT_FALSE(PresetStore::applyPresetFile(path, phase, settings).isEmpty()) << phase;
        settings.setValue(phase, "PresetCategory", std::string("Close Range"));
        settings.setQString(phase, "Preset", PresetStore::pagePresetName(QFileInfo(path).fileName()));
    }

    // The shipped "Default" presets of the three phases, with the dense
    // phase made quick: the depth maps match each view with one neighbour
    // along whole-pixel steps, in a volume of 256 bins a side from the start
    // (the preset's least is 512; the wizard is under test here, the dense
    // cloud's quality is the stereo tests' and the sample job's).
    void chooseSettings()
    {
        for (const char* phase : {"Miravel", "Stereo", "Surface"})
            choosePreset(phase, "Default");
        settings.setValue("Presets", "SettingsMode", 0);
        settings.setValue("Stereo", "NumberOfNearestCameras", 1);
        settings.setValue("Stereo", "EpipolarLineStep", 1.0);
        settings.setValue("Stereo", "NumberOfBins", 256);
        settings.setValue("Stereo", "NumberOfBinsMin", 256);
        settings.setValue("Application", "SendCalibrationData", false);
    }
    // The ring's photographs as the calibration page leaves them.
    static BatchPhotoImport::CameraList ringCameras(const SettingsQt& settings)
    {
        const QString photos = QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images";
        BatchPhotoImport import;
        return import.import(photos, settings);
    }
    // The wizard on its run page with every phase chosen (or the orientation
    // alone).
    void openOnRunPage(ProjectWizard& wizard, const BatchPhotoImport::CameraList& cameras, bool everyPhase = true)
    {
        for (const auto& camera : cameras)
            wizard.cameras().push_back(camera);
        if (everyPhase) {
            wizard.setComputeDense(true);
            wizard.setComputeMesh(true);
            wizard.setComputeTexture(true);
        }
        wizard.setStartId(wizard.pageIds().run);
        wizard.restart();
        wizard.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    }
    static bool waitForTheChain(ProjectWizardRunPage& page)
    {
        return VeskTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !page.isRunning();
            },
            std::chrono::minutes(40));
    }

    RunRingViewport ringView;
    InterfaceTest::ProgressRecorder progress;
};

TEST_F(WizardRunOnTheObjectRing, EveryPhaseAddsItsElementAndTheResultsPageTellsWhat)
{
    chooseSettings();
    ASSERT_FALSE(HasFatalFailure());
    BatchPhotoImport::CameraList cameras = ringCameras(settings);
    ASSERT_EQ(cameras.size(), 24u);
    cameras.resize(8);
    ProjectWizard wizard(window->services(), false);
    openOnRunPage(wizard, cameras);
    auto& page = *qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
    std::vector<bool> saves;
    page.setAutosave([&](bool separate) { saves.push_back(separate); });
    const QString summary = page.summaryView()->toPlainText();
    EXPECT_TRUE(summary.contains("\tNumber of cameras: 8\n\tPreset type: Close Range\n\tPreset name: Default\n"));
    EXPECT_TRUE(summary.contains("Textured Mesh Generation\n\n"));

    QTest::mouseClick(page.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForTheChain(page));

    // Every phase succeeded, each result is the project's, and the wizard
    // is on its results page.
    ASSERT_TRUE(wizard.orientationSucceeded());
    EXPECT_TRUE(wizard.denseSucceeded());
    EXPECT_TRUE(wizard.meshSucceeded());
    EXPECT_TRUE(wizard.texturingSucceeded());
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().results);
    const std::size_t oriented = wizard.orientedCameras().size();
    EXPECT_GE(oriented, 7u);
    EXPECT_EQ(getNumberOfCameras(document, false), static_cast<int>(oriented));
    ASSERT_EQ(document.getNumberOfPointClouds(), 1);
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 1);
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 1);
    ASSERT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
    const auto sparse = document.pointClouds().front()->getPointCloud();
    const auto dense = getStereoPointClouds(document, true).front()->getStereoPointCloud();
    const auto mesh = getStereoMeshes(document, true).front()->getStereoMesh();
    const WorkspaceStereoTexturedMeshPtr textured = document.stereoTexturedMeshes().front();
    EXPECT_EQ(wizard.sparsePointCloud().get(), sparse.get());
    EXPECT_EQ(wizard.densePointCloud().get(), dense.get());
    EXPECT_EQ(wizard.mesh().get(), mesh.get());
    EXPECT_EQ(wizard.texturedMesh().get(), textured->getStereoTexturedMesh().get());
    const std::uint64_t densePoints = std::uint64_t(dense->getNumPoints()) + dense->getNumDensificationPoints();
    EXPECT_GT(densePoints, sparse->size());
    EXPECT_GT(mesh->getNumTriangles(), 1000u);
    EXPECT_TRUE(textured->getStereoTexturedMesh()->hasTexture());

    // One undo step per phase, the textured mesh named and described by
    // the texture settings the run used.
    const UndoStack& stack = *document.undoStack();
    ASSERT_EQ(stack.count(), 4);
    EXPECT_EQ(stack.command(0)->text(), "Add Cameras and Points");
    EXPECT_EQ(stack.command(1)->text(), "New Dense Point Cloud");
    EXPECT_EQ(stack.command(2)->text(), "New Mesh");
    EXPECT_EQ(stack.command(3)->text(), "New Stereo Textured Mesh");
    EXPECT_EQ(textured->getName(), "Textured Mesh 1");
    std::vector<std::string> keys;
    for (const ElementProperty& p : textured->getProperties())
        keys.push_back(p.first);
    std::vector<std::string> expected;
    for (const QString& key : page.runSettings().categoryKeys("Texture"))
        expected.push_back(key.toStdString());
    ASSERT_FALSE(expected.empty());
    for (const char* key : {"ElapsedTime", "AppId", "Date", "Log"})
        expected.push_back(key);
    EXPECT_EQ(keys, expected);

    // Saved after each phase that another follows and once more at the end,
    // each written on a worker; the view stopped for every driver and
    // drawing again.
    EXPECT_EQ(saves, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(ringView.stops, 4);
    EXPECT_EQ(ringView.starts, 4);
    EXPECT_FALSE(ringView.stopped);
    const auto calls = progress.calls();
    for (const char* title : {"start:Ovt Miravel", "start:Adding Cameras and Points to Workspace",
                              "start:Multi-View Stereo", "start:Computing Mesh",
                              "start:Calculating Stereo Textured Mesh", "ticks:Adding textured mesh to workspace"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), title), 1) << title;

    auto& results = *qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
    EXPECT_EQ(results.outcomeLabel()->text(),
              QString("%1 photos out of 8 have been oriented.\nA dense point cloud composed of %2 points%5 has been "
                      "added to the workspace.\nA triangular mesh composed of %3 triangles has been added to the "
                      "workspace.\nA textured mesh composed of %4 triangles has been added to the workspace.\nYou "
                      "can now review the obtained results.")
                  .arg(oriented)
                  .arg(densePoints)
                  .arg(mesh->getNumTriangles())
                  .arg(textured->getStereoTexturedMesh()->getNumTriangles())
                  .arg(dense->getNumDensificationPoints() == 0
                           ? QString()
                           : QString(" (%1 from the photographs, %2 from densification)")
                                 .arg(dense->getNumPoints())
                                 .arg(dense->getNumDensificationPoints())));
    QTableWidget* table = results.camerasTable();
    ASSERT_EQ(table->rowCount(), 8);
    int yes = 0;
    for (int row = 0; row < 8; ++row)
        yes += table->item(row, 1)->text() == "YES" ? 1 : 0;
    EXPECT_EQ(yes, static_cast<int>(oriented));
    InterfaceTest::screenshot(wizard, "project-wizard-ring-results");
}

// The Middlebury dino ring (shared data) through the wizard, orientation
// only: the photographs leave the estimated focal length loose, which the
// results page says with its standard deviation, and it names every
// photograph it did not orient with the reason.
TEST_F(WizardRunOnTheObjectRing, TheDinoRingsLooseFocalAndEveryPhotoNotOrientedAreNamedOnTheResultsPage)
{
    const std::string ring = VeskTest::sharedDataPath("middlebury/dinoSparseRing");
    if (!QFileInfo::exists(QString::fromStdString(ring + "/dinoSR_par.txt")))
        GTEST_SKIP() << "no dino ring in " << ring;
    chooseSettings();
    ASSERT_FALSE(HasFatalFailure());
    BatchPhotoImport import;
    const BatchPhotoImport::CameraList cameras = import.import(QString::fromStdString(ring), settings);
    ASSERT_EQ(cameras.size(), 16u);
    ProjectWizard wizard(window->services(), false);
    openOnRunPage(wizard, cameras, false);
    auto& page = *qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
    page.setAutosave([](bool) {});
    QTest::mouseClick(page.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForTheChain(page));
    ASSERT_TRUE(wizard.orientationSucceeded()) << wizard.lastRunSummary().line();
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().results);

    auto& results = *qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
    const QString text = results.runSummaryLabel()->text();
    EXPECT_TRUE(results.runSummaryLabel()->isVisible());
    EXPECT_TRUE(QRegularExpression("focal length kept: the observations determine it only loosely \\(standard "
                                   "deviation \\d+ px, \\d+\\.\\d % of \\d+\\.\\d px; at most 1 %\\)")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    // Each reason is one clause: "NAME[, NAME...] not oriented: ..." or
    // "NAME left out: ...".
    const QStringList clauses = text.split(QRegularExpression("; |\n"));
    QTableWidget* table = results.camerasTable();
    ASSERT_EQ(table->rowCount(), 16);
    int named = 0;
    for (int row = 0; row < 16; ++row) {
        if (table->item(row, 1)->text() == "YES")
            continue;
        const QString name = QRegularExpression::escape(table->item(row, 0)->text());
        const QRegularExpression reason("^(.+, )?" + name + "(, .+)? (not oriented|left out): ");
        EXPECT_TRUE(std::any_of(clauses.begin(), clauses.end(),
                                [&](const QString& clause) { return reason.match(clause).hasMatch(); }))
            << table->item(row, 0)->text().toStdString() << " in " << text.toStdString();
        ++named;
    }
    EXPECT_GT(named, 0);
    InterfaceTest::screenshot(wizard, "project-wizard-dino-results");
}

// The progress display of the run as the progress dialog is: a press of its
// Abort button at the dense engine's first step.
class AbortAtTheDenseCloud : public InterfaceTest::ProgressRecorder {
public:
    explicit AbortAtTheDenseCloud(ProgressBarQt& dialog) : mDialog(dialog) {}
    void start(const char* title, bool global, bool buttons) override
    {
        ProgressRecorder::start(title, global, buttons);
        mInDense = std::string(title) == "Multi-View Stereo";
    }
    void update(const char*) override { pressOnce(); }
    void updateGlobal(const char*) override { pressOnce(); }

private:
    void pressOnce()
    {
        // From the driver's thread, as the dialog's own signals reach the
        // driver: queued.
        if (mInDense && !mPressed.exchange(true))
            mDialog.pressAbort();
    }
    ProgressBarQt& mDialog;
    std::atomic<bool> mInDense{false};
    std::atomic<bool> mPressed{false};
};

TEST_F(WizardRunOnTheObjectRing, AnAbortedDenseCloudEndsTheChainOnTheResultsPage)
{
    chooseSettings();
    ASSERT_FALSE(HasFatalFailure());
    // Eight neighbouring views orient quickly.
    BatchPhotoImport::CameraList cameras = ringCameras(settings);
    ASSERT_EQ(cameras.size(), 24u);
    cameras.resize(8);
    ProgressBarQt dialog;
    AbortAtTheDenseCloud display(dialog);
    dialog.setDisplay(&display);
    context.setProgress(&dialog);
    ProjectWizard wizard(window->services(), false);
    openOnRunPage(wizard, cameras);
    auto& page = *qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
    std::vector<bool> saves;
    page.setAutosave([&](bool separate) { saves.push_back(separate); });

    InterfaceTest::LogRecorder log;
    QTest::mouseClick(page.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForTheChain(page));
    context.setProgress(nullptr);
    EXPECT_TRUE(log.contains("Ovt Dorneth aborted!"));

    // The orientation's result stays and the wizard reports it; the mesh
    // and the texture never started; saved once, after the orientation.
    ASSERT_TRUE(wizard.orientationSucceeded());
    EXPECT_FALSE(wizard.denseSucceeded() || wizard.meshSucceeded() || wizard.texturingSucceeded());
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().results);
    const auto calls = display.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start:Multi-View Stereo"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start:Computing Mesh"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start:Calculating Stereo Textured Mesh"), 0);
    EXPECT_EQ(saves, std::vector<bool>{true});
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 0);
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(ringView.stops, 2);
    EXPECT_EQ(ringView.starts, 2);
    // The page says the dense cloud was aborted and what is kept.
    EXPECT_EQ(wizard.lastRunSummary().termination, VeskCore::RunSummary::Termination::Aborted);
    auto& results = *qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
    EXPECT_EQ(results.styledTitle(), "Processing Aborted");
    EXPECT_EQ(results.outcomeLabel()->text(),
              QString("The dense point cloud was aborted; the project keeps what was made before it.\n%1 photos out "
                      "of 8 have been oriented.\nYou can now review the obtained results and start "
                      "the stereo processing to obtain a dense reconstruction.")
                  .arg(wizard.orientedCameras().size()));
}

TEST_F(WizardRunOnTheObjectRing, ATruncatedPhotoIsSkippedWithALogLineAndANoteOnTheResultsPage)
{
    chooseSettings();
    ASSERT_FALSE(HasFatalFailure());
    BatchPhotoImport::CameraList cameras = ringCameras(settings);
    ASSERT_EQ(cameras.size(), 24u);
    // Eight neighbouring views and after them a copy of the ninth cut to half
    // its length, as the photo page takes it (its header still reads).
    QFile whole(QString::fromStdString(cameras[8]->getImagePath()));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString broken = QString::fromStdString(folder.path("broken.jpg"));
    QFile cut(broken);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    cut.close();
    VeskCore::Pointer0<DozuViD::Camera> photo(new DozuViD::Camera);
    photo->setImagePath(broken.toStdString(), cameras[8]->getWidth(), cameras[8]->getHeight());
    photo->setName("broken.jpg");
    photo->setCalibration(cameras[0]->getCalibration());
    cameras.resize(8);
    cameras.push_back(photo);
    ProjectWizard wizard(window->services(), false);
    for (const auto& camera : cameras)
        wizard.cameras().push_back(camera);
    wizard.setStartId(wizard.pageIds().run);
    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    auto& page = *qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
    std::vector<bool> saves;
    page.setAutosave([&](bool separate) { saves.push_back(separate); });

    InterfaceTest::LogRecorder log;
    QTest::mouseClick(page.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForTheChain(page));

    // The others are oriented and in the project, the cut one is left out
    // with a log line, and the results page names it.
    ASSERT_TRUE(wizard.orientationSucceeded()) << wizard.lastRunSummary().line();
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().results);
    EXPECT_GE(wizard.orientedCameras().size(), 3u);
    EXPECT_EQ(getNumberOfCameras(document, false), static_cast<int>(wizard.orientedCameras().size()));
    EXPECT_EQ(getNumberOfCameras(document, true), 8);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(saves, std::vector<bool>{true});
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("The photograph broken.jpg could not be read and is skipped: cannot decode ") !=
                               std::string::npos;
    EXPECT_TRUE(logged);
    auto& results = *qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
    EXPECT_TRUE(results.outcomeLabel()->text().contains("\nSkipped, as they could not be read (see the log): "
                                                        "broken.jpg\n"))
        << results.outcomeLabel()->text().toStdString();
    QTableWidget* table = results.camerasTable();
    ASSERT_EQ(table->rowCount(), 9);
    EXPECT_EQ(table->item(8, 0)->text(), "broken.jpg");
    EXPECT_EQ(table->item(8, 1)->text(), "NO");
    InterfaceTest::screenshot(wizard, "project-wizard-ring-skipped-photo");
}

TEST_F(WizardRunOnTheObjectRing, AnAbortConfirmedInTheProgressDialogSaysAbortedKeepsThePhotosAndOffersBack)
{
    chooseSettings();
    ASSERT_FALSE(HasFatalFailure());
    BatchPhotoImport::CameraList cameras = ringCameras(settings);
    ASSERT_EQ(cameras.size(), 24u);
    cameras.resize(8);
    // The program's progress dialog, whose Cancel asks before it aborts.
    ProgressBarQt bar;
    ProgressDialog dialog(bar);
    context.setProgress(&bar);
    ProjectWizard wizard(window->services(), false);
    openOnRunPage(wizard, cameras);
    auto& page = *qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
    std::vector<bool> saves;
    page.setAutosave([&](bool separate) { saves.push_back(separate); });

    InterfaceTest::LogRecorder log;
    QTest::mouseClick(page.runButton(), Qt::LeftButton);
    // Once the orientation looks at its photographs: Cancel, then Yes.
    ASSERT_TRUE(VeskTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return dialog.isProcessing() && log.contains("Detecting Keypoints (");
        },
        std::chrono::minutes(5)));
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(dialog.abortConfirmation()->isVisible());
    QTest::mouseClick(dialog.abortConfirmation()->yesButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForTheChain(page));
    context.setProgress(nullptr);

    // An abort, not a failure: the page says so, what the project kept and
    // that Back leads to the run page; nothing was added or saved.
    EXPECT_EQ(wizard.lastRunSummary().termination, VeskCore::RunSummary::Termination::Aborted);
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().error);
    auto& error = *qobject_cast<ProjectWizardErrorPage*>(wizard.currentPage());
    EXPECT_EQ(error.styledTitle(), "Processing Aborted");
    EXPECT_EQ(error.styledSubTitle(), "The run was stopped as you asked.");
    EXPECT_EQ(error.explanationLabel()->text(),
              "The orientation was aborted.\nThe project keeps its 8 photographs; nothing of the run was added.\n"
              "Press Back to run it again, or Finish to close the wizard.");
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(getNumberOfCameras(document, false), 0);
    EXPECT_EQ(document.undoStack()->count(), 0);
    InterfaceTest::screenshot(wizard, "project-wizard-ring-aborted");
    QAbstractButton* back = wizard.button(QWizard::BackButton);
    ASSERT_TRUE(back->isVisible() && back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().run);
    EXPECT_TRUE(page.runButton()->isEnabled());
}

} // namespace
