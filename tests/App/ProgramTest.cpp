// The program's entry as a user meets it: its early exits and their boxes,
// the command line, a crash with its dump and report, the session restore
// that follows, the main window's File > Exit, and a georeferenced
// project drawn at its projected pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceView.h"
#include "App/CommandLine.h"
#include "Interface/ProjectSetup/ChangeReferenceSystemDialog.h"
#include "Output/WktParser.h"
#include "App/Program.h"
#include "UserFolders.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Threads.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OpenGLProbe.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/Reproducers.h"
#include "support/ScreenGrabs.h"
#include "support/TestPaths.h"

namespace {

// Where a screenshot of that name goes.
QString shotPath(const std::string& name) { return QString::fromStdString(VeskTest::screenshotPath(name)); }

class FakeProbe : public OpenGLProbe {
public:
    explicit FakeProbe(bool ok) : mOk(ok) {}
    bool supports(int, int) override { return mOk; }

private:
    bool mOk;
};

using AppTest::UserFolders;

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

// Starts the program under its own Xvfb.
void startUnderXvfb(QProcess& process, const QString& program, const QStringList& arguments, const QString& script,
                    QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    // What the program says on its error stream shows in the test's output.
    process.setProcessChannelMode(channels);
    QStringList args{QString(VESK_TEST_SOURCE_DIR) + "/support/run-on-own-xvfb.sh"};
    if (script.isEmpty())
        args << program << arguments;
    else
        args << "bash" << "-c" << script << "vesk-test" << program << arguments;
    process.start("bash", args);
}

// Starts vesk under its own Xvfb.
void startVesk(QProcess& process, const QStringList& arguments, const QString& script = QString(),
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    startUnderXvfb(process, VESK_PROGRAM_FILE, arguments, script, channels);
}

// Starts the tests' build of vesk, which takes the crash options, under its
// own Xvfb.
void startCrashingVesk(QProcess& process, const QStringList& arguments,
                       QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    startUnderXvfb(process, VeskTest::crashTestProgramFile(), arguments, QString(), channels);
}

// Runs vesk under its own Xvfb; returns the exit code (-1: did not end).
int runVesk(const QStringList& arguments, QByteArray* out = nullptr, int timeoutMs = 60000,
            const QString& script = QString())
{
    QProcess process;
    startVesk(process, arguments, script);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode();
}

QString findDump(const QString& root)
{
    QDirIterator it(root, {"OvtCorvaneCrashDump.dmp"}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

TEST(Program, AFailingOpenGlProbeExitsWithOneAndTheBox)
{
    UserFolders folders;
    FakeProbe probe(false);
    RecordingPrompts prompts;
    ProgramSeams seams;
    seams.crashReport = false;
    seams.openGL = &probe;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    Arguments args({"vesk"});
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 1);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error OpenGL 2.0 is not supported by your system."});
}

// Proves OpenGL 2.0 before the application exists but not OpenGL 1.4
// after: the application stays empty and the program ends with the box.
class ProbeWithoutLegacyLevel : public OpenGLProbe {
public:
    bool supports(int major, int) override { return major >= 2; }
};

TEST(Program, NoOpenGl14ExitsWithOneAndItsBoxFromAnEmptyApplication)
{
    UserFolders folders;
    ProbeWithoutLegacyLevel probe;
    RecordingPrompts prompts;
    ProgramSeams seams;
    seams.crashReport = false;
    seams.openGL = &probe;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    Arguments args({"vesk"});
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 1);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error OpenGL 1.4 is not supported by your system."});
    EXPECT_FALSE(QDir(folders.root()).exists()); // nothing of the application was made
}

// The text of the program's log files.
QByteArray logText(const UserFolders& folders)
{
    QByteArray text;
    QDirIterator logs(folders.data() + "/Ovt Corvane/Log", {"*.txt"}, QDir::Files);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (log.open(QIODevice::ReadOnly))
            text += log.readAll();
    }
    return text;
}

TEST(Program, AFolderThatCannotBeMadeIsNamedWithTheReasonAndExitsWithTwenty)
{
    // The data folder (of the log) or the cache folder (of the temporary
    // root) is a file: nothing can be made in it.
    struct Case {
        const char* broken;
        const char* what;
    } cases[] = {{"data", "its log folder"}, {"cache", "its temporary folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        UserFolders folders;
        const QString broken = std::string(c.broken) == "data" ? folders.data() : folders.cache();
        QDir(broken).removeRecursively();
        QFile(broken).open(QIODevice::WriteOnly);
        FakeProbe probe(true);
        RecordingPrompts prompts;
        ProgramSeams seams;
        seams.crashReport = false;
        seams.openGL = &probe;
        seams.prompts = &prompts;
        RecordingDialogRunner dialogs{prompts.lines};
        seams.dialogs = &dialogs;
        seams.showSplash = false;
        Arguments args({"vesk"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 20);
        testing::internal::GetCapturedStderr();
        std::vector<std::string> lines = prompts.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "error Ovt Corvane cannot start: it cannot make " + std::string(c.what) + ".\n\n" +
                                broken.toStdString() + ": is not a folder");
        EXPECT_FALSE(logText(folders).contains("Assert failed"));
    }
}

// The centres of the pure green spots of the picture (4-connected).
std::vector<QPointF> greenSpotCentres(const QImage& image)
{
    auto green = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60;
    };
    std::vector<char> seen(std::size_t(image.width()) * std::size_t(image.height()), 0);
    std::vector<QPointF> centres;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.width()) + std::size_t(x);
            if (seen[i] || !green(x, y))
                continue;
            seen[i] = 1;
            std::vector<QPoint> stack{QPoint(x, y)};
            double sx = 0.0, sy = 0.0;
            int n = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                sx += p.x();
                sy += p.y();
                ++n;
                for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (!image.rect().contains(q))
                        continue;
                    const std::size_t j = std::size_t(q.y()) * std::size_t(image.width()) + std::size_t(q.x());
                    if (!seen[j] && green(q.x(), q.y())) {
                        seen[j] = 1;
                        stack.push_back(q);
                    }
                }
            }
            // A pixel's centre is half a pixel in.
            centres.emplace_back(sx / n + 0.5, sy / n + 0.5);
        }
    return centres;
}

// Runs the program in-process with a hook that inspects it and quits.
int runAndInspect(Arguments& args, RecordingPrompts& prompts, const std::function<void(Application&)>& inspect)
{
    FakeProbe probe(true);
    ProgramSeams seams;
    seams.crashReport = false;
    seams.openGL = &probe;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    seams.showSplash = false;
    seams.beforeEventLoop = [&](Application& app) {
        inspect(app);
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(5); });
    };
    return runProgram(args.argc(), args.argv(), seams);
}

TEST(Program, SoftwareAloneSelectsSoftwareOpenGl)
{
    UserFolders folders;
    RecordingPrompts prompts;
    Arguments args({"vesk", "--software"});
    bool software = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runAndInspect(args, prompts,
                            [&](Application&) { software = QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL); }),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Starting with Software OpenGL\n");
    EXPECT_TRUE(software);
    EXPECT_EQ(qgetenv("LIBGL_ALWAYS_SOFTWARE"), "1");
}

TEST(Program, AMissingFileIsReportedAndNothingOpens)
{
    UserFolders folders;
    folders.seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "MaxCpuCores=0"});
    RecordingPrompts prompts;
    const QString missing = folders.temp() + "/missing.cvn";
    Arguments args({"vesk", missing.toStdString()});
    QString path = "unset";
    testing::internal::CaptureStderr();
    EXPECT_EQ(runAndInspect(args, prompts, [&](Application& app) {
                  path = app.workspaceDocument()->filePath();
                  EXPECT_EQ(app.settings()->getString("Application", "LastVersion"), "3.100");
              }),
              0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(path.isEmpty());
    const std::string line = "Not opened: " + missing.toStdString() + " does not exist.";
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning " + line});
    EXPECT_NE(err.find(line), std::string::npos) << err;
}

TEST(Program, MaxCpuCoresLimitsTheThreadCount)
{
    UserFolders folders;
    folders.seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "MaxCpuCores=3"});
    RecordingPrompts prompts;
    Arguments args({"vesk"});
    int threads = 0;
    EXPECT_EQ(runAndInspect(args, prompts, [&](Application&) { threads = VeskCore::Threads::getNumThreads(); }), 0);
    EXPECT_EQ(threads, 3);
}

TEST(ProgramBinary, RestoreExitsWithZeroAndPrintsTwoLines)
{
    // Also on an account without settings, whose start-up notices (no GPU
    // device) would otherwise wait for an answer.
    for (bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "with settings" : "without settings");
        UserFolders folders;
        if (!settings)
            QFile::remove(folders.config() + "/Pelvar s.r.l./Ovt Corvane.ini");
        QByteArray out;
        EXPECT_EQ(runVesk({"--restore"}, &out), 0);
        EXPECT_EQ(out.toStdString(), "Restoring default settings...\nDone! Please restart the application.\n");
    }
}

// --help (-h), --version and --restore end by themselves and need no
// display: neither DISPLAY nor QT_QPA_PLATFORM is set. --restore writes the
// defaults over the user's values. An option the program does not know is
// named before the usage, with status 2, without a display either.
TEST(ProgramBinary, CommandLineActionsNeedNoDisplay)
{
    UserFolders folders;
    folders.seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "FontSize=20",
                  "Stylesheet=:/Classic.css", "[Rendering]", "PointCloudPointSize=9"});
    struct Case {
        QStringList arguments;
        int status;
        const char* firstLine;
        const char* alsoSays;
    } cases[] = {
        {{"--help"}, 0, "Usage: vesk [options] [FILE [MODEL...]]", "  --restore       restore the default settings and exit"},
        {{"-h"}, 0, "Usage: vesk [options] [FILE [MODEL...]]", "  -h, --help      print this text and exit"},
        {{"--version"}, 0, "Ovt Corvane 3.100", "Qt 5"},
        {{"--bogus"}, 2, "vesk: unknown option '--bogus'", "Usage: vesk [options] [FILE [MODEL...]]"},
        {{"a.cvn", "-x", "--help"}, 2, "vesk: unknown option '-x'", "  -h, --help      print this text and exit"},
        {{"--restore"}, 0, "Restoring default settings...", "Done! Please restart the application."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(VESK_PROGRAM_FILE, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(process.exitCode(), c.status) << err.toStdString();
        // The usage of a refusal goes to the error stream.
        const QString& said = c.status == 0 ? out : err;
        EXPECT_EQ(said.section('\n', 0, 0).toStdString(), c.firstLine) << said.toStdString();
        EXPECT_TRUE(said.contains(c.alsoSays)) << said.toStdString();
        EXPECT_FALSE((c.status == 0 ? err : out).contains("unknown option")) << err.toStdString();
    }
    QSettings written(folders.config() + "/Pelvar s.r.l./Ovt Corvane.ini", QSettings::IniFormat);
    EXPECT_EQ(written.value("Application/FontSize").toString(), "12");
    EXPECT_EQ(written.value("Application/Stylesheet").toString(), ":/DarkGrey.css");
    EXPECT_EQ(written.value("Rendering/PointCloudPointSize").toDouble(), 1.0);
}

// Settings that cannot be written are said so, and --restore does not
// claim it restored them: the configuration folder lies below a file.
TEST(ProgramBinary, RestoreWhereNoSettingsCanBeWrittenFails)
{
    UserFolders folders;
    QFile blocker(folders.temp() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString config = blocker.fileName() + "/config";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", config);
    process.setProcessEnvironment(env);
    process.start(VESK_PROGRAM_FILE, {"--restore"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(out.find("Done!"), std::string::npos) << out;
    EXPECT_NE(err.find("The default settings could not be written to " + config.toStdString()), std::string::npos)
        << err;
}

TEST(ProgramBinary, AMissingLogFolderShowsTheBoxAndExitsWithTwenty)
{
    UserFolders folders;
    QDir(folders.data()).removeRecursively();
    QFile(folders.data()).open(QIODevice::WriteOnly);
    // Waits for the box, keeps a picture of it and answers it.
    const QString shot = folders.temp() + "/folder-box.png";
    const QString script = QString(
        "\"$@\" & pid=$!; for i in $(seq 100); do w=$(xdotool search --name '^Error$' 2>/dev/null | head -1); "
        "[ -n \"$w\" ] && break; sleep 0.2; done; sleep 0.5; import -window root '%1'; "
        "xdotool key --window \"$w\" Return; wait $pid").arg(shot);
    EXPECT_EQ(runVesk({}, nullptr, 60000, script), 20);
    EXPECT_TRUE(QFile::exists(shot));
    QFile::remove(shotPath("vesk-folder-box.png"));
    QFile::copy(shot, shotPath("vesk-folder-box.png"));
}

// The owner and the permission bits of a path (lstat: a link is not followed).
std::pair<uid_t, mode_t> ownerAndMode(const QString& path)
{
    struct stat info {};
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return {uid_t(-1), 0};
    return {info.st_uid, info.st_mode & 07777};
}

TEST(ProgramBinary, AnotherUserStartsAfterRootLeftTheSharedFolderAndGetsPrivateOnes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the program as another user, which needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Beside the program, where the other user reaches (the tests'
    // temporary folder is closed to others).
    UserFolders folders(QFileInfo(VESK_PROGRAM_FILE).absolutePath() + "/other-user-XXXXXX");
    // What an earlier version run by root left: its folder in the shared
    // temporary folder (world-writable, as /tmp), open to all to read, and
    // the settings pointing at it.
    ASSERT_EQ(::chmod(folders.dir.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chmod(folders.temp().toLocal8Bit().constData(), 01777), 0);
    const QString shared = folders.temp() + "/Ovt Corvane";
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 0755), 0);
    folders.seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "[Directories]",
                  "Temp=" + shared + "/"});
    // The other user's own home, runtime and user folders.
    const QString home = folders.dir.path() + "/home";
    const QString runtime = folders.dir.path() + "/run";
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    ASSERT_EQ(::chmod(runtime.toLocal8Bit().constData(), 0700), 0);
    for (const QString& own : {folders.data(), folders.config(), folders.cache(), home, runtime}) {
        QDirIterator it(own, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(own.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
        while (it.hasNext())
            ASSERT_EQ(::chown(it.next().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const QString pidFile = folders.dir.path() + "/vesk.pid";
    QProcess vesk;
    startVesk(vesk, {},
              QString("HOME='%1' XDG_RUNTIME_DIR='%2' setpriv --reuid=nobody --regid=nogroup --clear-groups \"$@\" & "
                      "echo $! > '%3'; wait")
                  .arg(home, runtime, pidFile));
    // Whatever the checks find, the other user's program ends with the test.
    struct EndsWithTheTest {
        QString pidFile;
        QProcess& vesk;
        ~EndsWithTheTest()
        {
            QFile pid(pidFile);
            if (pid.open(QIODevice::ReadOnly))
                ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
            vesk.waitForFinished(30000);
        }
    } ends{pidFile, vesk};
    // It starts: its instance folder appears in its own cache.
    const QString root = folders.root();
    QString instance;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (!names.isEmpty() && QFile::exists(root + "/" + names.first() + "/instance.lock"))
            instance = root + "/" + names.first();
        return !instance.isEmpty() || vesk.state() == QProcess::NotRunning;
    })) << "no instance folder";
    ASSERT_FALSE(instance.isEmpty()) << "vesk ended with " << vesk.exitCode() << ":\n" << logText(folders).toStdString();
    for (const QString& made : {root, instance}) {
        SCOPED_TRACE(made.toStdString());
        const auto [owner, mode] = ownerAndMode(made);
        EXPECT_EQ(owner, nobody->pw_uid);
        EXPECT_EQ(mode, 0700u);
    }
    // Nothing of the program in the shared folder.
    EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDirIterator inShared(folders.temp(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDirIterator::Subdirectories);
    while (inShared.hasNext()) {
        const QString path = inShared.next();
        EXPECT_NE(ownerAndMode(path).first, nobody->pw_uid) << path.toStdString();
    }
    EXPECT_FALSE(logText(folders).contains("Assert failed"));
}

TEST(ProgramBinary, ACrashLeavesADumpAndTheNextStartRestoresTheAutosave)
{
    // A fault on a worker, an exception that leaves a worker thread (the
    // end of an uncaught exception in a driver: std::terminate, code 6), and
    // an exception out of an event handler on the GUI thread.
    struct Case {
        const char* option;
        QByteArray dumpLine;
        QByteArray logLine;
    } cases[] = {
        {"--crash-now", "signal: 11\n", "Unhandled exception. Code: 11"},
        {"--crash-now-throw", "signal: 6\n", "Unhandled exception. Code: 6"},
        {"--crash-now-in-event", "reason: test exception in an event handler\n",
         "Unhandled exception: test exception in an event handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        UserFolders folders;
        QProcess process;
        startCrashingVesk(process, {c.option, "--test-auto-close"});
        QString dump;
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            dump = findDump(folders.root());
            return !dump.isEmpty();
        })) << "no crash dump written";
        // While the report shows, the crashed instance's folder stays held.
        EXPECT_TRUE(Application::isInstanceFolderInUse(QFileInfo(dump).absolutePath()));
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains(c.dumpLine)) << text.toStdString();
        EXPECT_TRUE(text.contains("version: 3.100\n"));
        const QString crashed = QFileInfo(dump).absolutePath();
        ASSERT_TRUE(QFile::exists(crashed + "/autosave.cvn"));
        // The log file names the crash and the dump.
        bool logged = false;
        QDirIterator logs(folders.data() + "/Ovt Corvane/Log", {"*.txt"}, QDir::Files);
        while (logs.hasNext()) {
            QFile log(logs.next());
            log.open(QIODevice::ReadOnly);
            const QByteArray lines = log.readAll();
            logged = logged || (lines.contains(c.logLine) && lines.contains("Dump file saved to " + dump.toUtf8()));
        }
        EXPECT_TRUE(logged);
        // The report has ended: the crashed instance no longer holds its
        // folder.
        EXPECT_FALSE(Application::isInstanceFolderInUse(crashed));

        // The restored project is this instance's autosave now, without a
        // file of its own: unsaved until the user decides.
        RecordingPrompts prompts;
        prompts.answers = {true};
        Arguments args({"vesk"});
        EXPECT_EQ(runAndInspect(args, prompts,
                                [&](Application& app) {
                                    EXPECT_TRUE(app.workspaceDocument()->filePath().isEmpty());
                                    EXPECT_TRUE(app.workspaceDocument()->isChanged());
                                    EXPECT_TRUE(QFile::exists(app.autosaveFilePath()));
                                }),
                  0);
        std::vector<std::string> lines = prompts.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "yesno Session Restore");
        EXPECT_FALSE(QFile::exists(crashed + "/autosave.cvn"));
        // The restored session's folder goes at the next start.
        EXPECT_EQ(runAndInspect(args, prompts, [](Application&) {}), 0);
        EXPECT_TRUE(prompts.take().empty());
        EXPECT_FALSE(QDir(crashed).exists());
    }
}

TEST(ProgramBinary, TwoInstancesKeepTheirFoldersAndAKilledOnesIsCleaned)
{
    UserFolders folders;
    QDir root(folders.root());
    ASSERT_TRUE(QDir().mkpath(root.path()));
    root.mkdir("1234567890123"); // digits, but not ours
    const QString pidFile = folders.temp() + "/first.pid";
    QProcess first;
    startVesk(first, {}, QString("\"$@\" & echo $! > '%1'; wait").arg(pidFile));
    QString firstFolder;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (Application::isInstanceFolderInUse(root.filePath(name)))
                firstFolder = root.filePath(name);
        return !firstFolder.isEmpty();
    })) << "the first instance holds no folder";

    // A second instance with the same folders leaves the first one's alone.
    RecordingPrompts prompts;
    Arguments args({"vesk"});
    QString secondFolder;
    EXPECT_EQ(runAndInspect(args, prompts,
                            [&](Application& app) {
                                secondFolder = root.filePath(app.instanceId());
                                EXPECT_TRUE(QDir(firstFolder).exists());
                            }),
              0);
    EXPECT_TRUE(QDir(firstFolder).exists());
    EXPECT_NE(secondFolder, firstFolder);

    // The first instance is killed: the next start cleans its folder.
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    ASSERT_EQ(::kill(pid.readAll().trimmed().toInt(), SIGKILL), 0);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_FALSE(Application::isInstanceFolderInUse(firstFolder));
    EXPECT_EQ(runAndInspect(args, prompts, [](Application&) {}), 0);
    EXPECT_FALSE(QDir(firstFolder).exists());
    EXPECT_TRUE(root.exists("1234567890123"));
}

TEST(ProgramBinary, AnExceptionInAnEventHandlerShowsTheReportAndExitsWithOne)
{
    UserFolders folders;
    QProcess vesk;
    startCrashingVesk(vesk, {"--crash-now-in-event", "--test-auto-close"}, QProcess::MergedChannels);
    ASSERT_TRUE(vesk.waitForFinished(60000));
    const QByteArray output = vesk.readAll();
    // The handler exists once the application is set up: a program that
    // ended before that (Qt aborts when it cannot connect to the screen)
    // had no handler to write a report with.
    ASSERT_TRUE(logText(folders).contains(" Ready."))
        << "vesk ended (exit " << vesk.exitCode() << ") before its application was set up:\n"
        << output.toStdString();
    EXPECT_EQ(vesk.exitCode(), 1) << output.toStdString();
    const QString dump = findDump(folders.root());
    ASSERT_FALSE(dump.isEmpty()) << "no crash dump:\n" << output.toStdString();
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("reason: test exception in an event handler"));
}

// ---- On a screen (Xvfb) ----

TEST(ProgramOnScreen, TheMainWindowShowsAndFileExitEndsWithZero)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    UserFolders folders;
    qputenv("QT_QPA_PLATFORM", "xcb");
    RecordingPrompts prompts;
    ProgramSeams seams; // the real OpenGL probe
    seams.crashReport = false;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    Arguments args({"vesk"});
    bool shown = false;
    QImage picture;
    seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(0, &app, [&] {
            MainWindow* window = app.mainWindow();
            ASSERT_NE(window, nullptr);
            shown = window->isVisible();
            // The window as the screen shows it once it has painted.
            const VeskTest::Picture grab = VeskTest::grabWindow(*window);
            EXPECT_TRUE(grab.usable());
            picture = grab.image();
            QMenu* file = window->menu(MainWindow::FileMenuId);
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(VeskTest::openMenu(window->menuBar(), file));
            for (QAction* action : file->actions())
                if (action->text().remove('&') == "Exit") {
                    EXPECT_TRUE(VeskTest::clickEntry(file, action));
                    return;
                }
            ADD_FAILURE() << "no Exit entry";
            QCoreApplication::exit(0);
        });
    };
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 0);
    EXPECT_TRUE(shown);
    ASSERT_FALSE(picture.isNull());
    picture.save(shotPath("vesk-main-window.png"));
    // The dark style: the window's background is dark grey, not black.
    QColor background = picture.pixelColor(picture.width() / 2, picture.height() - 40);
    EXPECT_GT(background.lightness(), 20);
    EXPECT_LT(background.lightness(), 90);
}

// Clicks an entry of the File menu as a user does.
void clickFileEntry(MainWindow& window, const QString& text)
{
    QMenu* file = window.menu(MainWindow::FileMenuId);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(VeskTest::openMenu(window.menuBar(), file));
    for (QAction* action : file->actions())
        if (action->text().remove('&') == text) {
            ASSERT_TRUE(VeskTest::clickEntry(file, action));
            return;
        }
    file->hide();
    FAIL() << "no File entry " << text.toStdString();
}

// A project of one point cloud, written without the program.
void writeCloudProject(const QString& path)
{
    int argc = 1;
    char name[] = "vesk-project";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    WorkspaceView view;
    ApplicationContext context(&settings, nullptr, &prompts, &view);
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document(context);
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (int i = 0; i < 4; ++i) {
        auto* point = new DozuViD::Point;
        point->setPosition(i, i % 2, 0.5 * i);
        cloud->addPoint(point);
    }
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
    element->setName("Kept");
    addPointCloud(document, element);
    ASSERT_TRUE(document.save(path, true, false));
}

// A restore on the screen: the folder a crashed instance left (its marker
// and its autosave, a project of one cloud) and the seams of a run that
// answers the session question Yes.
// The text colour of a menu entry as drawn: the grey of its pixel that
// stands out most from the entry's background (the grey at its right end).
int entryTextGrey(const QImage& menu, const QRect& entry)
{
    const int background = qGray(menu.pixel(entry.right() - 2, entry.center().y()));
    int text = background;
    for (int y = entry.top(); y <= entry.bottom(); ++y)
        for (int x = entry.left(); x < entry.left() + entry.width() * 2 / 3; ++x) {
            const int grey = qGray(menu.pixel(x, y));
            if (std::abs(grey - background) > std::abs(text - background))
                text = grey;
        }
    return text;
}

TEST(ProgramOnScreen, ADisabledEntryIsDrawnDimmerThanAnEnabledOneAndSaysWhy)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    UserFolders folders;
    qputenv("QT_QPA_PLATFORM", "xcb");
    RecordingPrompts prompts;
    ProgramSeams seams;
    seams.crashReport = false;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    Arguments args({"vesk"});
    int enabledGrey = -1, disabledGrey = -1;
    QString reason;
    seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(0, &app, [&] {
            MainWindow* window = app.mainWindow();
            QMenu* menu = window->menu(MainWindow::ExportMenuId);
            EXPECT_TRUE(VeskTest::openMenu(window->menuBar(), menu));
            QAction* points = nullptr;
            QAction* screenshot = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->objectName() == "ExportMenu/ControlPoints")
                    points = action;
                if (action->objectName() == "ExportMenu/Screenshot")
                    screenshot = action;
            }
            if (points && screenshot) {
                const VeskTest::Picture grab = VeskTest::grabWindow(*menu);
                EXPECT_TRUE(grab.usable());
                grab.image().save(shotPath("vesk-export-menu.png"));
                EXPECT_FALSE(points->isEnabled());
                EXPECT_TRUE(screenshot->isEnabled());
                const qreal scale = grab.image().width() / qreal(menu->width());
                auto onPicture = [scale](const QRect& r) {
                    return QRect((r.topLeft() * scale), (r.size() * scale));
                };
                disabledGrey = entryTextGrey(grab.image(), onPicture(menu->actionGeometry(points)));
                enabledGrey = entryTextGrey(grab.image(), onPicture(menu->actionGeometry(screenshot)));
                reason = points->toolTip();
            } else {
                ADD_FAILURE() << "no Export Control Points or Take Screenshot entry";
            }
            menu->close();
            QCoreApplication::exit(0);
        });
    };
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 0);
    // The dark look: light text for what acts, a dimmer grey for what does not.
    EXPECT_GT(enabledGrey, 180);
    EXPECT_GE(enabledGrey - disabledGrey, 60) << "enabled " << enabledGrey << ", disabled " << disabledGrey;
    EXPECT_EQ(reason, "The project has no control points.");
}

struct SessionRestoreRun {
    explicit SessionRestoreRun(const UserFolders& folders) : crashed(folders.root() + "/1000")
    {
        EXPECT_TRUE(QDir().mkpath(crashed));
        QFile(crashed + "/.ovt-instance").open(QIODevice::WriteOnly);
        writeCloudProject(crashed + "/autosave.cvn");
        prompts.answers = {true};
        seams.openGL = &probe;
        seams.crashReport = false;
        seams.prompts = &prompts;
        seams.dialogs = &dialogs;
        seams.showSplash = false;
    }
    QString crashed;
    FakeProbe probe{true};
    RecordingPrompts prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    ProgramSeams seams;
};

// The autosave of a session that ended unexpectedly, restored: it stays on
// disk as this instance's autosave, counts as unsaved (File > Clear asks,
// and Cancel keeps it), and File > Save asks for a name and writes it there.
TEST(ProgramOnScreen, ARestoredSessionIsKeptUntilTheUserSavesIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    UserFolders folders;
    qputenv("QT_QPA_PLATFORM", "xcb");
    SessionRestoreRun run(folders);
    const QString& crashed = run.crashed;
    RecordingPrompts& prompts = run.prompts;
    RecordingDialogRunner& dialogs = run.dialogs;
    ProgramSeams& seams = run.seams;
    const QString kept = folders.temp() + "/kept.cvn";

    seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(0, &app, [&] {
            WorkspaceDocument& document = *app.workspaceDocument();
            MainWindow& window = *app.mainWindow();
            EXPECT_EQ(prompts.take(), std::vector<std::string>{"yesno Session Restore"});
            EXPECT_EQ(document.getNumberOfPointClouds(), 1);
            EXPECT_TRUE(document.filePath().isEmpty());
            EXPECT_TRUE(document.isChanged());
            EXPECT_TRUE(QFile::exists(app.autosaveFilePath()));

            prompts.buttons = {QMessageBox::Cancel};
            clickFileEntry(window, "Clear...");
            EXPECT_EQ(prompts.take(), std::vector<std::string>{"question The workspace has been modified."});
            EXPECT_EQ(document.getNumberOfPointClouds(), 1);
            EXPECT_TRUE(document.isChanged());

            dialogs.onExec = [&](QDialog& dialog) {
                static_cast<QFileDialog&>(dialog).selectFile(kept);
                return true;
            };
            clickFileEntry(window, "Save");
            EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog SaveProjectDialog"});
            EXPECT_EQ(QFileInfo(document.filePath()), QFileInfo(kept));
            EXPECT_FALSE(document.isChanged());
            QCoreApplication::exit(0);
        });
    };
    Arguments args({"vesk"});
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 0);

    // The saved project opens with its cloud; nothing is offered again, and
    // the crashed instance's folder is gone.
    seams.beforeEventLoop = [&](Application& app) {
        EXPECT_EQ(app.workspaceDocument()->getNumberOfPointClouds(), 1);
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    };
    Arguments reopen({"vesk", kept.toStdString()});
    EXPECT_EQ(runProgram(reopen.argc(), reopen.argv(), seams), 0);
    EXPECT_TRUE(prompts.take().empty());
    EXPECT_FALSE(QDir(crashed).exists());
}

// The autosave of a project that had been saved comes back under that
// project's name, changed: File > Save writes it there without asking.
TEST(ProgramOnScreen, ARestoredSessionOfASavedProjectKeepsItsName)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    UserFolders folders;
    qputenv("QT_QPA_PLATFORM", "xcb");
    SessionRestoreRun run(folders);
    const QString site = folders.temp() + "/site.cvn";
    writeCloudProject(site);
    const QDateTime before = QFileInfo(site).lastModified();
    {
        QFile name(Application::autosaveNamePath(run.crashed + "/autosave.cvn"));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write(site.toUtf8());
    }

    run.seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(0, &app, [&] {
            WorkspaceDocument& document = *app.workspaceDocument();
            MainWindow& window = *app.mainWindow();
            EXPECT_EQ(run.prompts.take(), std::vector<std::string>{"yesno Session Restore"});
            ASSERT_EQ(run.prompts.informativeTexts.size(), 1u);
            EXPECT_TRUE(run.prompts.informativeTexts[0].contains("It had the project " + site + " open."))
                << run.prompts.informativeTexts[0].toStdString();
            EXPECT_EQ(QFileInfo(document.filePath()), QFileInfo(site));
            EXPECT_TRUE(document.isChanged());
            EXPECT_TRUE(window.windowTitle().contains("(site)")) << window.windowTitle().toStdString();
            EXPECT_TRUE(window.isWindowModified());
            clickFileEntry(window, "Save");
            EXPECT_TRUE(run.prompts.take().empty()) << "Save asked for a name";
            EXPECT_FALSE(document.isChanged());
            EXPECT_FALSE(window.isWindowModified());
            QCoreApplication::exit(0);
        });
    };
    Arguments args({"vesk"});
    EXPECT_EQ(runProgram(args.argc(), args.argv(), run.seams), 0);
    EXPECT_GE(QFileInfo(site).lastModified(), before);
    EXPECT_FALSE(QFile::exists(run.crashed + "/autosave.cvn.name"));
}

// An oriented camera without photo at the centre, looking down.
WorkspaceCameraPtr downwardCamera(const std::string& name, const Eigen::Vector3d& centre)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::Matrix3d K;
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    calibration->setK(Eigen::MatrixXd(K));
    calibration->setDistortion(0, 0, 0, 0, 0);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    camera->setImagePath(name, 640, 480);
    camera->setCalibration(calibration);
    const Eigen::Matrix3d R = Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal();
    camera->setRotation(Eigen::MatrixXd(R));
    camera->setTranslation(Eigen::VectorXd(-R * centre));
    camera->refreshProjection();
    static const std::vector<unsigned char> strip(512 * 2 * 3, 128);
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, strip.data(), 512, 2, std::string()));
}

// Tools > Change Coordinate Reference System to the system (its text typed
// in the dialog and OK pressed).
void changeSystem(Application& app, RecordingDialogRunner& dialogs, const QString& system)
{
    bool accepted = false;
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = dynamic_cast<ChangeReferenceSystemDialog*>(&d);
        if (!dialog)
            return false;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->systemText()->setText(system);
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        accepted = dialog->result() == QDialog::Accepted;
        return accepted;
    };
    QAction* change = app.mainWindow()->findChild<QAction*>("ToolsMenu/ChangeReferenceSystem");
    ASSERT_TRUE(change && change->isEnabled());
    change->trigger();
    dialogs.onExec = nullptr;
    ASSERT_TRUE(accepted);
}

// A georeferenced project: nine green points around geo, `spacing` apart
// in the project's unit, in the system and unit given (none: local).
struct GeoProject {
    Eigen::Vector3d geo;
    double spacing;
    QString system;
    QString unit;
    std::string shots; // the screenshots' names begin so
    // Tools > Change Coordinate Reference System to this system once the
    // project is drawn, then Scene > Camera > Reset (empty: neither).
    QString changeTo = {};
};

// The project opened from the command line: the first geometry sets the
// render origin near the data, the reset view looks at it, and every
// point lands at its projected pixel, also seen from close by.
void drawnAtItsProjectedPixels(const GeoProject& site)
{
    UserFolders folders;
    folders.seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "[Rendering]",
                  "PointCloudPointSize=5"});
    qputenv("QT_QPA_PLATFORM", "xcb");
    const Eigen::Vector3d& geo = site.geo;
    const double unit = site.spacing / 4.0;
    std::vector<Eigen::Vector3d> points;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            points.push_back(geo + unit * Eigen::Vector3d(4.0 * i, 4.0 * j, 0.1 * (i + j)));
    const QString project = folders.temp() + "/georeferenced.cvn";
    RecordingPrompts prompts;
    {
        // The project file, written before the program starts.
        int argc = 1;
        char name[] = "vesk-project";
        char* argv[] = {name, nullptr};
        QCoreApplication core(argc, argv);
        SettingsQt settings(false, true);
        // The box saved with it lies around the points, as the program
        // fits it.
        WorkspaceBox box;
        box.centre = geo + unit * Eigen::Vector3d(0.3, 0.17, 0.0);
        box.halfExtents = unit * Eigen::Vector3d(4.2, 4.2, 0.3);
        ApplicationContext context(&settings, nullptr, &prompts);
        RecordingDialogRunner dialogs{context, prompts.lines};
        WorkspaceDocument document(context);
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : points) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            point->setColor(0, 255, 0);
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Survey");
        addPointCloud(document, element);
        document.setWorkspaceBox(box);
        // The change of system is fitted around the cameras: three above
        // the corners, looking down.
        if (!site.changeTo.isEmpty())
            for (int i = 0; i < 3; ++i)
                addCamera(document, downwardCamera("IMG_" + std::to_string(i),
                                                   geo + unit * Eigen::Vector3d(6.0 * (i - 1), 6.0 * (i % 2), 2.0)));
        if (!site.system.isEmpty()) {
            document.setProjectionMethod(site.system);
            document.setUnitOfMeasurement(site.unit);
        }
        ASSERT_TRUE(document.save(project, true, false));
    }

    FakeProbe probe(true);
    ProgramSeams seams;
    seams.openGL = &probe;
    seams.crashReport = false;
    seams.prompts = &prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    seams.dialogs = &dialogs;
    seams.showSplash = false;
    Arguments args({"vesk", project.toStdString()});
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    std::vector<std::pair<std::string, double>> misses; // view name and pixel distance
    int seen = 0;
    seams.beforeEventLoop = [&](Application& app) {
        QTimer::singleShot(0, &app, [&] {
            RenderDocument* render = app.renderDocument();
            OgreRenderWidget* widget = app.mainWindow()->getCentralWidget()->ogreRenderWidget();
            ASSERT_TRUE(render && widget);
            app.mainWindow()->resize(1280, 800);
            ASSERT_TRUE(VeskTest::processEventsUntil(
                [&] { return widget->renderWindow() && render->viewport().activeViewport(); }));
            VeskTest::ViewFrames frames(*widget);
            render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
            render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::referenceSystemOverlay, false));
            origin = render->scene().renderOrigin();
            OgreCameraController& camera = *render->viewport().cameraController();
            // Every point's pixel has a green spot within one pixel.
            auto check = [&](const std::string& name) {
                const VeskTest::Picture grab = frames.grab(QString::fromStdString(site.shots + "-" + name));
                const QImage& image = grab.image();
                const std::vector<QPointF> spots = greenSpotCentres(image);
                seen = int(spots.size());
                // The project is drawn in its rendering reference system.
                const Eigen::Affine3d world(render->ogreScene()->worldTransform());
                for (const Eigen::Vector3d& p : points) {
                    const Eigen::Vector3d c =
                        camera.cameraOrientation().conjugate() * (world * p - camera.cameraPosition());
                    const double t = std::tan(camera.fieldOfView() / 2.0);
                    const double aspect = double(widget->width()) / double(widget->height());
                    const QPointF pixel(((c.x() / -c.z()) / (t * aspect) + 1.0) / 2.0 * widget->width(),
                                        (1.0 - (c.y() / -c.z()) / t) / 2.0 * widget->height());
                    double nearest = 1e9;
                    for (const QPointF& spot : spots)
                        nearest = std::min(nearest, std::hypot(spot.x() - pixel.x(), spot.y() - pixel.y()));
                    if (nearest > 1.0)
                        misses.emplace_back(name, nearest);
                }
            };
            Eigen::Vector3d centre = geo;
            double step = unit;
            if (!site.changeTo.isEmpty()) {
                (void)frames.grab(QString::fromStdString(site.shots + "-before"));
                changeSystem(app, dialogs, site.changeTo);
                const DozuViD::PointCloud& changed = *app.workspaceDocument()->pointClouds().at(0)->getPointCloud();
                ASSERT_EQ(changed.size(), points.size());
                centre.setZero();
                for (std::uint32_t i = 0; i < changed.size(); ++i) {
                    const Eigen::MatrixXd& p = changed.getPoint(i)->getPosition();
                    points[i] = Eigen::Vector3d(p(0), p(1), p(2));
                    centre += points[i] / double(points.size());
                }
                step = (points[1] - points[0]).norm() / 4.0;
                QAction* reset = app.mainWindow()->findChild<QAction*>("SceneMenu/ResetView");
                ASSERT_TRUE(reset);
                reset->trigger();
            }
            check("reset");
            const Eigen::Affine3d world(render->ogreScene()->worldTransform());
            render->viewport().activeViewport()->lookAt(world * (centre + step * Eigen::Vector3d(0.23, -1.07, 12.0)),
                                                        world * centre, world.linear() * Eigen::Vector3d::UnitY());
            check("close");
            QCoreApplication::exit(0);
        });
    };
    EXPECT_EQ(runProgram(args.argc(), args.argv(), seams), 0);
    EXPECT_LT((origin - geo).norm(), 10.0 * unit) << origin.transpose();
    EXPECT_EQ(seen, int(points.size()));
    for (const auto& [view, distance] : misses)
        ADD_FAILURE() << "a point " << distance << " px from its pixel in the " << view << " view";
}

TEST(ProgramOnScreen, AGeoreferencedProjectIsDrawnAtItsProjectedPixels)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    drawnAtItsProjectedPixels({Eigen::Vector3d(5e6 + 0.37, 5e6 - 0.21, 300.13), 4.0, {}, {}, "vesk-georeferenced"});
}

// A survey site of 122 m (400 US survey feet) in NAD83 / California zone 6
// (EPSG:2230), at its coordinates and about 1020 m up: opened as saved in
// feet, and converted from metres (WGS 84 / UTM zone 11N) in the program.
TEST(ProgramOnScreen, AProjectInUsSurveyFeetIsDrawnAtItsProjectedPixels)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as App.OnScreenUnderXvfb)";
    const double foot = 1200.0 / 3937.0;
    {
        SCOPED_TRACE("opened in feet");
        drawnAtItsProjectedPixels({Eigen::Vector3d(6287613.37, 1839245.79, 1020.13 / foot), 200.0,
                                   QString::fromStdString(WktParser("EPSG:2230").wkt()), "ft", "vesk-us-feet"});
    }
    {
        SCOPED_TRACE("changed from metres");
        drawnAtItsProjectedPixels({Eigen::Vector3d(500000.37, 3700000.21, 1020.13), 200.0 * foot,
                                   QString::fromStdString(WktParser("EPSG:32611").wkt()), "m",
                                   "vesk-us-feet-changed", "EPSG:2230"});
    }
}

} // namespace

namespace {

// The file arguments by their suffix, whatever its case: a model opens as a
// new project and the further models join it (another kind of file is
// named and left); anything else goes to the project loader, which reports
// an unsuitable file itself.
struct Opened {
    std::vector<std::string> prompts;
    std::string log;
    int clouds = 0;
    QStringList names;
};

Opened openArguments(const std::vector<std::pair<QString, QByteArray>>& files)
{
    UserFolders folders;
    std::vector<std::string> arguments{"vesk"};
    for (const auto& [name, content] : files) {
        const QString path = folders.temp() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        arguments.push_back(path.toStdString());
    }
    RecordingPrompts prompts;
    Arguments args(arguments);
    struct Lines : VeskCore::LogListener {
        std::string text;
        void write(const char* t) override { text += t; }
    } log;
    Opened opened;
    VeskCore::Logger::instance().addListener(&log, 0);
    EXPECT_EQ(runAndInspect(args, prompts,
                            [&](Application& app) {
                                const WorkspaceDocument& document = *app.workspaceDocument();
                                opened.clouds = getNumberOfStereoPointClouds(document, true);
                                for (const auto& cloud : document.stereoPointClouds())
                                    opened.names << QString::fromStdString(cloud->getName());
                            }),
              0);
    VeskCore::Logger::instance().removeListener(&log);
    opened.log = log.text;
    opened.prompts = prompts.take();
    return opened;
}

// Three points of an ASCII PLY file, shifted by x.
QByteArray threePoints(int x)
{
    QByteArray text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nend_header\n";
    for (int i = 0; i < 3; ++i)
        text += QByteArray::number(x + i) + " " + QByteArray::number(i % 2) + " 0.5\n";
    return text;
}

TEST(ProgramArguments, ModelsInAnyCaseOpenAsOneProjectAndOtherFilesAreNamed)
{
    const Opened opened = openArguments({{"first.PLY", threePoints(0)},
                                         {"second.ply", threePoints(10)},
                                         {"notes.cvn", "not a project"},
                                         {"third.Ply", threePoints(20)}});
    EXPECT_TRUE(opened.prompts.empty()) << opened.prompts.front();
    EXPECT_EQ(opened.clouds, 3) << opened.names.join(", ").toStdString();
    EXPECT_NE(opened.log.find("notes.cvn is not a model file"), std::string::npos) << opened.log;
}

// A first file that is no model: the project loader has it, and the files
// after it are named, not opened.
TEST(ProgramArguments, APhotoGoesToTheProjectLoaderWhichReportsIt)
{
    const Opened opened = openArguments({{"photo.jpg", "not a project"}, {"scan.ply", threePoints(0)}});
    EXPECT_EQ(opened.clouds, 0);
    ASSERT_EQ(opened.prompts.size(), 1u);
    EXPECT_EQ(opened.prompts[0].rfind("error Unable to load the file photo.jpg: ", 0), 0u) << opened.prompts[0];
    EXPECT_NE(opened.log.find("scan.ply; further files join only a model's project."), std::string::npos)
        << opened.log;
}

// A model file that takes the reading library down (a model that is its
// own parent): the program names the file and why, and opens nothing.
TEST(ProgramArguments, AModelThatCrashesTheReadingLibraryIsRefusedWithTheReason)
{
    const QByteArray fbx = QByteArray::fromStdString(
        VeskTest::reproducerBytes("fbx", "fbx-model-parent-of-itself-stack-overflow"));
    const Opened opened = openArguments({{"self-parent.fbx", fbx}});
    EXPECT_EQ(opened.clouds, 0);
    ASSERT_EQ(opened.prompts.size(), 1u);
    EXPECT_EQ(opened.prompts[0].rfind("warning Unable to read ", 0), 0u) << opened.prompts[0];
    EXPECT_NE(opened.prompts[0].find("self-parent.fbx: the model reader stopped on signal 11"), std::string::npos)
        << opened.prompts[0];
}

// Options stand anywhere; the first other argument is the file, and what
// cannot be used is named.
TEST(CommandLine, OptionsAnywhereAndTheFirstFile)
{
    struct Case {
        QStringList arguments;
        bool software;
        bool restore;
        QString file;
        QStringList problems;
        QStringList unknown = {};
    } cases[] = {
        {{}, false, false, {}, {}},
        {{"--software"}, true, false, {}, {}},
        {{"--software", "a.cvn"}, true, false, "a.cvn", {}},
        {{"a.cvn", "--software"}, true, false, "a.cvn", {}},
        {{"a.cvn", "--restore"}, false, true, "a.cvn", {}},
        {{"-settings", "s.xml", "a.cvn"}, false, false, "a.cvn", {}},
        {{"a.cvn", "-settings"}, false, false, "a.cvn", {"-settings needs a file name; ignored."}},
        {{"--sofware", "a.ply", "b.ply"}, false, false, "a.ply", {}, {"--sofware"}},
        // The tests' own options are unknown to a user's run.
        {{"--crash-now"}, false, false, {}, {}, {"--crash-now"}},
        // The toolkit's, with their values, are not.
        {{"-platform", "offscreen", "a.cvn", "--style=fusion", "-reverse", "-display", ":1"}, false, false, "a.cvn", {}, {}},
        {{"-qwindowtitle"}, false, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(QStringList{"vesk"} + c.arguments);
        EXPECT_EQ(line.software(), c.software);
        EXPECT_EQ(line.restore(), c.restore);
        EXPECT_EQ(line.file(), c.file);
        EXPECT_EQ(line.problems(), c.problems);
        EXPECT_EQ(line.unknownOptions(), c.unknown);
    }
    EXPECT_EQ(CommandLine::parse({"vesk", "a.ply", "--software", "b.ply"}).files(), (QStringList{"a.ply", "b.ply"}));
    // A build that adds options knows them.
    EXPECT_TRUE(CommandLine::parse({"vesk", "--crash-now"}, {"--crash-now"}).has("--crash-now"));
    EXPECT_TRUE(CommandLine::parse({"vesk", "--crash-now"}, {"--crash-now"}).problems().isEmpty());
    const CommandLine help = CommandLine::parse({"vesk", "a.cvn", "--help"});
    EXPECT_TRUE(help.help());
    EXPECT_TRUE(help.problems().isEmpty());
    EXPECT_TRUE(CommandLine::parse({"vesk", "-h"}).help());
}

// "vesk --software PROJECT" opens the project in software OpenGL.
TEST(Program, SoftwareBeforeAProjectOpensIt)
{
    UserFolders folders;
    const QString project = folders.temp() + "/cloud.cvn";
    writeCloudProject(project);
    RecordingPrompts prompts;
    Arguments args({"vesk", "--software", project.toStdString()});
    QString opened;
    int clouds = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runAndInspect(args, prompts,
                            [&](Application& app) {
                                opened = app.workspaceDocument()->filePath();
                                clouds = app.workspaceDocument()->getNumberOfPointClouds();
                            }),
              0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Starting with Software OpenGL\n");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL));
    EXPECT_EQ(QFileInfo(opened), QFileInfo(project));
    EXPECT_EQ(clouds, 1);
}

} // namespace
