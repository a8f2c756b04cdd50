// The application object: its start-up order, the instance folders shared
// by several instances, the restore of the defaults, the first start of a
// new version, the hardware notices and the style sheet.
#include <gtest/gtest.h>

#include "Interface/Common/RecordingDialogRunner.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QCheckBox>

#include "Workspace/ApplicationContext.h"
#include "Workspace/CamerasPointMatcher.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/ProjectSetup/Calibration/COCmanager.h"
#include "Interface/Shell/IgnorableWarningDialog.h"
#include "Interface/Shell/LogListenerQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Platform/Device/EmulatedBackend.h"
#include "Platform/InstanceLock.h"
#include "support/Waiting.h"

namespace {

using InterfaceTest::ApplicationFixture;

std::string str(const SettingsQt& s, const char* category, const char* key) { return s.getString(category, key); }

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test goes on without the file. The file is flushed and closed when `file` goes out of
// scope, so the application can read it as soon as the helper returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Records log lines and splash messages in one sequence.
class StartupRecorder : public VeskCore::LogListener {
public:
    // A log line may come in several pieces, so they are gathered until one ends in a newline;
    // only then does the line take its place among the events.
    void write(const char* text) override
    {
        mCurrent += text;
        if (!mCurrent.empty() && mCurrent.back() == '\n') {
            // Drops everything up to the first "] " and the final newline. For "[x] Ready" and a
            // newline, 10 characters, the bracket is at 2, the text starts at 4 and its length is
            // 10 - 5 = 5, which gives "log Ready". A line without a bracket loses only its
            // newline.
            std::size_t at = mCurrent.find("] ");
            events.push_back("log " + mCurrent.substr(at == std::string::npos ? 0 : at + 2,
                                                      mCurrent.size() - (at == std::string::npos ? 1 : at + 3)));
            mCurrent.clear();
        }
    }
    std::vector<std::string> events;

private:
    std::string mCurrent;
};

// Qt's messages while the application starts (what a start prints on
// standard error).
std::vector<std::string>* startMessages = nullptr;
// Qt's message handler is a plain function without a user pointer, so the messages reach the test
// through startMessages. While that is null they are dropped.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (startMessages)
        startMessages->push_back(text.toStdString());
}

TEST(ApplicationStartup, AStartPrintsNothingOfItsOwnOnStandardError)
{
    ApplicationFixture fixture;
    std::vector<std::string> messages;
    startMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    fixture.start();
    // The handler goes back and the pointer is cleared before the test ends: `messages` is
    // destroyed before `fixture`, so what Qt prints while the application shuts down must not be
    // sent to it.
    qInstallMessageHandler(previous);
    startMessages = nullptr;
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("Start-up"), std::string::npos) << message;
}

TEST(ApplicationStartup, StagesArriveInOrderWithTheirSplashMessages)
{
    ApplicationFixture fixture;
    StartupRecorder recorder;
    VeskCore::Logger::instance().addListener(&recorder, 0);
    // Both flags are set only inside the observer, so the test also fails when one of the two
    // splash messages never comes.
    bool settingsBeforeLogFolder = false;
    bool logFolderBeforeWorkspace = false;
    fixture.options.splashObserver = [&](const QString& text) {
        recorder.events.push_back("splash " + text.toStdString());
        // The observer runs while the application is being constructed, before start() has
        // returned a reference, so the application is taken from Qt's instance pointer.
        Application* app = qobject_cast<Application*>(QCoreApplication::instance());
        // At the first message neither the settings nor the log folder exist; by the workspace
        // message both do, while the workspace document is still null.
        if (text == "Initializing application...")
            settingsBeforeLogFolder = app->settings() == nullptr && app->logFolder().empty();
        if (text == "Initializing workspace...")
            logFolderBeforeWorkspace = app->settings() && !app->logFolder().empty() && !app->workspaceDocument();
    };
    Application& app = fixture.start();
    // The recorder is destroyed before the fixture, so the logger has to forget it before anything
    // logged at shutdown could reach it.
    VeskCore::Logger::instance().removeListener(&recorder);
    // The multi-camera point matches with the control-point matcher; the
    // settings files live in the folder the context was given.
    EXPECT_TRUE(app.context().createPointMatcher(7, 5, 10.0));
    EXPECT_EQ(app.context().settingsFolder(), fixture.configHome().toStdString());
    EXPECT_EQ(app.settings()->storageFolder(), fixture.configHome());
    EXPECT_NE(app.cameraWorkflow(), nullptr);

    const std::vector<std::string> expected = {
        "splash Initializing application...", "splash Initializing workspace...", "log Initialize Workspace",
        "splash Cleaning cache...",          "splash Loading localizations...",  "log Loading Localization",
        "log Preparing UI",                  "splash Preparing User Interface...", "splash Initializing rendering...",
        "log Initialize Rendering",          "log Ovt Corvane v. 3.100 Ready.",  "splash Initializing tools...",
        "splash About to start..."};
    // Looks for the expected events as a subsequence: `at` moves on only when the event awaited
    // next turns up, so others may lie between them but a swapped pair fails. If "log Preparing
    // UI" came before "log Loading Localization", it would be passed over and `at` would stay at
    // 6, the entry named in the failure text.
    std::size_t at = 0;
    for (const std::string& e : recorder.events)
        if (at < expected.size() && e == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing from " << expected[std::min(at, expected.size() - 1)];
    // The session's own fresh folder has nothing to clean up.
    for (const std::string& e : recorder.events)
        EXPECT_EQ(e.find("Cleaning up temporary folder"), std::string::npos) << e;
    EXPECT_TRUE(settingsBeforeLogFolder);
    EXPECT_TRUE(logFolderBeforeWorkspace);
    // The log folder: two levels above the application's data folder.
    EXPECT_EQ(app.logFolder(), (fixture.dataHome() + "/Ovt Corvane/Log").toStdString());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(app.logFolder())).isDir());
    // The application's GUI listener hears the logger.
    std::string heard;
    QMetaObject::Connection hearing = QObject::connect(
        app.logListener(), &LogListenerQt::messageLogged, [&](const QString& text) { heard += text.toStdString(); });
    // No events are processed before the check below, so the signal must be emitted within this
    // call. The connection is cut afterwards because `heard` is destroyed before the application.
    VeskCore::logLine("after start-up");
    QObject::disconnect(hearing);
    EXPECT_NE(heard.find("after start-up\n"), std::string::npos);
    // The 3-D view's document is the model's view; the camera keys are read.
    ASSERT_NE(app.renderDocument(), nullptr);
    EXPECT_EQ(&app.context().viewport(), static_cast<WorkspaceView*>(app.renderDocument()));
    EXPECT_NE(app.cameraKeyMapper(), nullptr);
    // One key-point list, the render document's.
    ASSERT_NE(app.cameraKeyPointsTracker(), nullptr);
    EXPECT_EQ(app.renderDocument()->viewport().cameraKeyPointsTracker(), app.cameraKeyPointsTracker());
    EXPECT_NE(app.workflowManager(), nullptr);
    // The calibration-sharing manager is the application's child.
    ASSERT_NE(app.cocManager(), nullptr);
    EXPECT_EQ(app.cocManager()->parent(), &app);
    EXPECT_TRUE(Application::isSupportedImageFormat("JPG"));
    EXPECT_TRUE(Application::isSupportedImageFormat("png48"));
    EXPECT_FALSE(Application::isSupportedImageFormat("txt"));
}

TEST(ApplicationFolders, OnlyFoldersOfEndedInstancesAreCleanedAndOffered)
{
    ApplicationFixture fixture;
    QDir root(fixture.tempRoot());
    ASSERT_TRUE(QDir().mkpath(root.path()));
    // A folder counts as an ended instance's when it has a name of digits, the marker file and a
    // lock that nobody holds. The folders below miss one condition at a time: the first is still
    // locked, the third has no marker, and "photos" has the marker but no digits. The second alone
    // meets them all.
    auto makeFolder = [&](const QString& name, bool marker, bool autosave) {
        root.mkdir(name);
        if (marker)
            writeFile(root.filePath(name + "/.ovt-instance"), "1\n");
        if (autosave)
            writeFile(root.filePath(name + "/autosave.cvn"), "project");
    };
    // A second instance that runs: it holds its lock.
    makeFolder("1000000000001", true, true);
    Platform::InstanceLock running;
    ASSERT_TRUE(running.acquire(root.filePath("1000000000001/instance.lock").toStdString()));
    // A killed instance: its lock file stays, nobody holds it.
    makeFolder("1000000000002", true, true);
    // The lock of a killed instance needs a process of its own to hold it. The child never returns
    // into the test: it takes the lock and pauses until the kill, so no destructor runs that could
    // release the lock in an orderly way.
    pid_t child = fork();
    if (child == 0) {
        Platform::InstanceLock lock;
        lock.acquire(root.filePath("1000000000002/instance.lock").toStdString());
        for (;;)
            pause();
    }
    // Waits until the child really holds the lock; killed earlier, it might leave no lock file and
    // the case would not be tested. The waitpid after the kill makes sure the process is gone, and
    // its lock with it, before the application looks.
    ASSERT_TRUE(VeskTest::waitUntil(
        [&] { return Platform::InstanceLock::isLocked(root.filePath("1000000000002/instance.lock").toStdString()); },
        std::chrono::minutes(1)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Digit names without our marker, and other names, are not ours.
    makeFolder("1000000000003", false, false);
    makeFolder("photos", true, false);

    Application& app = fixture.start();
    const QString own = QString::fromStdString(app.settings()->getString("Workspace", "TempPath"));
    EXPECT_EQ(own, root.filePath(app.instanceId()) + "/");
    EXPECT_EQ(QString::fromStdString(app.settings()->getString("Directories", "Temp")), root.path() + "/");
    EXPECT_TRUE(app.isInstanceRunning(app.instanceId()));
    EXPECT_TRUE(app.isInstanceRunning("1000000000001"));
    EXPECT_FALSE(app.isInstanceRunning("1000000000002"));

    // A start alone leaves the killed instance's folder in place, so its autosave is still offered
    // here. The question has to come before the removal, which deletes the autosave with the
    // folder; asked again afterwards, it gives an empty string.
    EXPECT_EQ(app.findOrphanedAutosave(), root.filePath("1000000000002/autosave.cvn"));
    app.removeStaleTemporaryFolders();
    EXPECT_TRUE(root.exists("1000000000001/autosave.cvn"));
    EXPECT_FALSE(root.exists("1000000000002"));
    EXPECT_TRUE(root.exists("1000000000003"));
    EXPECT_TRUE(root.exists("photos"));
    EXPECT_TRUE(QDir(own).exists());
    EXPECT_EQ(app.findOrphanedAutosave(), QString());

    // A second set-up under the same root fails and changes nothing.
    EXPECT_FALSE(app.setupTemporaryFolders());
    EXPECT_EQ(QString::fromStdString(app.settings()->getString("Workspace", "TempPath")), own);

    // Another root: the files move, the settings follow, the old folder is
    // no longer held.
    writeFile(own + "autosave.cvn", "work");
    QDir other(fixture.tempHome() + "/other//");
    ASSERT_TRUE(QDir().mkpath(other.path()));
    // The doubled slash is there on purpose: the set-up must store the path in its plain form, so
    // "tmp//other/" becomes "tmp/other/" in the setting and in the session's own path below it.
    app.settings()->setQString("Directories", "Temp", fixture.tempHome() + "//other/");
    EXPECT_TRUE(app.setupTemporaryFolders());
    const QString moved = QString::fromStdString(app.settings()->getString("Workspace", "TempPath"));
    EXPECT_EQ(moved, fixture.tempHome() + "/other/" + app.instanceId() + "/");
    EXPECT_EQ(QString::fromStdString(app.settings()->getString("Directories", "Temp")), fixture.tempHome() + "/other/");
    EXPECT_TRUE(QFile::exists(moved + "autosave.cvn"));
    EXPECT_FALSE(QFile::exists(own + "autosave.cvn"));
    EXPECT_FALSE(Application::isInstanceFolderInUse(own));
    EXPECT_FALSE(QFileInfo::exists(own)) << "the old session's folder goes with its files";
    EXPECT_TRUE(Application::isInstanceFolderInUse(moved));

    // A temporary path that is not one of ours (the system's own folder,
    // say) keeps its files at a set-up.
    const QString shared = fixture.tempHome() + "/shared/";
    ASSERT_TRUE(QDir().mkpath(shared));
    writeFile(shared + ".X0-lock", "1");
    writeFile(shared + "notes.txt", "theirs");
    // TempPath now names a folder that no instance made, as if the session lived there. The next
    // set-up must take a new folder under the new root without moving or deleting anything from
    // this one.
    app.settings()->setQString("Workspace", "TempPath", shared);
    ASSERT_TRUE(QDir().mkpath(fixture.tempHome() + "/third"));
    app.settings()->setQString("Directories", "Temp", fixture.tempHome() + "/third/");
    EXPECT_TRUE(app.setupTemporaryFolders());
    EXPECT_TRUE(QFile::exists(shared + ".X0-lock"));
    EXPECT_TRUE(QFile::exists(shared + "notes.txt"));
    const QString fresh = QString::fromStdString(app.settings()->getString("Workspace", "TempPath"));
    EXPECT_FALSE(QFile::exists(fresh + "notes.txt"));
    // Nor does cleaning empty it.
    app.settings()->setQString("Workspace", "TempPath", shared);
    app.cleanTemporaryFolder(true);
    EXPECT_TRUE(QFile::exists(shared + ".X0-lock"));
    EXPECT_TRUE(QFile::exists(shared + "notes.txt"));
    // Back to the folder that still holds the moved autosave: the cleaning and the removal below
    // act on the folder TempPath names.
    app.settings()->setQString("Workspace", "TempPath", moved);

    // Cleaning keeps the autosave when asked to, and says so only when it
    // removes something.
    writeFile(moved + "engine.tmp", "x");
    {
        InterfaceTest::LogRecorder log;
        // engine.tmp goes and the autosave stays, so this pass logs its line. The second pass
        // finds only the autosave, has nothing to remove and must stay silent; its own recorder
        // keeps the first line out of that check.
        app.cleanTemporaryFolder(false);
        EXPECT_TRUE(log.contains("Cleaning up temporary folder: " + moved.toStdString()));
    }
    EXPECT_FALSE(QFile::exists(moved + "engine.tmp"));
    EXPECT_TRUE(QFile::exists(moved + "autosave.cvn"));
    {
        InterfaceTest::LogRecorder log;
        app.cleanTemporaryFolder(false);
        EXPECT_FALSE(log.contains("Cleaning up temporary folder"));
    }
    app.removeAutosave();
    EXPECT_FALSE(QFile::exists(moved + "autosave.cvn"));
}

// A clean exit takes the instance folder along, and the program's folder in
// the system's temporary folder once it is empty; a folder the user chose
// stays.
TEST(ApplicationFolders, ACleanExitLeavesNoInstanceFolder)
{
    for (bool chosenRoot : {false, true}) {
        SCOPED_TRACE(chosenRoot ? "a chosen root" : "the system's temporary folder");
        ApplicationFixture fixture;
        const QString chosen = fixture.tempHome() + "/chosen/";
        if (chosenRoot) {
            ASSERT_TRUE(QDir().mkpath(chosen));
            // seedSettings writes the whole file anew, so the lines from the fixture's constructor
            // are repeated. Without LastVersion the start would count as a first one and reset the
            // settings.
            fixture.seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "[Directories]",
                                  "Temp=" + chosen});
        }
        Application& app = fixture.start();
        const QString own = QString::fromStdString(app.settings()->getString("Workspace", "TempPath"));
        const QString root = QString::fromStdString(app.settings()->getString("Directories", "Temp"));
        EXPECT_EQ(root, chosenRoot ? chosen : fixture.tempRoot() + "/");
        // A file and a subfolder, so that the exit has to remove the folder with its content;
        // removing an empty directory would not be enough.
        writeFile(own + "view_00.jpg_64_48_Z.rawrgb", "cache");
        ASSERT_TRUE(QDir().mkpath(own + "opening-x"));
        fixture.stop();
        EXPECT_FALSE(QFileInfo::exists(own));
        EXPECT_EQ(QFileInfo::exists(root), chosenRoot);
    }
}

TEST(ApplicationSettings, RestoreDefaultsResetsEverythingOrKeepsFoldersAndAppearance)
{
    struct Row {
        bool resetAppearance;
        bool keeps;
    };
    // With resetAppearance true everything set below falls back, for example the icon size from 48
    // to 24 and the font size from 15 to 12. With false the folders, the API key, the recent
    // projects and the appearance stay. The grid size goes from 7 to 50 and the file extension
    // from .xyz to .cvn in both rows.
    for (Row row : {Row{true, false}, Row{false, true}}) {
        ApplicationFixture fixture;
        Application& app = fixture.start();
        SettingsQt& s = *app.settings();
        s.setQString("Directories", "Imports", "/data/imports");
        s.setQString("Sketchfab", "APIkey", "secret");
        s.setStringList("Application", "RecentlyOpenedProjects", {"/p/a.cvn"});
        s.setQString("Application", "Stylesheet", ":/Blue.css");
        s.setInt("Application", "ToolbarIconSize", 48);
        s.setInt("Application", "FontSize", 15);
        s.setDouble("Rendering", "GridSize", 7.0);
        s.setQString("Application", "WorkspaceFileFormatExtension", ".xyz");
        // `s` is read again after this call, so the restore has to reset the existing settings
        // object and not replace it.
        app.restoreDefaultSettings(row.resetAppearance);
        SCOPED_TRACE(row.resetAppearance ? "full reset" : "keeping folders and appearance");
        EXPECT_EQ(str(s, "Directories", "Imports"), row.keeps ? "/data/imports" : "");
        EXPECT_EQ(str(s, "Sketchfab", "APIkey"), row.keeps ? "secret" : "");
        EXPECT_EQ(s.getStringList("Application", "RecentlyOpenedProjects").join(",").toStdString(),
                  row.keeps ? "/p/a.cvn" : "");
        EXPECT_EQ(str(s, "Application", "Stylesheet"), row.keeps ? ":/Blue.css" : ":/DarkGrey.css");
        // The test itself sets only Stylesheet, so the restore must bring LastStylesheet in line
        // with it.
        EXPECT_EQ(str(s, "Application", "LastStylesheet"), row.keeps ? ":/Blue.css" : ":/DarkGrey.css");
        EXPECT_EQ(s.getInt("Application", "ToolbarIconSize"), row.keeps ? 48 : 24);
        EXPECT_EQ(s.getInt("Application", "FontSize"), row.keeps ? 15 : 12);
        EXPECT_DOUBLE_EQ(s.getDouble("Rendering", "GridSize"), 50.0);
        EXPECT_EQ(str(s, "Application", "WorkspaceFileFormatExtension"), ".cvn");
        EXPECT_EQ(str(s, "Application", "WorkspaceFileFormatDescription"), "Ovt Corvane Project File");
        EXPECT_EQ(str(s, "Application", "LastVersion"), "3.100");
        EXPECT_TRUE(QDir(QString::fromStdString(str(s, "Workspace", "TempPath"))).exists());
    }
}

TEST(ApplicationSettings, FirstStartOfANewVersionFollowsTheLastVersionRule)
{
    struct Row {
        const char* last;
        bool resets;
        bool resetsAppearance;
    };
    // The stored version is compared as a number. 3.100 changes nothing; the other rows reset the
    // settings and store 3.100, and those below 3.099 lose the appearance too. 10.000 tells a
    // number from a text: as text it sorts before 3.099 and would reset the style sheet, as a
    // number it lies above and Blue.css stays. An empty or non-numeric entry is treated like the
    // oldest versions.
    for (Row row : {Row{"1.000", true, true}, Row{"3.098", true, true}, Row{"", true, true},
                    Row{"3.099", true, false}, Row{"3.100", false, false}, Row{"10.000", true, false},
                    Row{"later", true, true}}) {
        SCOPED_TRACE(row.last);
        ApplicationFixture fixture;
        fixture.seedSettings({"[Application]", QString("LastVersion=") + row.last, "IgnoreCudaWarnings=1",
                              "Stylesheet=:/Blue.css", "[Rendering]", "GridSize=7"});
        Application& app = fixture.start();
        SettingsQt& s = *app.settings();
        EXPECT_DOUBLE_EQ(s.getDouble("Rendering", "GridSize"), row.resets ? 50.0 : 7.0);
        EXPECT_EQ(str(s, "Application", "Stylesheet"), row.resetsAppearance ? ":/DarkGrey.css" : ":/Blue.css");
        EXPECT_EQ(str(s, "Application", "LastVersion"), row.resets ? "3.100" : row.last);
    }
}

TEST(ApplicationSettings, StyleSheetIsReadAsUtf8AndNamesWithoutCssFallBack)
{
    ApplicationFixture fixture;
    // A missing file leaves the toolkit's look and the setting.
    fixture.seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "Stylesheet=/none/x.css"});
    {
        // Each start has its own block because the next seedSettings ends the application, and
        // `app` must not be used after that.
        Application& app = fixture.start();
        EXPECT_EQ(str(*app.settings(), "Application", "Stylesheet"), "/none/x.css");
        EXPECT_TRUE(app.styleSheet().isEmpty());
    }
    const QString css = fixture.tempHome() + "/look.css";
    QByteArray text("/* caf\xc3\xa9 */ QWidget { color: #123456; }\n");
    // The zero is appended by itself: inside the literal it would end the C string, and the QLabel
    // rule would never get into the file.
    text.append('\0');
    text.append(" QLabel { color: red; }");
    writeFile(css, text);
    fixture.seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "Stylesheet=" + css});
    {
        Application& app = fixture.start();
        // The accented letter takes two bytes in the file; read as Latin-1 it would become two
        // characters and this search would fail.
        EXPECT_TRUE(app.styleSheet().contains(QString::fromUtf8("caf\xc3\xa9")));
        EXPECT_FALSE(app.styleSheet().contains("QLabel")); // up to the first zero byte
        EXPECT_EQ(str(*app.settings(), "Application", "LastStylesheet"), css.toStdString());
    }
    // A name without .css is replaced by the default sheet in both settings, unlike the missing
    // x.css above, whose setting is kept. The colour looked for at the end shows that the default
    // sheet was loaded and not only named.
    fixture.seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "Stylesheet=dark"});
    {
        Application& app = fixture.start();
        EXPECT_EQ(str(*app.settings(), "Application", "Stylesheet"), ":/DarkGrey.css");
        EXPECT_EQ(str(*app.settings(), "Application", "LastStylesheet"), ":/DarkGrey.css");
        EXPECT_TRUE(app.styleSheet().contains("#2b2b2b"));
    }
}

TEST(ApplicationSettings, SettingsFilesOfTheCommandLineApplyInOrder)
{
    ApplicationFixture fixture;
    const QString a = fixture.tempHome() + "/a.xml";
    const QString b = fixture.tempHome() + "/b.xml";
    writeFile(a, "<Settings><Category name=\"Rendering\"><Entry key=\"GridSize\" value=\"11\"/>"
                 "<Entry key=\"ShowGrid\" value=\"0\"/></Category></Settings>");
    writeFile(b, "<Settings><Category name=\"Rendering\"><Entry key=\"GridSize\" value=\"22\"/></Category></Settings>");
    // The files apply from left to right, and a later one overrides only the entries it has: a.xml
    // gives 11 and hides the grid, b.xml changes 11 to 22, and ShowGrid stays 0. The last
    // -settings has no file after it and must not disturb the start.
    Application& app = fixture.start({"-settings", a, "-settings", b, "-settings"});
    EXPECT_DOUBLE_EQ(app.settings()->getDouble("Rendering", "GridSize"), 22.0);
    EXPECT_FALSE(app.settings()->getBool("Rendering", "ShowGrid"));
}

// ---- Hardware notices ----

QString shownWarning(RecordingDialogRunner& dialogs, const std::function<void(IgnorableWarningDialog&)>& act = {})
{
    QString message;
    dialogs.onExec = [&](QDialog& dialog) {
        if (auto* warning = qobject_cast<IgnorableWarningDialog*>(&dialog)) {
            message = warning->message();
            if (act)
                act(*warning);
        }
        return true;
    };
    return message;
}

TEST(ApplicationNotices, TheCudaNoticeComesBackUntilItsBoxIsChecked)
{
    // With this back end the check finds no GPU whatever the machine has, so the notice is certain
    // to be due.
    Platform::Device::useNoneBackend();
    ApplicationFixture fixture;
    fixture.seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=0"});
    QString message;
    bool startedUnchecked = false;
    bool check = false;
    fixture.dialogs.onExec = [&](QDialog& dialog) {
        auto* warning = qobject_cast<IgnorableWarningDialog*>(&dialog);
        if (warning) {
            message = warning->message();
            const auto* running = qobject_cast<Application*>(QCoreApplication::instance());
            startedUnchecked = !running->settings()->getBool("Application", "IgnoreCudaWarnings") &&
                               !warning->ignoreChoice()->isChecked();
            // A check box, not a choice of one.
            EXPECT_TRUE(warning->ignoreChoice()->inherits("QCheckBox"));
            warning->ignoreChoice()->setChecked(check);
        }
        return true;
    };
    {
        Application& app = fixture.start();
        // take() hands over the recorded lines and empties the list, so each start below is judged
        // on its own dialogs.
        EXPECT_EQ(fixture.prompts.take(), std::vector<std::string>{"dialog IgnorableWarningDialog"});
        EXPECT_EQ(message, "No GPU device was found.<br>The computation runs on the CPU, which can be considerably "
                           "slower.");
        EXPECT_TRUE(startedUnchecked);
        EXPECT_EQ(str(*app.settings(), "Cuda", "DeviceList"), "-1");
    }
    // "Got it!" alone: the notice comes back; checked, it does not.
    check = true;
    // The choice travels through the settings file: start() ends the previous application, which
    // saves, and the next one reads it back. The first run left the box unchecked, so this one
    // shows the notice and checks it; the third stays quiet.
    fixture.start();
    EXPECT_EQ(fixture.prompts.take(), std::vector<std::string>{"dialog IgnorableWarningDialog"});
    fixture.start();
    EXPECT_TRUE(fixture.prompts.take().empty());
}

TEST(ApplicationNotices, DeviceListCasesOfTheCudaCheck)
{
    ApplicationFixture fixture;
    Application& app = fixture.start();
    SettingsQt& s = *app.settings();
    struct Row {
        const char* name;
        int devices;
        const char* list;
        int driver;
        bool failCount;
        bool failProperties;
        const char* expectedList;
        const char* messageStart; // empty: no notice
    };
    // Four listed devices with two present leave "0 1": numbers without a device are dropped. "0
    // 0" shrinks to "0", and the notice still says that no GPU was found, since the device's
    // properties cannot be read. A failing count and a driver of 7050 both turn the list into
    // "-1", each with its own text. "x" is not rewritten, and its notice says that no device is
    // selected.
    const Row rows[] = {
        {"two devices, four listed", 2, "0 1 2 3", 12000, false, false, "0 1", ""},
        {"two devices, none listed", 2, "-1", 12000, false, false, "-1",
         "A compatible Cuda device was found on the system, but it has not been selected"},
        {"an erroring runtime", 2, "0 1", 12000, true, false, "-1", "No GPU device was found."},
        {"unreadable device listed twice", 1, "0 0", 12000, false, true, "0", "No GPU device was found."},
        {"an outdated driver", 1, "0", 7050, false, false, "-1",
         "A compatible Cuda device was found on the system, but your drivers are not updated."},
        {"a text entry reads as 0 and stays", 1, "x", 12000, false, false, "x",
         "A compatible Cuda device was found on the system, but it has not been selected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Platform::Device::EmulatedConfig config;
        config.deviceCount = row.devices;
        config.driverVersion = row.driver;
        // Each row installs its own emulated back end, so a failure injected in one row does not
        // carry over to the next. Failures are injected after this call, into the back end it
        // returns.
        Platform::Device::EmulatedBackend& backend = Platform::Device::useEmulatedBackend(config);
        if (row.failCount)
            backend.injectFailure(Platform::Device::Call::GetDeviceCount, Platform::Device::ErrorInitialization);
        if (row.failProperties)
            backend.injectFailure(Platform::Device::Call::GetDeviceProperties, Platform::Device::ErrorInvalidDevice);
        // Set back for each row: were it true, no notice would be shown and `message` would stay
        // empty.
        s.setBool("Application", "IgnoreCudaWarnings", false);
        s.setQString("Cuda", "DeviceList", row.list);
        QString message;
        fixture.dialogs.onExec = [&](QDialog& dialog) {
            message = static_cast<IgnorableWarningDialog&>(dialog).message();
            return true;
        };
        app.checkCudaDevices();
        EXPECT_EQ(str(s, "Cuda", "DeviceList"), row.expectedList);
        if (*row.messageStart) {
            EXPECT_TRUE(message.startsWith(row.messageStart)) << message.toStdString();
            // Its box unchecked, the notice does not silence itself.
            EXPECT_FALSE(s.getBool("Application", "IgnoreCudaWarnings"));
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
    }
    // Takes the emulated devices away, both for the case below, which needs a machine without any,
    // and for tests that run later in this process.
    Platform::Device::useNoneBackend();

    // Ignored: no notice, but the list still follows the devices there
    // are (none here), so no list of absent devices is written.
    s.setBool("Application", "IgnoreCudaWarnings", true);
    s.setQString("Cuda", "DeviceList", "0 1 2 3");
    app.checkCudaDevices();
    EXPECT_EQ(str(s, "Cuda", "DeviceList"), "-1");
}

TEST(ApplicationNotices, DriverVersionsCompareByTheirNumber)
{
    // The number comes from the last two parts: 13 and 5330 give 135330. The leading parts do not
    // decide between such versions, so 9.18.13.1070 (131070) is older than 8.17.13.5330 although 9
    // is greater than 8. Shorter versions still compare, with 12.0 above 8.0. An empty version
    // gives 0, the answer for equal ones, so 0 does not prove that two versions match.
    EXPECT_EQ(Application::driverVersionNumber("8.17.13.5330"), 135330);
    EXPECT_EQ(Application::compareDriverVersions("21.21.13.7570", "8.17.13.5330"), 1);
    EXPECT_EQ(Application::compareDriverVersions("9.18.13.1070", "8.17.13.5330"), -1);
    EXPECT_EQ(Application::compareDriverVersions("8.17.13.5330", "8.17.13.5330"), 0);
    EXPECT_EQ(Application::compareDriverVersions("12.0", "8.0"), 1);
    EXPECT_EQ(Application::compareDriverVersions("", "8.0"), 0);
}

TEST(ApplicationNotices, TheSseNoticeUsesTheCpuQueryAndItsIgnoreSetting)
{
    ApplicationFixture fixture;
    bool sse = true;
    // The query captures `sse` by reference and is set before start(), which hands the options to
    // the application. Changing `sse` later thus changes the answer at the next check without a
    // restart.
    fixture.options.hasSse42 = [&] { return sse; };
    Application& app = fixture.start();
    SettingsQt& s = *app.settings();
    EXPECT_TRUE(fixture.prompts.take().empty());

    sse = false;
    QString message;
    bool startedUnselected = false;
    fixture.dialogs.onExec = [&](QDialog& dialog) {
        auto& warning = static_cast<IgnorableWarningDialog&>(dialog);
        message = warning.message();
        startedUnselected = !warning.ignoreChoice()->isChecked();
        return true;
    };
    app.checkSse42();
    EXPECT_TRUE(message.startsWith("SSE4 instruction set is not available"));
    EXPECT_TRUE(startedUnselected);
    EXPECT_FALSE(s.getBool("Application", "IgnoreSSEWarnings"));
    // It comes back until the user selects the choice.
    fixture.dialogs.onExec = [&](QDialog& dialog) {
        static_cast<IgnorableWarningDialog&>(dialog).ignoreChoice()->setChecked(true);
        return true;
    };
    app.checkSse42();
    EXPECT_TRUE(s.getBool("Application", "IgnoreSSEWarnings"));
    // Empties the lines of the two dialogs shown so far. The last check must add none now that the
    // setting is true, although the query still answers false.
    fixture.prompts.take();
    app.checkSse42();
    EXPECT_TRUE(fixture.prompts.take().empty());
}

} // namespace

namespace {

// The system language of a first start chooses the catalogues (the locale
// is read once per process: one language per test).
void firstStartIn(const char* locale, const char* expectedLanguage, bool loads)
{
    // The environment is set before the application starts, since the locale is read from it.
    // LANGUAGE gets the first five characters, so it_IT.UTF-8 becomes it_IT, without the encoding.
    qputenv("LC_ALL", locale);
    qputenv("LANGUAGE", QByteArray(locale).left(5));
    ApplicationFixture fixture;
    InterfaceTest::LogRecorder log;
    Application& app = fixture.start();
    EXPECT_EQ(app.settings()->getString("Application", "Language"), expectedLanguage);
    EXPECT_EQ(log.contains(":/Translations/qt_it loaded."), loads);
    EXPECT_EQ(log.contains(":/corvane_it loaded."), loads);
    // Holds for both languages: German falls back to "en" without a line about a missing
    // catalogue.
    EXPECT_FALSE(log.contains(" not found."));
}

TEST(ApplicationTranslations, AnItalianSystemLoadsBothItalianCatalogues) { firstStartIn("it_IT.UTF-8", "it", true); }

TEST(ApplicationTranslations, AGermanSystemGetsEnglishAndLoadsNothing) { firstStartIn("de_DE.UTF-8", "en", false); }

} // namespace
