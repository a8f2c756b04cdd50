// The whole road from the desktop program as a user takes it: the real
// application under Xvfb, Workflow > New Project on the sample scene's
// photographs with every phase and the shipped "Default" presets, the
// results page, File > Save As, the saved project read back and compared
// with the batch job's project on the same photographs, the 3-D view's
// picture of the model on the screen beside the same scene rendered off
// screen from the same camera, and File > Exit.
//
// Run by its CTest entry (label gl), which names the scene, the batch job's
// project in the environment: VESK_ROAD_SCENE, VESK_ROAD_BATCH_PROJECT; its
// pictures go with the other screenshots. VESK_ROAD_VIEWS takes the
// scene's first photographs only (neighbouring views of its ring; the batch
// job ran on the same ones), all of them without it. VESK_ROAD_TIMES names a
// file that receives the wall time of each phase (the benchmark reads it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "App/Program.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/Application.h"
#include "Interface/ProjectSetup/CalibrationPage.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/ProjectSetup/PhotoListPage.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/Wizards/ProjectWizardResultsPage.h"
#include "Interface/Wizards/ProjectWizardRunPage.h"
#include "Interface/Common/SaveProjectDialog.h"
#include "Interface/Wizards/TexturedMeshWizardSettingsPage.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "UserFolders.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"
#include "support/TestPaths.h"

namespace {

// What a saved project holds, as the loader reads it.
struct ProjectCounts {
    bool read = false;
    int cameras = 0;
    int oriented = 0;
    int sparseClouds = 0;
    int denseClouds = 0;
    int meshes = 0;
    int texturedMeshes = 0;
    double sparsePoints = 0;
    double densePoints = 0;
    double meshTriangles = 0;
    double texturedTriangles = 0;
    bool textured = false;
    std::string log; // the loader's lines
};

ProjectCounts readProject(const QString& path)
{
    ProjectCounts counts;
    struct Lines : VeskCore::LogListener {
        std::string text;
        void write(const char* t) override { text += t; }
    } log;
    VeskCore::Logger::instance().addListener(&log, 0);
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(path, false);
    counts.read = loader.load(stream) && loader.serializer();
    delete stream;
    VeskCore::Logger::instance().removeListener(&log);
    counts.log = log.text;
    if (!counts.read)
        return counts;
    WorkspaceSerializer& project = *loader.serializer();
    for (const auto& camera : project.cameras()) {
        ++counts.cameras;
        counts.oriented += camera->getCamera() && camera->getCamera()->isOriented() ? 1 : 0;
    }
    counts.sparseClouds = static_cast<int>(project.pointClouds().size());
    counts.denseClouds = static_cast<int>(project.stereoPointClouds().size());
    counts.meshes = static_cast<int>(project.stereoMeshes().size());
    counts.texturedMeshes = static_cast<int>(project.stereoTexturedMeshes().size());
    if (counts.sparseClouds > 0)
        counts.sparsePoints = double(project.pointClouds().front()->getPointCloud()->size());
    if (counts.denseClouds > 0) {
        const auto& dense = project.stereoPointClouds().front()->getStereoPointCloud();
        counts.densePoints = double(dense->getNumPoints()) + double(dense->getNumDensificationPoints());
    }
    if (counts.meshes > 0)
        counts.meshTriangles = double(project.stereoMeshes().front()->getStereoMesh()->getNumTriangles());
    if (counts.texturedMeshes > 0) {
        const auto& textured = project.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        counts.texturedTriangles = double(textured->getNumTriangles());
        counts.textured = textured->hasTexture();
    }
    return counts;
}

// The view's background: close to the colour of its row at the left edge
// (the background is a vertical gradient).
bool isBackground(const QImage& image, int x, int y)
{
    const QColor edge = image.pixelColor(0, y);
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - edge.red()) + std::abs(c.green() - edge.green()) + std::abs(c.blue() - edge.blue()) <
           24;
}

// The process's peak resident memory (VmHWM), in kB.
long peakRssKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

struct Arguments {
    explicit Arguments(std::vector<std::string> list) : items(std::move(list))
    {
        for (std::string& s : items)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(items.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> items;
    std::vector<char*> pointers;
};

// Drives the new-project wizard, which the recording prompts were asked to
// run, from the welcome page to the results page; fails the test where a
// page is not as a user finds it.
class RoadDriver {
public:
    RoadDriver(RecordingPrompts& prompts, QStringList photos) : mPrompts(prompts), mPhotos(std::move(photos)) {}

    void drive(ProjectWizard& wizard)
    {
        wizard.resize(1000, 760);
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        const ProjectWizardPageIds& ids = wizard.pageIds();
        QAbstractButton* next = wizard.button(QWizard::NextButton);

        // Welcome: every phase, no masks, no online lookup.
        ASSERT_EQ(wizard.currentId(), ids.welcome);
        for (const char* name : {"ComputeDense", "ComputeMesh", "ComputeTexture"}) {
            auto* box = wizard.findChild<QCheckBox*>(name);
            ASSERT_TRUE(box && box->isEnabled()) << name;
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ASSERT_TRUE(box->isChecked()) << name;
        }
        for (const char* name : {"MaskImages", "CheckOnlineCalibration"}) {
            auto* box = wizard.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            if (box->isChecked())
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ASSERT_FALSE(box->isChecked()) << name;
        }
        QTest::mouseClick(next, Qt::LeftButton);

        // Photos: "Add Photos" answered with the scene's photographs.
        ASSERT_EQ(wizard.currentId(), ids.photos);
        auto* photos = qobject_cast<PhotoListPage*>(wizard.currentPage());
        ASSERT_NE(photos, nullptr);
        mPrompts.files.push_back(mPhotos);
        QTest::mouseClick(photos->addButton(), Qt::LeftButton);
        ASSERT_EQ(photos->photoPaths().size(), mPhotos.size());
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        // The photos are read on the pool; the wizard goes on by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == ids.calibration; }, 120000));
        ASSERT_EQ(wizard.cameras().size(), std::size_t(mPhotos.size()));

        // Calibration: the one group of the photos' EXIF data.
        auto* calibration = qobject_cast<CalibrationPage*>(wizard.currentPage());
        ASSERT_NE(calibration, nullptr);
        ASSERT_EQ(calibration->calibrationsManager().size(), 1);
        EXPECT_TRUE(calibration->calibrationsManager().names().front().startsWith("Adjusted ("))
            << calibration->calibrationsManager().names().front().toStdString();
        QTest::mouseClick(next, Qt::LeftButton);

        // The three presets pages: "Close Range" / "Default".
        for (int id : {ids.orientationPresets, ids.densePresets, ids.meshPresets}) {
            ASSERT_EQ(wizard.currentId(), id);
            auto* presets = qobject_cast<ProjectWizardPresetsPage*>(wizard.currentPage());
            ASSERT_NE(presets, nullptr);
            QComboBox* category = presets->categoryComboBox();
            category->setCurrentIndex(category->findText(ProjectWizardPresetsPage::translatedName("Close Range")));
            ASSERT_GE(category->currentIndex(), 0) << presets->phase().toStdString();
            QComboBox* preset = presets->presetComboBox();
            preset->setCurrentIndex(preset->findText(ProjectWizardPresetsPage::translatedName("Default")));
            ASSERT_GE(preset->currentIndex(), 0) << presets->phase().toStdString();
            QTest::mouseClick(next, Qt::LeftButton);
        }

        // The texture settings as they are.
        ASSERT_EQ(wizard.currentId(), ids.textureSettings);
        ASSERT_NE(qobject_cast<TexturedMeshWizardSettingsPage*>(wizard.currentPage()), nullptr);
        QTest::mouseClick(next, Qt::LeftButton);

        // Run, and the chain of the four phases to the results page.
        ASSERT_EQ(wizard.currentId(), ids.run);
        auto* run = qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
        ASSERT_NE(run, nullptr);
        // The end of each phase: its element's arrival in the project.
        QElapsedTimer clock;
        WorkspaceDocument* document = qobject_cast<Application*>(QCoreApplication::instance())->workspaceDocument();
        const QMetaObject::Connection arrivals =
            QObject::connect(document, &WorkspaceDocument::elementAdded, [&](const WorkspaceObject&) {
                const double at = clock.elapsed() / 1000.0;
                const int counts[] = {document->getNumberOfPointClouds(), getNumberOfStereoPointClouds(*document, true),
                                      getNumberOfStereoMeshes(*document, true),
                                      getNumberOfStereoTexturedMeshes(*document)};
                for (int k = 0; k < 4; ++k)
                    if (counts[k] > 0 && phaseEnds[k] < 0)
                        phaseEnds[k] = at;
            });
        clock.start();
        QTest::mouseClick(run->runButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == ids.results; }, 60 * 60 * 1000))
            << "the run did not end on the results page";
        runSeconds = clock.elapsed() / 1000.0;
        QObject::disconnect(arrivals);
        auto* results = qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
        ASSERT_NE(results, nullptr);
        outcome = results->outcomeLabel()->text();
        oriented = static_cast<int>(wizard.orientedCameras().size());
        VeskTest::processPendingEvents();
        wizardPicture = wizard.grab().toImage();

        // Finish.
        QAbstractButton* finish = wizard.button(QWizard::FinishButton);
        ASSERT_TRUE(finish->isVisible());
        QTest::mouseClick(finish, Qt::LeftButton);
        finished = true;
    }

    QString outcome;
    int oriented = 0;
    double runSeconds = 0;
    // When the sparse cloud, the dense cloud, the mesh and the textured mesh
    // arrived, in seconds from the press of Run; -1 for none.
    double phaseEnds[4] = {-1, -1, -1, -1};
    QImage wizardPicture;
    bool finished = false;

private:
    RecordingPrompts& mPrompts;
    QStringList mPhotos;
};

TEST(WizardRoad, NewProjectRunsEveryPhaseAndTheSavedProjectMatchesTheBatchJob)
{
    const QString scene = qEnvironmentVariable("VESK_ROAD_SCENE");
    const QString batchProject = qEnvironmentVariable("VESK_ROAD_BATCH_PROJECT");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || scene.isEmpty() || batchProject.isEmpty())
        GTEST_SKIP() << "runs under Xvfb as App.WizardRoadUnderXvfb, which names the scene and the batch project";

    QStringList photos;
    for (const QFileInfo& file : QDir(scene + "/images").entryInfoList({"*.jpg", "*.JPG", "*.png"}, QDir::Files,
                                                                       QDir::Name))
        photos << file.absoluteFilePath();
    if (qEnvironmentVariableIsSet("VESK_ROAD_VIEWS")) {
        const int first = qEnvironmentVariableIntValue("VESK_ROAD_VIEWS");
        ASSERT_GE(first, 3) << "VESK_ROAD_VIEWS";
        ASSERT_GE(photos.size(), first);
        photos = photos.mid(0, first);
    }
    ASSERT_GE(photos.size(), 3);
    const int views = photos.size();

    AppTest::UserFolders folders;
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QString saved = folders.temp() + "/road.cvn";
    RecordingPrompts prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    RoadDriver driver(prompts, photos);
    dialogs.onExec = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<ProjectWizard*>(&dialog)) {
            driver.drive(*wizard);
            return driver.finished && wizard->result() == QDialog::Accepted;
        }
        if (auto* save = qobject_cast<SaveProjectDialog*>(&dialog)) {
            save->selectFile(saved);
            return true;
        }
        ADD_FAILURE() << "an unexpected dialog " << dialog.objectName().toStdString();
        return false;
    };

    ProgramSeams seams; // the real OpenGL probe
    seams.crashReport = false;
    seams.prompts = &prompts;
    seams.dialogs = &dialogs;
    seams.showSplash = false;
    Arguments args({"vesk"});
    ProjectCounts road, batch;
    QImage view, screenView, offScreenView;
    VeskTest::Picture onScreen = VeskTest::Picture::madeByTheAction(QImage());
    bool reachedExit = false;
    seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(300, &app, [&] {
            // A failure before File > Exit still ends the event loop.
            struct EndOnFailure {
                bool& reached;
                ~EndOnFailure()
                {
                    if (!reached)
                        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
                }
            } guard{reachedExit};
            MainWindow* window = app.mainWindow();
            ASSERT_NE(window, nullptr);
            auto* newProject = window->findChild<QAction*>("ProjectsMenu/NewProject");
            ASSERT_TRUE(newProject && newProject->isVisible() && newProject->isEnabled());
            newProject->trigger();
            ASSERT_TRUE(driver.finished);

            auto* saveAs = window->findChild<QAction*>("FileMenu/SaveAs");
            ASSERT_NE(saveAs, nullptr);
            saveAs->trigger();
            EXPECT_TRUE(QFileInfo::exists(saved));
            // Read back while the application runs, as a fresh document would.
            road = readProject(saved);
            batch = readProject(batchProject);

            // The view as the model is shown after the run.
            // Rendered off-screen from the scene as the document's signals
            // left it.
            VeskTest::processPendingEvents();
            ASSERT_NE(app.renderDocument(), nullptr);
            view = app.renderDocument()->capture().grabImage(1280, 720, false);
            // The view on the screen, and the same scene from the same
            // camera rendered off screen at its size.
            auto* widget = window->findChild<OgreRenderWidget*>();
            ASSERT_NE(widget, nullptr);
            VeskTest::ViewFrames frames(*widget);
            onScreen = frames.grab("wizard-road-screen");
            screenView = onScreen.image();
            offScreenView = app.renderDocument()->capture().grabImage(unsigned(screenView.width()),
                                                            unsigned(screenView.height()), false);

            // File > Exit, not saving what may be left.
            prompts.buttons.push_back(QMessageBox::Discard);
            auto* exitAction = window->findChild<QAction*>("FileMenu/Exit");
            ASSERT_NE(exitAction, nullptr);
            reachedExit = true;
            exitAction->trigger();
        });
    };
    const int exitCode = runProgram(args.argc(), args.argv(), seams);
    ASSERT_TRUE(reachedExit);
    EXPECT_EQ(exitCode, 0);

    // The results page's outcome.
    EXPECT_EQ(driver.oriented, views);
    EXPECT_TRUE(driver.outcome.startsWith(QString("%1 photos out of %1 have been oriented.\n").arg(views)))
        << driver.outcome.toStdString();
    for (const char* part : {"A dense point cloud composed of ", "A triangular mesh composed of ",
                             "A textured mesh composed of "})
        EXPECT_TRUE(driver.outcome.contains(part)) << part;
    const auto shot = [](const char* name) { return QString::fromStdString(VeskTest::screenshotPath(name)); };
    driver.wizardPicture.save(shot("wizard-road-results.png"));
    view.save(shot("wizard-road.png"));
    offScreenView.save(shot("wizard-road-offscreen.png"));
    screenView.save(shot("wizard-road-screen.png"));

    // The saved project read back beside the batch job's.
    ASSERT_TRUE(road.read) << road.log;
    ASSERT_TRUE(batch.read) << "the batch job's project " << batchProject.toStdString() << ": " << batch.log;
    EXPECT_EQ(batch.cameras, views) << "the batch job ran on other photographs";
    EXPECT_EQ(road.cameras, views);
    EXPECT_EQ(road.oriented, views);
    EXPECT_EQ(road.sparseClouds, 1);
    EXPECT_EQ(road.denseClouds, 1);
    EXPECT_EQ(road.meshes, 1);
    EXPECT_EQ(road.texturedMeshes, 1);
    EXPECT_TRUE(road.textured);
    const QString outcomeCounts = QString("A dense point cloud composed of %1 points").arg(qulonglong(road.densePoints));
    EXPECT_TRUE(driver.outcome.contains(outcomeCounts)) << driver.outcome.toStdString();
    const struct {
        const char* what;
        double road, batch;
    } counts[] = {{"oriented cameras", double(road.oriented), double(batch.oriented)},
                  {"sparse points", road.sparsePoints, batch.sparsePoints},
                  {"dense points", road.densePoints, batch.densePoints},
                  {"mesh triangles", road.meshTriangles, batch.meshTriangles},
                  {"textured-mesh triangles", road.texturedTriangles, batch.texturedTriangles}};
    for (const auto& c : counts) {
        std::printf("%-24s wizard %10.0f  batch %10.0f\n", c.what, c.road, c.batch);
        EXPECT_GT(c.batch, 0) << c.what;
        EXPECT_LE(std::abs(c.road - c.batch), 0.02 * c.batch) << c.what << ": wizard " << c.road << ", batch "
                                                               << c.batch;
    }
    const QString times = qEnvironmentVariable("VESK_ROAD_TIMES");
    if (!times.isEmpty()) {
        std::ofstream out(times.toStdString(), std::ios::app);
        const char* phases[] = {"Miravel", "Stereo", "Surface", "Texture"};
        for (int k = 0; k < 4; ++k)
            out << "end " << phases[k] << " " << driver.phaseEnds[k] << "\n";
        out << "run " << driver.runSeconds << "\n";
        out << "peak-rss-kb " << peakRssKb() << "\n";
    }

    // The picture of the model: drawn, and textured. Framed with its
    // cameras, the model of the ring's eight first views fills about 4 % of
    // the view (the whole ring's, over 20 %); the cameras alone, a few pixels.
    ASSERT_EQ(view.size(), QSize(1280, 720));
    long model = 0;
    double sum = 0, squares = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            if (isBackground(view, x, y))
                continue;
            ++model;
            const double l = view.pixelColor(x, y).lightnessF();
            sum += l;
            squares += l * l;
        }
    const double total = double(view.width()) * view.height();
    EXPECT_GT(model, 0.02 * total) << "the model fills " << 100.0 * model / total << " % of the view";
    ASSERT_GT(model, 0);
    const double mean = sum / model;
    EXPECT_GT(std::sqrt(std::max(0.0, squares / model - mean * mean)), 0.05) << "the model's pixels are uniform";

    // The screen shows what the scene renders from its camera: pixel by
    // pixel within a few grey levels, but for the antialiased outlines.
    ASSERT_TRUE(onScreen.usable());
    ASSERT_EQ(offScreenView.size(), screenView.size());
    const double shown = double(screenView.width()) * screenView.height();
    const int differing = VeskTest::changedPixels(onScreen, offScreenView, 24);
    std::printf("on screen against off screen: %.2f %% of the pixels differ by more than 24 grey levels\n",
                100.0 * differing / shown);
    EXPECT_LT(differing, 0.02 * shown) << differing << " of " << shown << " pixels differ";
}

} // namespace
