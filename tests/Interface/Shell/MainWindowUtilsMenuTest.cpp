// The Utilities menu chosen from the menu bar: the masking program started
// with its argument list, the camera SDK's download offer and shooting, and
// the batch dialog after the save question.
#include <gtest/gtest.h>

#include <stdexcept>

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Interface/Common/ExternalMaskingTool.h"
#include "InterfaceCore/InstallRegistry.h"
#include "Interface/Shell/TetheredCamera.h"
#include "Interface/Shell/UtilsMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Online/AubrelDialog.h"
#include "Interface/Common/WebViews.h"
#include "support/ScreenGrabs.h"
#include "support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

// QDesktopServices calls a handler by slot name on a QObject, so this recorder needs Q_OBJECT and
// a real slot. The class is local to this source file, which is why the generated moc code is
// included further down, after the class is complete.
class UtilsUrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// An installed SDK whose shooting gives the pictures, or throws.
struct FakeCamera : TetheredCamera {
    bool isInstalled() const override { return true; }
    QString sdkFolder() const override { return "/opt/sdk"; }
    QStringList shoot(QWidget*) override
    {
        // Counted before the throw, so a shooting that fails still counts as an attempt.
        ++shots;
        if (fails)
            throw std::runtime_error("no SDK");
        return pictures;
    }
    // A reference to the test's own counter: the menu takes ownership of the camera and each case
    // installs a new one, so a count kept inside the camera would be lost with it.
    int& shots;
    QStringList pictures;
    bool fails = false;
    // The parameter hides the member of the same name; in the initialiser the outer name is the
    // member and the inner one the parameter.
    explicit FakeCamera(int& shots) : shots(shots) {}
};

// Base for the menu tests: each test gets a shown window, and web addresses opened through
// QDesktopServices land in the recorder. Tests put in place what the menu depends on (install
// registry, camera, new project target), choose an entry, then look at the recorded prompts,
// addresses or dialogs.
class Utils_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    Utils_()
    {
        // URL handlers are process-wide and kept per scheme. Taking both http and https keeps a
        // test from starting a real browser.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        showWindow();
    }
    ~Utils_() override
    {
        // The destructor body runs before the members are destroyed, so the handlers are gone
        // while the recorder they point to still exists.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // The cast is unchecked and relies on UtilsMenuId naming a UtilsMenu in the window.
    UtilsMenu& menu() { return *static_cast<UtilsMenu*>(window->menu(MainWindow::UtilsMenuId)); }
    // An install registry naming the program under [Paths] Tivora.
    void installTivora(const QString& program)
    {
        // Each call rewrites the same file, and Truncate drops the previous entry, so a test can
        // call this repeatedly and the last program named counts.
        const QString ini = path("install.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Paths]\nTivora=" + program + "\n").toUtf8());
        // Closing flushes the text to disk before the registry is given the file's path.
        file.close();
        menu().setInstallRegistry(std::make_unique<InstallRegistry>(ini));
    }
    UtilsUrlRecorder recorder;
};

TEST_F(Utils_, EntriesInTheirOrderWithTheWaitingOnesHidden)
{
    // Rows stand in menu order and are compared by index, so a moved entry fails on name and text
    // alike.
    struct Row {
        const char* name;
        const char* text;
        bool shown;
    } rows[] = {
        {"UtilsMenu/Tivora", "Launch Tivora", false},
        {"UtilsMenu/ImageQuality", "Image Quality Index Utility", true},
        {"UtilsMenu/ExtractMPO", "Extract MPO files", true},
        {"UtilsMenu/Panoramas", "Decompose equirectangular panoramas", true},
        {"UtilsMenu/Aubrel", "Open Aubrel - Cloud computing service", true},
        {"UtilsMenu/CameraCalibration", "Launch Camera Calibration", true},
        {"UtilsMenu/Dslr", "DSLR remote shooting", true},
        {"UtilsMenu/DemViewer", "DEM Viewer Utility", true},
        {"UtilsMenu/MatchesViewer", "Matches Viewer", true},
        {"UtilsMenu/Batch", "Batch", true},
    };
    const QList<QAction*> actions = menu().actions();
    // Must stop the test on a mismatch, because the loop indexes rows by the menu's own count.
    ASSERT_EQ(actions.size(), int(std::size(rows)));
    for (int i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->objectName().toStdString(), rows[i].name);
        EXPECT_EQ(actions[i]->text().toStdString(), rows[i].text);
        EXPECT_EQ(actions[i]->isVisible(), rows[i].shown) << rows[i].name;
        // The matches viewer waits for a project with two oriented cameras.
        const bool needsCameras = std::string(rows[i].name) == "UtilsMenu/MatchesViewer";
        // Hidden entries must be disabled too: Tivora gives false && true, so disabled;
        // MatchesViewer gives true && false, also disabled; Batch gives true && true, so enabled.
        EXPECT_EQ(actions[i]->isEnabled(), rows[i].shown && !needsCameras) << rows[i].name;
    }
    EXPECT_EQ(menu().title(), "&Utilities");
    // The tool bar holds the very same action object as the menu, so hiding or disabling it acts
    // on both places.
    EXPECT_EQ(window->toolBar(MainWindow::UtilsToolBarId)->actions(), QList<QAction*>{menu().tivoraAction()});
    EXPECT_FALSE(menu().tivoraAction()->icon().isNull());

    // As the user sees it: the menu bar's entry opens the two live entries.
    ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), &menu()));
    InterfaceTest::screenGrab("utilities-menu");
    // Looks up the action at the centre of its own rectangle, which shows that the entry is really
    // laid out there in the open menu.
    EXPECT_EQ(menu().actionAt(menu().actionGeometry(menu().dslrAction()).center()), menu().dslrAction());
    EXPECT_LT(menu().actionGeometry(menu().dslrAction()).top(), menu().actionGeometry(menu().batchAction()).top());
    menu().close();
}

TEST_F(Utils_, TheMaskingProgramStartsWithItsArgumentListAndNoShell)
{
    // A fake masking program: records how many arguments it got, and them.
    const QString record = path("tivora-arguments.txt");
    // Spaces in both the folder and the file name: a command line split at spaces would not find
    // this program.
    const QString program = path("tools dir/fake tivora");
    QDir().mkpath(path("tools dir"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints the argument count first, then one argument per line, so a start without
    // arguments leaves just "0" and a newline.
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    installTivora(program);
    EXPECT_TRUE(menu().tivoraAction()->isVisible());
    chooseFromMenu("UtilsMenu", "UtilsMenu/Tivora");
    // The program runs as a separate process, so its record appears some time after the click.
    // Waiting for a size above zero matters because the shell creates the redirected file empty
    // before printf writes to it.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return QFile(record).size() > 0; }));
    QFile out(record);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "0\n");
    EXPECT_EQ(prompts.take(), Lines{});

    // A program that is not there: the error box.
    installTivora(path("missing/tivora"));
    chooseFromMenu("UtilsMenu", "UtilsMenu/Tivora");
    EXPECT_EQ(prompts.take(), Lines{"error Unable to open Tivora"});

    // None named: the entry is hidden.
    installTivora("");
    EXPECT_FALSE(menu().tivoraAction()->isVisible());
}

TEST_F(Utils_, WithoutTheCameraSdkTheDownloadPageIsOffered)
{
    menu().setTetheredCamera(std::make_unique<TetheredCamera>());
    // No web site configured: the box only tells, OK opens nothing.
    prompts.buttons = {QMessageBox::Ok};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
    EXPECT_EQ(prompts.take(), Lines{"question Additional download required"});
    EXPECT_TRUE(recorder.urls.empty());

    // The address ends in a slash and the expected page follows it directly, with no doubled
    // slash.
    settings.setValue("Help", "WebSiteAddress", std::string("https://www.example.org/"));
    prompts.buttons = {QMessageBox::Cancel};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
    EXPECT_TRUE(recorder.urls.empty());
    prompts.buttons = {QMessageBox::Ok};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
    // Exactly one address after two choices: Cancel added none and OK added one.
    ASSERT_EQ(recorder.urls.size(), 1u);
    EXPECT_EQ(recorder.urls[0].toString(),
              "https://www.example.org/remote-dslr-sync-shooting-plugin-download-ovt-corvane/");
}

TEST_F(Utils_, TheShotPicturesStartANewProject)
{
    int shots = 0;
    std::vector<QStringList> projects;
    menu().setNewProjectTarget([&](const QStringList& photos) { projects.push_back(photos); });
    // The shots and projects columns are running totals over the cases, not counts per case, so
    // the order of the rows matters. Shots go 0, 1, 2, 3; projects go 0, 0, 1, 1, as only the
    // third case yields pictures.
    struct Case {
        const char* name;
        int button;
        QStringList pictures;
        bool fails;
        int shots;
        std::size_t projects;
        bool logged;
    } cases[] = {
        {"warning cancelled", QMessageBox::Cancel, {"/p/a.jpg"}, false, 0, 0, false},
        {"shooting cancelled", QMessageBox::Ok, {}, false, 1, 0, false},
        {"pictures taken", QMessageBox::Ok, {"/p/a.jpg", "/p/b.jpg"}, false, 2, 1, false},
        {"SDK unusable", QMessageBox::Ok, {}, true, 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures and failure are set before the move, since afterwards the menu owns the camera
        // and this pointer is null.
        auto camera = std::make_unique<FakeCamera>(shots);
        camera->pictures = c.pictures;
        camera->fails = c.fails;
        menu().setTetheredCamera(std::move(camera));
        prompts.buttons = {c.button};
        // A fresh capture for each case, so a message logged in one case cannot count for another.
        VeskTest::LogCapture log;
        chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
        EXPECT_EQ(prompts.take(), Lines{"question Experimental feature warning"});
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(projects.size(), c.projects);
        EXPECT_EQ(log.contains("Could not start the DSLR manager: the libgphoto2 driver failed."), c.logged);
    }
    EXPECT_EQ(projects[0], (QStringList{"/p/a.jpg", "/p/b.jpg"}));
}

TEST_F(Utils_, BatchOffersToSaveFirst)
{
    // The changed mark is what brings up the save question. Cancel ends the command before the
    // dialog and leaves the mark, so the second choice asks again; No goes on to the dialog
    // without saving.
    document.setChanged(true);
    prompts.buttons = {QMessageBox::Cancel};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Batch");
    EXPECT_EQ(prompts.take(), Lines{"question The workspace has been modified."});

    prompts.buttons = {QMessageBox::No};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Batch");
    EXPECT_EQ(prompts.take(), (Lines{"question The workspace has been modified.", "dialog BatchDialog"}));
    InterfaceTest::screenshot(*window, "utilities-window");
}

} // namespace

#include "MainWindowUtilsMenuTest.moc"

TEST_F(Utils_, TheCloudServiceEntryShowsItsDialogWithTheViewPaused)
{
    // An address that is not HTTPS is not shown; the dialog says so.
    settings.setValue("Aubrel", "SiteUrl", std::string("http://cloud.example/"));
    bool shown = false;
    // The viewport may have been stopped and started before this point, so the test compares
    // differences with these counts, not absolute numbers.
    const int stops = viewport.stops, starts = viewport.starts;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* cloud = qobject_cast<AubrelDialog*>(&dialog);
        EXPECT_TRUE(cloud);
        // A plain EXPECT with an early return, because ASSERT macros return no value and cannot be
        // used in a lambda that returns bool.
        if (!cloud)
            return false;
        EXPECT_TRUE(viewport.stopped) << "the 3-D view renders under the dialog";
        EXPECT_EQ(dialog.windowTitle(), "Ovt Aubrel - Corvane in the cloud");
        EXPECT_FALSE(cloud->browserButton()->isEnabled());
        dialog.show();
        const VeskTest::Picture shot = VeskTest::grabWindow(dialog);
        EXPECT_TRUE(shot.usable());
        shot.save("cloud-service-dialog");
        // Leaves out a 60 pixel strip at the top and 10 pixels on the other sides, so that only
        // the page area is measured: an 800 by 600 dialog would give 780 by 530.
        const QRect area = dialog.rect().adjusted(10, 60, -10, -10);
        EXPECT_GT(VeskTest::coverage(shot, area, Qt::white, 10), 0.9) << "the white page";
        EXPECT_GT(VeskTest::countNear(shot, area, Qt::black, 90), 20) << "the notice's text";
        shown = true;
        dialog.close();
        return false;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/Aubrel");
    // Without this flag the test would pass the checks in the callback simply by never running
    // them.
    EXPECT_TRUE(shown);
    EXPECT_FALSE(viewport.stopped);
    // One stop and one start: the view is paused once for the dialog and resumed once after it.
    EXPECT_EQ(viewport.stops - stops, 1);
    EXPECT_EQ(viewport.starts - starts, 1);

    // The workshop form has no entry; its slot runs it.
    bool workshop = false;
    dialogs.onExec = [&](QDialog& dialog) {
        workshop = dialog.objectName() == "SteamWorkshopDialog";
        return false;
    };
    menu().openSteamWorkshopUploader();
    EXPECT_TRUE(workshop);
}

// As root the web view's sandbox cannot start, and the engine would end the
// program: the program never turns the sandbox off, so the dialog says why
// and offers the browser, and the program goes on.
TEST_F(Utils_, TheCloudServiceAsRootSaysWhyItsPageIsNotShown)
{
    // The reason is non-empty only for root with the sandbox still on. These checks stand before
    // the skip, so they run for every user.
    EXPECT_EQ(WebViews::unavailableReason(false, false), "");
    EXPECT_EQ(WebViews::unavailableReason(true, true), "");
    EXPECT_TRUE(WebViews::unavailableReason(true, false).contains("runs as root"));
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program runs as root only in this test's root runs";
    // The test program turns the sandbox off for its own web view tests.
    const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Puts the variable back on every way out of the test, a failed check included, since the
    // environment is shared with the tests that run later in this process. An unset or empty value
    // is not written back.
    struct Restore {
        QByteArray value;
        ~Restore()
        {
            if (!value.isEmpty())
                qputenv("QTWEBENGINE_DISABLE_SANDBOX", value);
        }
    } restore{disabled};
    // An https address, so the refusal of plain http seen in the previous test cannot be the cause
    // of the notice. Here the browser button must be enabled.
    settings.setValue("Aubrel", "SiteUrl", std::string("https://127.0.0.1:1/"));
    QString shown;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* cloud = qobject_cast<AubrelDialog*>(&dialog);
        EXPECT_TRUE(cloud);
        if (!cloud)
            return false;
        // In place of a web view the dialog holds a label with the reason; the cast gives null if
        // a real view was made.
        auto* notice = qobject_cast<QLabel*>(cloud->webView());
        EXPECT_TRUE(notice) << "a web view was made";
        if (notice)
            shown = notice->text();
        EXPECT_TRUE(cloud->browserButton()->isEnabled());
        dialog.show();
        const VeskTest::Picture shot = VeskTest::grabWindow(dialog);
        EXPECT_TRUE(shot.usable());
        shot.save("cloud-service-as-root");
        const QRect area = dialog.rect().adjusted(10, 60, -10, -10);
        EXPECT_GT(VeskTest::countNear(shot, area, QColor(32, 32, 32), 60), 200) << "the notice's dark text";
        dialog.close();
        return false;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/Aubrel");
    // The text stays empty if the dialog never came up, so this also proves that the callback ran.
    EXPECT_TRUE(shown.contains("cannot be shown while the program runs as root")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Open https://127.0.0.1:1/ in your browser.")) << shown.toStdString();
    EXPECT_TRUE(window->isVisible());
}

// The capture warning names what the libgphoto2 driver supports, and no
// camera maker.
TEST(UtilsMenuTethered, TheWarningSaysWhatTheDriverSupports)
{
    // The text comes from a static function, so this test needs neither the window nor the
    // fixture.
    const QString text = UtilsMenu::tetheredCaptureWarning();
    EXPECT_TRUE(text.contains("libgphoto2 supports for remote capture")) << text.toStdString();
    EXPECT_FALSE(text.contains("Canon")) << text.toStdString();
}
