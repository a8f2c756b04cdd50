// The new-project wizard's run, results and error pages over the main
// window, with the wizard's data model filled as the set-up pages leave it:
// the session summary, camera positions from the photographs' GPS tags, the
// constrained adjustment's settings, a failing orientation that ends on the
// error page, and what the results page states, lists, opens, shares and
// plays.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QImage>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/RunSummary.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/ProjectSetup/Calibration/COCmanager.h"
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"
#include "Interface/ProjectSetup/ProjCSTableModel.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/ProjectWizardErrorPage.h"
#include "Interface/Wizards/ProjectWizardResultsPage.h"
#include "Interface/Wizards/ProjectWizardRunPage.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Output/WktParser.h"
#include "Workspace/SoundPlayer.h"
#include "Workspace/WorkspaceCamera.h"
#include "support/Waiting.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using CameraPtr = ProjectWizard::CameraPtr;

// Records each path instead of making a sound, so a test can count the chimes and check which file
// was asked for. Paths add up until a test clears the list.
class RecordingSound : public SoundPlayer {
public:
    void play(const QString& path) override { played << path; }
    QStringList played;
};

// Receives what QDesktopServices would otherwise hand to the desktop. The handler is found by slot
// name, so the class needs Q_OBJECT and a slot called exactly "open". A Q_OBJECT class defined in
// a .cpp file also needs the .moc include further down.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Base of the fixtures here. The main window is made in the constructor because each wizard is
// built on window->services(), so a derived constructor can already rely on it.
struct ProjectWizardRunPages : ::testing::Test, InterfaceTest::WindowFixture {
    ProjectWizardRunPages() { makeWindow(); }

    // A camera of a plain photograph written under the name.
    CameraPtr photoCamera(const QString& name, QColor colour = Qt::gray)
    {
        const QString file = path(name);
        // Other tests depend on the 64 by 48 size: the mask of the summary test has the same
        // dimensions, and the principal point (32, 24) of the failing run is the centre of this
        // image. Change them together.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(file, "PNG"));
        return loadedCamera(file, name);
    }
    static CameraPtr loadedCamera(const QString& file, const QString& name)
    {
        // The name is set explicitly because the summary, the results table and the expected texts
        // show it. The file name serves as camera name, so "a.png" is both.
        CameraPtr camera(new DozuViD::Camera);
        EXPECT_TRUE(camera->loadImage(file.toStdString()));
        camera->setName(name.toStdString());
        return camera;
    }
    // The wizard opened on the run page.
    std::unique_ptr<ProjectWizard> wizardOnRunPage(const std::vector<CameraPtr>& cameras,
                                                   std::function<void(ProjectWizard&)> fill = {})
    {
        // The second argument is the known-parameters switch. With false the summary has no "Fixed
        // camera ppm loaded" line; the summary test builds its own wizard with true to get that
        // line.
        auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
        for (const CameraPtr& c : cameras)
            wizard->cameras().push_back(c);
        // The data must be in the wizard before restart(), which enters the run page and so
        // composes the summary and derives the GPS constraints. An empty std::function tests
        // false, so callers without extra data can leave the argument out.
        if (fill)
            fill(*wizard);
        // restart() goes to the start page and initialises it. With the run page as the start id,
        // the set-up pages are skipped and their data has to come from the code above.
        wizard->setStartId(wizard->pageIds().run);
        wizard->restart();
        return wizard;
    }
    static ProjectWizardRunPage& runPage(ProjectWizard& wizard)
    {
        return *qobject_cast<ProjectWizardRunPage*>(wizard.page(wizard.pageIds().run));
    }
};

// Compares the whole summary text, tabs and blank lines included, so a change to its layout has to
// be repeated in the expected strings. The presets are printed as stored, with the number in
// front, as in "2_Default".
TEST_F(ProjectWizardRunPages, TheSummaryListsTheCamerasConstraintsAndEveryChosenPhase)
{
    settings.setValue("Miravel", "PresetCategory", std::string("Close Range"));
    settings.setValue("Miravel", "Preset", std::string("2_Default"));
    settings.setValue("Stereo", "PresetCategory", std::string("Close Range"));
    settings.setValue("Stereo", "Preset", std::string("3_High Details"));
    settings.setValue("Surface", "PresetCategory", std::string("Custom"));
    settings.setValue("Surface", "Preset", std::string("Custom settings used"));
    const CameraPtr a = photoCamera("a.png"), b = photoCamera("b.png"), c = photoCamera("c.png");
    // Only b gets a mask, so exactly one "is masked" line is expected, although three cameras are
    // listed.
    b->setMask(VeskCore::BitArray2d(64, 48));
    // One row per way of printing the texture settings. Zero size prints as "Lossless" and zero
    // vertices as "Maximum", while other values print as numbers. The percentage is cut, not
    // rounded: 0.257 gives 25.7 and prints as 25 %.
    struct Texture {
        int size, vertices;
        double percent;
        bool multiband;
        const char* lines;
    } textures[] = {
        {0, 0, 0.5, true,
         "\tMax Texture size: Lossless\n\tImage Resolution percent: 50 % \n\tMaximum number of vertices: Maximum\n"
         "\tUse multiband method: yes\n\tMaximum cameras per triangle: 3\n\n\n"},
        {8192, 200000, 0.257, false,
         "\tMax Texture size: 8192\n\tImage Resolution percent: 25 % \n\tMaximum number of vertices: 200000\n"
         "\tUse multiband method: no\n\tMaximum cameras per triangle: 3\n\n\n"},
    };
    for (const Texture& t : textures) {
        SCOPED_TRACE(t.size);
        // Written before the wizard is made, so the summary composed on entering the run page
        // finds this row's values.
        settings.setValue("Texture", "MaxTextureSize", t.size);
        settings.setValue("Texture", "MaxNumberOfVertices", t.vertices);
        settings.setValue("Texture", "ImageResolutionPercent", t.percent);
        settings.setValue("Texture", "Multiband", t.multiband);
        settings.setValue("Texture", "MaxCamerasPerTriangle", 3);
        auto wizard = wizardOnRunPage({a, b, c}, [&](ProjectWizard& w) {
            PointConstraint p;
            p.name = "P1";
            p.x = 1.5, p.y = 2, p.z = 3;
            // The observation prints as "a.png -> 10 20.25": the image coordinates come without
            // padding, unlike the point's three decimals, and the -1 does not appear in the text.
            p.observations.push_back({a, -1, 10, 20.25});
            w.setPointConstraints({p});
            // Values chosen to expose lost digits. A stream at its default six significant digits
            // would turn 500000.25 into 500000 and 5150000 into 5.15e+06; the summary has to say
            // 500000.250 and 5150000.000.
            w.setCameraConstraints({CameraConstraint{a, 500000.25, 5150000, 12}});
            w.setComputeDense(true);
            w.setComputeMesh(true);
            w.setComputeTexture(true);
        });
        ProjectWizardRunPage& page = runPage(*wizard);
        EXPECT_EQ(page.styledTitle(), "Start Reconstruction");
        EXPECT_EQ(page.styledSubTitle(), "Press the \"Run\" Button to start the processing");
        EXPECT_EQ(page.summaryView()->font().family(), "Courier New");
        EXPECT_EQ(page.summaryView()->font().pointSize(), 12);
        // QWizard enables Next only on a complete page, so the user can't move on from here before
        // a run.
        EXPECT_FALSE(page.isComplete());
        // Coordinates with every digit to the millimetre.
        EXPECT_EQ(page.summaryView()->toPlainText().toStdString(),
                  "Coordinate system: Local coordinates\n\n"
                  "Sparse Reconstruction\n\n\tNumber of cameras: 3\n\tPreset type: Close Range\n"
                  "\tPreset name: 2_Default\n\tControl points constraints:\n\t\tP1 ( 1.500 2.000 3.000 )\n"
                  "\t\t\ta.png -> 10 20.25\n\n\nCamera constraints:\na.png ( 500000.250 5150000.000 12.000 )\n\n"
                  "\tCamera b.png is masked\n\n\n"
                  "Dense Reconstruction\n\n\tPreset type: Close Range\n\tPreset name: 3_High Details\n\n\n"
                  "Mesh reconstruction\n\n\tPreset type: Custom\n\tPreset name: Custom settings used\n\n\n"
                  "Textured Mesh Generation\n\n" +
                      std::string(t.lines));
    }
    // Orientation only, with known parameters and no constraints.
    auto known = std::make_unique<ProjectWizard>(window->services(), true);
    // Built by hand because wizardOnRunPage() passes false for known parameters. No phase is
    // switched on, so the text ends after the sparse part, and the plain PNG has no GPS tag that
    // could add a constraint.
    known->cameras().push_back(a);
    known->setStartId(known->pageIds().run);
    known->restart();
    EXPECT_EQ(runPage(*known).summaryView()->toPlainText().toStdString(),
              "Coordinate system: Local coordinates\n\n"
              "Sparse Reconstruction\n\n\tNumber of cameras: 1\n\tPreset type: Close Range\n"
              "\tPreset name: 2_Default\n\tFixed camera ppm loaded\n\n\n\n");
}

TEST_F(ProjectWizardRunPages, GpsTagsOfEveryPhotographBecomeUtmCameraConstraints)
{
    // camera.jpg is tagged 46.5 N, 11.25 E, 1200 m: UTM zone 32 N.
    const auto tagged = [&](const QString& name, const QStringList& tags) {
        // Each copy starts from the tags of camera.jpg and changes those given. The second
        // photograph therefore keeps longitude 11.25 while its latitude becomes 46.501 and its
        // height 1210.
        const QString file = path(name);
        EXPECT_TRUE(InterfaceTest::taggedPhoto("camera.jpg", file, tags));
        return loadedCamera(file, name);
    };
    const CameraPtr first = tagged("first.jpg", {});
    const CameraPtr second = tagged("second.jpg", {"-GPSLatitude=46.501", "-GPSAltitude=1210"});
    const CameraPtr third = tagged("third.jpg", {"-GPSLongitude=11.252"});
    const CameraPtr same = tagged("same.jpg", {});
    const CameraPtr untagged = photoCamera("untagged.png");
    ASSERT_FALSE(HasFatalFailure());

    // Every photograph placed, not all at one spot: projected constraints.
    {
        // No constraints are filled in, so whatever the wizard holds afterwards was derived from
        // the tags when the run page was entered.
        auto wizard = wizardOnRunPage({first, second, third});
        const std::vector<CameraConstraint>& constraints = wizard->cameraConstraints();
        ASSERT_EQ(constraints.size(), 3u);
        // UTM zones are six degrees wide, counted from 180 W: (11.25 + 180) / 6 is 31.875, so the
        // point lies in the 32nd zone.
        const WktParser zone = findUtmProjection(46.5, 11.25);
        const double expected[3][3] = {{46.5, 11.25, 1200}, {46.501, 11.25, 1210}, {46.5, 11.252, 1200}};
        for (int i = 0; i < 3; ++i) {
            // The conversion works in place. The variables go in as latitude and longitude and
            // come out as easting and northing, so e holds 46.5 before the call and about 672000
            // after it.
            double e = expected[i][0], n = expected[i][1];
            zone.geographicToProjected(e, n);
            EXPECT_NEAR(constraints[i].x, e, 1e-6);
            EXPECT_NEAR(constraints[i].y, n, 1e-6);
            EXPECT_NEAR(constraints[i].z, expected[i][2], 1e-9);
        }
        // 11.25 E lies 2.25 degrees east of zone 32's central meridian.
        EXPECT_NEAR(constraints[0].x, 672000, 2000);
        // These wide bounds don't depend on the projection code used for the expected values
        // above. They would catch swapped axes or a wrong zone, which an expectation computed by
        // the same code could share.
        EXPECT_NEAR(constraints[0].y, 5152000, 3000);
        // The second photograph lies 0.001 degrees further north, which is about 111 metres on the
        // ground.
        EXPECT_NEAR(constraints[1].y - constraints[0].y, 111.1, 1.0);
        EXPECT_EQ(constraints[2].camera.get(), third.get());
        const QString summary = runPage(*wizard).summaryView()->toPlainText();
        // The easting is near 672000, so the text after the bracket must begin with 6. Further
        // digits are left to the numeric checks above.
        EXPECT_TRUE(summary.contains("Camera constraints:\nfirst.jpg ( 6"));
        EXPECT_TRUE(summary.contains("\nthird.jpg ( "));

        // The project's system is that zone, named at the top of the summary.
        EXPECT_EQ(wizard->projectionMethod().toStdString(), zone.wkt());
        EXPECT_TRUE(summary.startsWith("Coordinate system: WGS 84 / UTM zone 32N (EPSG:32632)\n"))
            << summary.toStdString();
        // The box and the wizard's projection must agree: the system derived from the tags has to
        // show as the current entry without anyone choosing it.
        QComboBox* systems = runPage(*wizard).systemBox();
        EXPECT_EQ(systems->currentText(), "WGS 84 / UTM zone 32N (EPSG:32632)");

        // Entering again: one constraint per camera already, nothing changes.
        const double x = constraints[0].x;
        // 1.0 is a marker no real easting here would have. If entering the page derived the
        // constraints a second time, it would be overwritten, and so would a user's edits. The
        // check on x below makes sure the marker differs from the derived value.
        wizard->cameraConstraints()[0].x = 1.0;
        runPage(*wizard).initializePage();
        EXPECT_EQ(wizard->cameraConstraints()[0].x, 1.0);
        EXPECT_NE(x, 1.0);

        // Local coordinates leave the GPS positions out; the zone again
        // brings them back; another zone from the list converts them.
        emit systems->activated(systems->findText("Local coordinates"));
        // An empty projection stands for local coordinates. The constraints have to go with it,
        // because projected GPS coordinates mean nothing in a local system.
        EXPECT_TRUE(wizard->projectionMethod().isEmpty());
        EXPECT_TRUE(wizard->cameraConstraints().empty());
        EXPECT_TRUE(runPage(*wizard).summaryView()->toPlainText().startsWith("Coordinate system: Local coordinates"));
        // The signal is emitted directly because QComboBox sends activated for a user's choice and
        // not for setCurrentIndex(). The first easting must return to x and not to the marker 1.0,
        // which shows that the positions come from the tags again.
        emit systems->activated(systems->findText("WGS 84 / UTM zone 32N (EPSG:32632)"));
        ASSERT_EQ(wizard->cameraConstraints().size(), 3u);
        EXPECT_NEAR(wizard->cameraConstraints()[0].x, x, 1e-6);
        // "Other projected system...", the listed system of the code chosen.
        const auto chooseListed = [&](int code) {
            // Has to be installed before the signal is emitted, because the dialog runs inside
            // that call. The code is captured by value, as the handler is stored outside this
            // lambda. A dialog of another kind is left alone by returning false.
            dialogs.onExec = [code](QDialog& dialog) {
                auto* selection = qobject_cast<ProjCSSelectionDialog*>(&dialog);
                if (!selection)
                    return false;
                ProjCSTableModel* model = selection->model();
                // The rows searched belong to the source model, but the view shows the proxy, so
                // the index must be mapped before it is selected. A source index given to the view
                // would belong to the wrong model.
                for (int r = 0; r < model->rowCount(); ++r)
                    if (model->record(model->index(r, 0))->epsgCode() == code)
                        selection->listView()->setCurrentIndex(selection->proxy()->mapFromSource(model->index(r, 0)));
                return true;
            };
            emit systems->activated(systems->findText("Other projected system..."));
            dialogs.onExec = nullptr;
        };
        // Zone 33 covers 12 to 18 degrees east, so these photographs at 11.25 lie just outside it.
        // The choice is still honoured, and the positions are converted to the neighbouring zone.
        chooseListed(32633);
        EXPECT_EQ(systems->currentText(), "WGS 84 / UTM zone 33N (EPSG:32633)");
        ASSERT_EQ(wizard->cameraConstraints().size(), 3u);
        // 15 degrees east is the central meridian of zone 33 and serves to find that zone. The
        // point converted below is still the first photograph at 11.25.
        const WktParser zone33 = findUtmProjection(46.5, 15.0);
        double e = 46.5, n = 11.25;
        zone33.geographicToProjected(e, n);
        EXPECT_NEAR(wizard->cameraConstraints()[0].x, e, 1e-6);
        EXPECT_NEAR(wizard->cameraConstraints()[0].y, n, 1e-6);
        EXPECT_EQ(wizard->projectionMethod().toStdString(), zone33.wkt());

        // A system in US survey feet takes the heights into feet too.
        chooseListed(2230);
        EXPECT_EQ(systems->currentText(), "NAD83 / California zone 6 (ftUS) (EPSG:2230)");
        ASSERT_EQ(wizard->cameraConstraints().size(), 3u);
        // A US survey foot is 1200/3937 metres, so 1200 m become exactly 3937 feet and 1210 m
        // about 3969.81. A height left in metres would differ from the horizontal unit and distort
        // the adjustment.
        EXPECT_NEAR(wizard->cameraConstraints()[0].z, 1200 / 0.3048006096012192, 1e-6);
        EXPECT_NEAR(wizard->cameraConstraints()[1].z, 1210 / 0.3048006096012192, 1e-6);
        // Far from California: the summary warns, naming the system's area.
        const QString far = runPage(*wizard).summaryView()->toPlainText();
        EXPECT_TRUE(far.contains("\n\nWarning: 3 of 3 camera positions lie outside the area of use of NAD83 / "
                                     "California zone 6 (ftUS) (EPSG:2230) (United States (USA) - California"))
            << far.toStdString();
        // Going back to the matching zone must also remove the warning, so the summary is composed
        // anew at each choice and not merely extended.
        emit systems->activated(systems->findText("WGS 84 / UTM zone 32N (EPSG:32632)"));
        EXPECT_FALSE(runPage(*wizard).summaryView()->toPlainText().contains("Warning:"));
    }
    // Cases where the tags give no constraints at all. It is all or nothing: one untagged
    // photograph drops the positions of the two tagged ones, and a single place, whether from one
    // photograph or from two at the same spot, gives no extent to fit against.
    struct Case {
        const char* name;
        std::vector<CameraPtr> cameras;
        bool allowed;
    } none[] = {
        {"one photograph untagged", {first, second, untagged}, true},
        {"all at one spot", {first, same}, true},
        {"one photograph alone", {second}, true},
        {"GPS not allowed", {first, second, third}, false},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.name);
        // Set before the wizard is made, because the run page decides about the GPS tags when it
        // is entered.
        settings.setValue("Application", "AllowZuZToUseGPS", c.allowed);
        auto wizard = wizardOnRunPage(c.cameras);
        EXPECT_TRUE(wizard->cameraConstraints().empty());
        EXPECT_FALSE(runPage(*wizard).summaryView()->toPlainText().contains("Camera constraints:"));
    }
    settings.setValue("Application", "AllowZuZToUseGPS", true);
}

TEST_F(ProjectWizardRunPages, ANewProjectDoesNotKeepTheClosedProjectsUnit)
{
    document.setUnitOfMeasurement("ft");
    // Cleared after the unit is set, so the document counts as unchanged when the wizard replaces
    // it. The last check then shows that dropping the unit does not mark the new project as
    // changed.
    document.setChanged(false);
    ProjectWizard wizard(window->services(), false);
    ASSERT_TRUE(wizard.replaceOpenProject());
    EXPECT_TRUE(document.unitOfMeasurement().isEmpty());
    EXPECT_FALSE(document.isChanged());
}

// Three photographs of nothing: the orientation finds no feature and fails
// at once.
struct ProjectWizardFailingRun : ProjectWizardRunPages {
    ProjectWizardFailingRun()
    {
        // One calibration object is shared by the three cameras. Its principal point is the centre
        // of the 64 by 48 images.
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        calibration->setFocals(60, 60);
        calibration->setPrincipalPoint(32, 24);
        for (const char* name : {"blank_1.png", "blank_2.png", "blank_3.png"}) {
            cameras.push_back(photoCamera(name));
            cameras.back()->setCalibration(calibration);
        }
        context.setProgress(&progress);
    }
    // The recorder is a member of this struct and is destroyed before the base fixture. Without
    // this line the context would keep a pointer to it while the window is taken down.
    ~ProjectWizardFailingRun() override { context.setProgress(nullptr); }

    // Counts how often the orientation reported its start. The calls are fetched once into a
    // local, so begin and end belong to the same list.
    int orientationStarts() const
    {
        const auto calls = progress.calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "start:Ovt Miravel"));
    }

    std::vector<CameraPtr> cameras;
    InterfaceTest::ProgressRecorder progress;
};

// Follows one run from the click to the error page. The wizard is really shown, because the mouse
// and key events and the isVisible() checks at the end need a window on screen.
TEST_F(ProjectWizardFailingRun, RunStaysOffUntilTheChainEndsAndAFailedOrientationEndsOnTheErrorPage)
{
    std::vector<bool> saves;
    // The dense phase is switched on so that there is something to be skipped: after the failed
    // orientation the chain must stop instead of going on to it.
    auto wizard = wizardOnRunPage(cameras, [](ProjectWizard& w) { w.setComputeDense(true); });
    ProjectWizardRunPage& page = runPage(*wizard);
    page.setAutosave([&](bool separate) { saves.push_back(separate); });
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    QPushButton* run = page.runButton();
    EXPECT_EQ(run->text(), "Run");
    InterfaceTest::screenshot(*wizard, "project-wizard-run");

    // A click, then at once a second one and the space key on the button:
    // one orientation starts.
    QTest::mouseClick(run, Qt::LeftButton);
    // Checked before any events are processed, so the button has to go off within the click
    // itself. If that waited for the event loop, a fast second click could start a second run.
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(page.isRunning());
    EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    run->setFocus();
    QTest::keyClick(run, Qt::Key_Space);
    // The end of the run reaches the page through this thread's event queue, so the condition has
    // to process events itself. Merely sleeping would leave isRunning() true until the two minutes
    // are over.
    ASSERT_TRUE(VeskTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !page.isRunning();
        },
        std::chrono::minutes(2)));
    EXPECT_EQ(orientationStarts(), 1);
    EXPECT_TRUE(run->isEnabled());

    // No result: the error page, no dense phase, nothing saved, the view
    // stopped and restarted once.
    EXPECT_FALSE(wizard->orientationSucceeded());
    EXPECT_EQ(wizard->currentId(), wizard->pageIds().error);
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    EXPECT_TRUE(saves.empty());
    // Stops and starts are counted as well as the final state. A view stopped twice and started
    // twice would also end up running, but would show that the run was set up more than once.
    EXPECT_EQ(viewport.stops, 1);
    EXPECT_EQ(viewport.starts, 1);
    EXPECT_FALSE(viewport.stopped);
    auto* error = qobject_cast<ProjectWizardErrorPage*>(wizard->currentPage());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->styledTitle(), "Reconstruction Failed!");
    EXPECT_EQ(error->styledSubTitle(), "Well, this is embarassing.");
    // A failure, not an abort: the reason the run gave follows.
    EXPECT_EQ(wizard->lastRunSummary().termination, VeskCore::RunSummary::Termination::Failed);
    // An empty message would make the startsWith check below pass without any reason being shown,
    // so the test ends here in that case.
    ASSERT_FALSE(wizard->lastRunSummary().message.empty());
    // Then one line per stage of the run.
    const QString explanation = error->findChild<QLabel*>("Explanation")->text();
    EXPECT_TRUE(explanation.startsWith(
        "Something went wrong. \nPlease run the processing again.\nTry to take more photos or to change the "
        "reconstruction parameters. \n\nReason: " +
        QString::fromStdString(wizard->lastRunSummary().message)))
        << explanation.toStdString();
    // The fixed text holds four line breaks: one after "wrong.", one after "again." and two before
    // "Reason:". Each stage then adds one, so a run with two stages gives six. The message itself
    // must fit on one line.
    EXPECT_EQ(explanation.count('\n'), 4 + int(wizard->lastRunSummary().stages.size()));
    // -1 means there is no next page, which makes this page final for QWizard and brings up
    // Finish. Cancel is hidden, as there is nothing left to cancel.
    EXPECT_EQ(error->nextId(), -1);
    EXPECT_TRUE(error->isFinalPage());
    EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible());
    EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isVisible());
    InterfaceTest::screenshot(*wizard, "project-wizard-error");
}

TEST_F(ProjectWizardFailingRun, ClosingTheWizardDuringARunStopsItAndTheViewDrawsAgain)
{
    // Declared before the wizard, so it is destroyed after it. The autosave callback holds a
    // reference to this list.
    std::vector<bool> saves;
    auto wizard = wizardOnRunPage(cameras);
    runPage(*wizard).setAutosave([&](bool separate) { saves.push_back(separate); });
    // click() works on a wizard that was never shown, so this test needs no window on screen. The
    // run is then under way without any events having been processed.
    runPage(*wizard).runButton()->click();
    ASSERT_TRUE(runPage(*wizard).isRunning());
    EXPECT_TRUE(viewport.stopped);
    // Destroys the wizard in the middle of the run. The viewport was stopped for the run, and
    // since the run's normal end no longer arrives, the destruction itself has to start it again.
    wizard.reset();
    // The run's end, still queued, reaches nobody.
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewport.stopped);
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    EXPECT_TRUE(saves.empty());
}

TEST_F(ProjectWizardFailingRun, ThreeControlPointsWithTheAdjustmentPanelWriteTheConstrainedKeys)
{
    // The wizards below keep a plain pointer to this panel. It is declared outside the loop so
    // that it outlives each of them.
    BAParametersWidget adjustment(true, true, false);
    // Each number differs from the others, so a value written under the wrong key shows up. The
    // confidence is not among the keys checked: it arrives as the threshold of the point
    // constraints.
    adjustment.confidenceBox()->setValue(2.5);
    adjustment.minIterationsBox()->setValue(4);
    adjustment.maxIterationsBox()->setValue(17);
    adjustment.outerLoopBox()->setValue(3);
    adjustment.tiePointsBox()->setValue(321);
    adjustment.adjustInternalsBox()->setChecked(true);
    adjustment.adjustRadialBox()->setChecked(true);
    adjustment.adjustTangentialBox()->setChecked(false);
    const auto points = [&](int count) {
        std::vector<PointConstraint> list;
        for (int i = 0; i < count; ++i) {
            PointConstraint p;
            p.name = "P" + std::to_string(i);
            p.observations.push_back({cameras[0], -1, 5.0 + i, 6.0});
            list.push_back(p);
        }
        return list;
    };
    // The constrained adjustment needs both the panel and three points. The second and third cases
    // each take away one of the two.
    struct Case {
        const char* name;
        int points;
        bool withPanel;
        bool enabled;
    } cases[] = {
        {"three points with the panel", 3, true, true},
        {"two points with the panel", 2, true, false},
        {"three points without the panel", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored switch starts as the opposite of what is expected, so the run has to write it
        // in every case; a run that left it alone would fail. The 99 marks an iteration count
        // nobody set: with the adjustment on it becomes 17, otherwise it stays.
        settings.setValue("Miravel", "ConstrainedBAEnabled", !c.enabled);
        settings.setValue("Miravel", "ConstrainedBAMaxBAIterations", 99);
        auto wizard = wizardOnRunPage(cameras, [&](ProjectWizard& w) {
            w.setPointConstraints(points(c.points));
            w.setBaParametersWidget(c.withPanel ? &adjustment : nullptr);
        });
        ProjectWizardRunPage& page = runPage(*wizard);
        page.setAutosave([](bool) {});
        page.runButton()->click();
        ASSERT_TRUE(VeskTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !page.isRunning();
            },
            std::chrono::minutes(2)));
        // The run works on settings of its own. The panel's values must appear here and not in the
        // application's store, which is checked at the end of the round.
        const SettingsQt& store = page.runSettings();
        EXPECT_EQ(store.getBool("Miravel", "ConstrainedBAEnabled"), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(store.getInt("Miravel", "ConstrainedBAMinBAIterations"), 4);
            EXPECT_EQ(store.getInt("Miravel", "ConstrainedBAMaxBAIterations"), 17);
            EXPECT_EQ(store.getInt("Miravel", "ConstrainedBAGlobalBAIterations"), 3);
            EXPECT_EQ(store.getInt("Miravel", "ConstrainedBAMaxTiePoints"), 321);
            EXPECT_TRUE(store.getBool("Miravel", "ConstrainedBAAdjustInternals"));
            EXPECT_TRUE(store.getBool("Miravel", "ConstrainedBAAdjustRDist"));
            EXPECT_FALSE(store.getBool("Miravel", "ConstrainedBAAdjustTangential"));
        } else {
            EXPECT_EQ(store.getInt("Miravel", "ConstrainedBAMaxBAIterations"), 99);
        }
        // The weights the orientation gets; the wizard's own stay as they were.
        const std::vector<PointConstraint> given = ProjectWizardRunPage::preparedPointConstraints(
            wizard->pointConstraints(), c.withPanel ? &adjustment : nullptr);
        // No point may be lost on the way, even where the adjustment is off. There the weight
        // stays 1.0, also with two points and the panel at 2.5.
        ASSERT_EQ(given.size(), static_cast<std::size_t>(c.points));
        for (const PointConstraint& p : given)
            EXPECT_EQ(p.threshold, c.enabled ? 2.5 : 1.0);
        for (const PointConstraint& p : wizard->pointConstraints())
            EXPECT_EQ(p.threshold, 1.0);
        // The application's store is left alone.
        EXPECT_EQ(settings.getBool("Miravel", "ConstrainedBAEnabled"), !c.enabled);
    }
}

// The four oriented photographs of the window's sample project and one
// left out, with a blank and a "#" in its path.
struct ProjectWizardResults : ProjectWizardRunPages {
    ProjectWizardResults()
    {
        addSampleElements();
        // The sample's four oriented cameras come first and the one left out is appended, so
        // indices 0 to 3 are oriented and 4 is not. finished() and the table test rely on this
        // order.
        for (const WorkspaceCameraPtr& element : document.getCameras(true))
            cameras.push_back(element->getCamera());
        cameras.push_back(photoCamera("left out #2.png"));
        sharing.setTimeout(5000);
        context.setSound(&sound);
    }
    // The recorder is destroyed before the base fixture, so the context must let go of it first.
    ~ProjectWizardResults() override { context.setSound(nullptr); }

    // The wizard on its results page after a run that left the flags.
    std::unique_ptr<ProjectWizard> finished(std::function<void(ProjectWizard&)> fill)
    {
        auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
        for (const CameraPtr& c : cameras)
            wizard->cameras().push_back(c);
        // Four of the five cameras are given as oriented, which is where "4 photos out of 5" and
        // the YES and NO of the table come from.
        wizard->setOrientedCameras({cameras[0], cameras[1], cameras[2], cameras[3]});
        wizard->setOrientationSucceeded(true);
        // Called after the defaults above, so a test can override them, and before restart(),
        // which enters the page that reads them.
        fill(*wizard);
        auto* page = qobject_cast<ProjectWizardResultsPage*>(wizard->page(wizard->pageIds().results));
        // The sharing has to be in place before restart(), because entering the results page is
        // what sends the calibrations and plays the chime.
        page->setCalibrationSharing(&sharing);
        wizard->setStartId(wizard->pageIds().results);
        wizard->restart();
        return wizard;
    }
    static ProjectWizardResultsPage& resultsPage(ProjectWizard& wizard)
    {
        return *qobject_cast<ProjectWizardResultsPage*>(wizard.page(wizard.pageIds().results));
    }

    std::vector<CameraPtr> cameras;
    // Works on the fixture's settings, so a test controls the exchange by writing the "Network"
    // values before it opens the page.
    COCmanager sharing{nullptr, &settings};
    RecordingSound sound;
};

TEST_F(ProjectWizardResults, TheOutcomeSaysWhatEachPhaseAdded)
{
    // Three rows by ten columns, one column per point. Where the points lie doesn't matter, as the
    // page states how many there are.
    Eigen::MatrixXd positions = Eigen::MatrixXd::Random(3, 10);
    // A budget of 6: some of the 10 points become densification points,
    // which the count includes.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> dense(new VeskBramor::StereoPointCloud(
        positions, VeskBramor::StereoPointCloud::ByteMatrix(), Eigen::MatrixXf(), 6, {}));
    // Without densification points the sentence would not prove that both kinds are counted. The
    // sum is checked too, so the "10 points" written out below is certain.
    ASSERT_GT(dense->getNumDensificationPoints(), 0u);
    ASSERT_EQ(dense->getNumPoints() + dense->getNumDensificationPoints(), 10u);
    Eigen::MatrixXd corners(3, 4);
    // Eigen fills row by row, so each column is one corner: (0,0,0), (1,0,0), (0,1,0) and (0,0,1).
    // The twelve indices below make the four faces of this tetrahedron.
    corners << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector faces(12);
    faces << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(corners, faces, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
    textured->mVertices = corners;
    // Nine indices are three triangles, one fewer than the mesh has. If the page took the count of
    // one for the other, the text would be wrong.
    textured->mTriangles = faces.head(9);

    const std::string oriented = "4 photos out of 5 have been oriented.";
    // Both kinds of points named, as the run's lines below count them.
    const std::string denseLine = "\nA dense point cloud composed of 10 points (" +
                                  std::to_string(dense->getNumPoints()) + " from the photographs, " +
                                  std::to_string(dense->getNumDensificationPoints()) +
                                  " from densification) has been added to the workspace.";
    const std::string meshLine = "\nA triangular mesh composed of 4 triangles has been added to the workspace.";
    struct Case {
        const char* name;
        bool dense, mesh, texture;
        std::string text;
        std::vector<std::string> skipped;
    } cases[] = {
        {"orientation only", false, false, false,
         oriented + "\nYou can now review the obtained results and start the stereo processing to obtain a dense "
                    "reconstruction."},
        {"photographs that could not be read", false, false, false,
         oriented + "\nSkipped, as they could not be read (see the log): broken.jpg, cut.jpg\nYou can now review "
                    "the obtained results and start the stereo processing to obtain a dense reconstruction.",
         {"broken.jpg", "cut.jpg"}},
        {"dense cloud, no mesh", true, false, false,
         oriented + denseLine + "\nYou can now review the obtained results and start the extraction of a triangular "
                                "mesh."},
        {"mesh, texture failed", true, true, false,
         oriented + denseLine + meshLine + "\nYou can now review the obtained results."},
        {"textured mesh", true, true, true,
         oriented + denseLine + meshLine +
             "\nA textured mesh composed of 3 triangles has been added to the workspace.\nYou can now review the "
             "obtained results."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cloud and both meshes are set in every case, and only the success flags change. In
        // "mesh, texture failed" a textured mesh is present, yet it must not be mentioned, so the
        // text has to follow the flags and not the pointers.
        auto wizard = finished([&](ProjectWizard& w) {
            w.setDensePointCloud(dense);
            w.setMesh(mesh);
            w.setTexturedMesh(textured);
            w.setDenseSucceeded(c.dense);
            w.setMeshSucceeded(c.mesh);
            w.setTexturingSucceeded(c.texture);
            w.setSkippedPhotos(c.skipped);
        });
        ProjectWizardResultsPage& page = resultsPage(*wizard);
        EXPECT_EQ(page.outcomeLabel()->text().toStdString(), c.text);
        EXPECT_EQ(page.styledTitle(), "Reconstruction Successful!");
        EXPECT_EQ(page.styledSubTitle(), "Results have been added to the workspace.");
        EXPECT_EQ(page.nextId(), -1);
        EXPECT_TRUE(page.isFinalPage());
    }
}

TEST_F(ProjectWizardResults, TheTableMarksEveryPhotographAndADoubleClickOpensItsFile)
{
    OpenedUrls opened;
    // Sends "file" URLs to the recorder, so no viewer opens during the test. The handler is
    // removed again after the double click, as the recorder is local to this test.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    auto wizard = finished([](ProjectWizard&) {});
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    QTableWidget* table = resultsPage(*wizard).camerasTable();
    ASSERT_EQ(table->rowCount(), 5);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Camera");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Reconstructed");
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const bool oriented = row < 4;
        QTableWidgetItem* name = table->item(row, 0);
        QTableWidgetItem* state = table->item(row, 1);
        EXPECT_EQ(name->text().toStdString(), cameras[row]->getName());
        // The row carries the address of its camera, so a row can be traced to a photograph even
        // if two share a name.
        EXPECT_EQ(name->data(Qt::UserRole).value<void*>(), cameras[row].get());
        EXPECT_FALSE(name->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(state->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(state->text(), oriented ? "YES" : "NO");
        EXPECT_EQ(state->foreground().color(), oriented ? QColor(Qt::green) : QColor(Qt::red));
    }
    EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible());

    // A double click on the photograph that was left out: its file, with the
    // blank and the "#" kept in the path.
    const QRect cell = table->visualItemRect(table->item(4, 0));
    // A double click as the window system delivers it: a click, then the
    // second press as a double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The position comes from visualItemRect(), which uses viewport coordinates, so the events go
    // to the viewport and not to the table. One URL is expected from the click and the double
    // click together; the first click alone must open nothing.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(opened.urls.size(), 1u);
    // Parsed as a URL string, "left out #2.png" would be cut at the "#", the rest becoming a
    // fragment. Getting the full path back shows that the URL was made from a local file path.
    EXPECT_TRUE(opened.urls[0].isLocalFile());
    EXPECT_EQ(opened.urls[0].toLocalFile(), path("left out #2.png"));
    InterfaceTest::screenshot(*wizard, "project-wizard-results");
}

TEST_F(ProjectWizardResults, CalibrationsAreSharedOnlyWhenAllowedAndWithAnExchangeAndTheChimePlays)
{
    InterfaceTest::HttpStub stub(InterfaceTest::httpOk("OK"));
    settings.setValue("Application", "PlayChimeOnFinish", true);
    struct Case {
        const char* name;
        bool allowed;
        bool endpoint;
        int requests;
    } cases[] = {
        {"allowed, no exchange", true, false, 0},
        {"not allowed", false, true, 0},
        // One calibration, shared by the sample's oriented cameras.
        {"allowed with an exchange", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sending needs both the user's permission and an exchange. The first two cases each leave
        // out one of them and must cause no request.
        settings.setValue("Application", "SendCalibrationData", c.allowed);
        settings.setValue("Network", "Endpoint", c.endpoint ? stub.url() : std::string());
        settings.setValue("Network", "Key", std::string("push-key-0123456789"));
        settings.setValue("Network", "Modulus", 251);
        // The stub counts over the whole test, so each case compares with the count it started
        // from. The list of sounds is cleared for the same reason, and before the page opens,
        // since opening it plays the chime.
        const int before = stub.requests();
        sound.played.clear();
        auto wizard = finished([](ProjectWizard&) {});
        // Where no request is expected, this ends as soon as nothing is pending. The result isn't
        // tested here; a timeout shows up as a wrong count below. Events are processed once more
        // afterwards, so a surplus request has a chance to be seen.
        VeskTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return stub.requests() - before >= c.requests && sharing.pendingMessages() == 0;
            },
            std::chrono::seconds(20));
        QCoreApplication::processEvents();
        EXPECT_EQ(stub.requests() - before, c.requests);
        // The chime of the end, every time.
        ASSERT_EQ(sound.played.size(), 1);
        EXPECT_TRUE(sound.played[0].endsWith("ding.wav"));
    }
    EXPECT_TRUE(stub.body().contains("action=pushCalibration"));
    // The null sound: the page ends as well.
    context.setSound(nullptr);
    auto wizard = finished([](ProjectWizard&) {});
    EXPECT_EQ(wizard->currentId(), wizard->pageIds().results);
}

} // namespace

#include "WindowProjectWizardRunTest.moc"

// Below the outcome, how each phase of the run ended: its task, how it
// ended and its message, then its stages one a line.
TEST_F(ProjectWizardResults, EachPhasesSummaryIsShownWithItsMessageAndStages)
{
    // Two stages for the first phase and none for the second make four lines: a headline and two
    // stages, then one headline.
    VeskCore::RunSummary orientation;
    orientation.task = "Orientation";
    // addStage() returns the new stage, so the number of matches can be attached to it in the same
    // statement.
    orientation.addStage("matching", 2.5).count("matches", 1234);
    orientation.addStage("adjustment", 1.0);
    orientation.end(VeskCore::RunSummary::Termination::Success, "4 of 5 photographs oriented");
    VeskCore::RunSummary dense;
    dense.task = "Dense cloud";
    dense.end(VeskCore::RunSummary::Termination::Failed, "no depth map could be computed");
    auto wizard = finished([&](ProjectWizard& w) { w.setRunSummaries({orientation, dense}); });
    QLabel* label = resultsPage(*wizard).runSummaryLabel();
    ASSERT_NE(label, nullptr);
    const QStringList lines = label->text().split('\n');
    // An assertion that ends the test, because the lines are read by index below.
    ASSERT_EQ(lines.size(), 4) << label->text().toStdString();
    // The start and the end of the headline are fixed, while the wording in between, which says
    // how the phase ended, is left open.
    EXPECT_TRUE(lines[0].startsWith("Orientation: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(": 4 of 5 photographs oriented")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("    matching") && lines[1].contains("1234")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("    adjustment")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Dense cloud: ") && lines[3].endsWith(": no depth map could be computed"))
        << lines[3].toStdString();
    // isHidden() and not isVisible(), because this wizard is never shown: isVisible() would be
    // false for each of its labels, hidden on purpose or not.
    EXPECT_FALSE(label->isHidden());

    // No run summaries (a project wizard opened on its results): nothing.
    auto empty = finished([](ProjectWizard&) {});
    EXPECT_TRUE(resultsPage(*empty).runSummaryLabel()->text().isEmpty());
    EXPECT_TRUE(resultsPage(*empty).runSummaryLabel()->isHidden());
}
