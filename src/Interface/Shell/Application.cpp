/*
 * Brings the whole desktop program up in a fixed order and takes it down again in an order of its
 * own. build() runs the start steps one after another; settings come before logging, workspace,
 * window and tools because the later steps read them through mSettings or mContext. Each session
 * owns a temporary folder named after its instance id, where a marker file and a held lock tell
 * live, crashed and foreign folders apart. Exceptions that escape an event handler end in a dump,
 * a report dialog and process exit. The main window is optional, so code that touches it tests
 * mMainWindow first.
 */
#include "Interface/Shell/Application.h"

#include <algorithm>

#include <cstdlib>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/ImageFileFormats.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>
#include <QVector>

#include <cstdio>
#include <unistd.h>

#include "InterfaceCore/ApplicationInfo.h"
#include "Interface/Shell/CrashReportDialog.h"
#include "Interface/Shell/QtSoundPlayer.h"
#include "Interface/Shell/IgnorableWarningDialog.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Interface/Shell/CameraWorkflowHooks.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/LogListenerOgre.h"
#include "Interface/Shell/LogListenerQt.h"
#include "Interface/Shell/OpenGLProbe.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Common/ProgressDialog.h"
#include "Interface/ProjectSetup/Calibration/COCmanager.h"
#include "Interface/Shell/TaskManager.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/EditMenu.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Rendering/SelectionHighlight.h"
#include "Interface/Shell/Splash.h"
#include "Interface/Shell/UserDialogs.h"
#include "Interface/Shell/WorkflowPointMatcher.h"
#include "InterfaceSettings/DefaultSettingsRestore.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/CrashSignals.h"
#include "Rendering/CameraKeyMapper.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/InstanceLock.h"
#include "Platform/PrivateFolder.h"
#include "Platform/SystemInfo.h"
#include "VeskCore/Logger.h"
#include "VeskCore/SystemUtils.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkflowManager.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

#include "Interface/Online/UpdaterWizard.h"
#include "Interface/Shell/FileMenu.h"
#include "InterfaceCore/UpdateManager.h"
#include "Interface/Shell/MainWindow.h"
#include <QDockWidget>
#include <memory>
#include <QToolBar>

// Stands outside the anonymous namespace on purpose: Q_INIT_RESOURCE declares a function at its
// place of use, and inside a namespace that would name a different symbol and fail to link.
// Calling it more than once is harmless, which loadTranslator() relies on.
static void initApplicationResources()
{
    Q_INIT_RESOURCE(ApplicationResources);
    Q_INIT_RESOURCE(Translations);
}

namespace {

// Versions are "major.minor" with a three-digit minor ("3.099" before
// "3.100" before "10.000"): compared as numbers; an empty or unreadable
// version is before every other.
bool versionBefore(const std::string& version, const char* other)
{
    // strtod leaves end at the start of the text when it finds no number, which is how an
    // unreadable version is told from a real 0. Text after the number is ignored. With other =
    // "3.099", "2.5" gives true and "3.100" gives false.
    char* end = nullptr;
    const double value = std::strtod(version.c_str(), &end);
    if (version.empty() || end == version.c_str())
        return true;
    return value < std::strtod(other, nullptr);
}


const char* const kDriverPage = "https://www.nvidia.com/Download/index.aspx";
// The oldest device driver the engines run with, as major.minor.
const char* const kMinimumDriverVersion = "8.0";

// Keeps the latest log text for the crash dump.
class CrashLogRing : public VeskCore::LogListener {
public:
    void write(const char* text) override { Platform::CrashSignals::appendLog(text); }
};

// A function-local static, so the listener is built on first use and outlives the Application
// object. The logger holds its plain address between startLogging() and the destructor.
CrashLogRing& crashLogRing()
{
    static CrashLogRing ring;
    return ring;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
// Goes through c_str(), so the text ends at the first zero byte if the string holds one.
QString qtext(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// cleanPath() drops a trailing slash except on the root itself, hence the test: "/tmp/x//" becomes
// "/tmp/x/", while "/" stays "/" and does not turn into "//".
QString withSlash(const QString& path)
{
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return p.endsWith('/') ? p : p + '/';
}

bool isUsableFolder(const QString& path)
{
    QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
}

// These two files belong to one folder and one session. They are left out when files move to a new
// folder, when a folder is emptied, and when deciding whether an old folder still holds anything
// of value.
bool isInstanceBookkeeping(const QString& name)
{
    return name == ApplicationInfo::kLockFileName || name == ApplicationInfo::kMarkerFileName;
}

// A blue that reads on the dark and the light looks.
QString linkTo(const char* url) { return QStringLiteral("<a style=\"color:#5aa0e6\" href=\"%1\">%1</a>").arg(url); }

} // namespace

Application::Application(int& argc, char** argv) : Application(argc, argv, Options()) {}

// The options are stored before build() runs, since the start steps read them from mOptions and
// fill in the helpers that the caller left out.
Application::Application(int& argc, char** argv, Options options)
    : QApplication(argc, argv), mOptions(std::move(options))
{
    build(argc, argv);
}

UserPrompts& Application::prompts() const { return mContext.prompts(); }

// The observer is told even when there is no splash, so a caller can follow the start without one.
void Application::showSplashMessage(const QString& text)
{
    if (mSplash)
        mSplash->showMessage(text);
    if (mOptions.splashObserver)
        mOptions.splashObserver(text);
}

// The order matters. Prompts and the crash handler come first so that later steps can use them,
// settings precede everything that reads a setting, and the command line's settings files are read
// before startTools() applies the font and cache size. When the OpenGL probe fails nothing after
// it is built, which is one reason why so many methods test their pointers.
void Application::build(int& argc, char** argv)
{
    initApplicationResources();
    // Milliseconds since the epoch, so the name consists of digits alone.
    // removeStaleTemporaryFolders() accepts no other folder names; a change of this format has to
    // be matched there.
    mInstanceId = QString::number(QDateTime::currentMSecsSinceEpoch());
    mInstanceEventName = QStringLiteral("Global\\Ovt") + mInstanceId;
    if (!probeOpenGL(argc, argv))
        return;
    installPrompts();
    setUpProcess();
    showSplash();
    loadSettings();
    startLogging();
    createWorkspace();
    createWindow();
    applyCommandLineSettings();
    startTools();
    checkMachine();
}

// A probe handed in through the options wins. Otherwise one is made here and owned by mOwnProbe,
// while mOptions holds a plain pointer to it, so the rest of the code needs no second case.
bool Application::probeOpenGL(int& argc, char** argv)
{
    if (!mOptions.openGL) {
        mOwnProbe = std::make_unique<QtOpenGLProbe>(argc, argv);
        mOptions.openGL = mOwnProbe.get();
    }
    mOpenGLSupported = mOptions.openGL->supports(1, 4);
    return mOpenGLSupported;
}

void Application::installPrompts()
{
    if (!mOptions.prompts) {
        mOwnPrompts = std::make_unique<UserDialogs>();
        mOptions.prompts = mOwnPrompts.get();
    }
    // Qt's file dialogs, made here or handed in, start beside the open
    // project, else where one was used last.
    if (auto* dialogs = dynamic_cast<UserDialogs*>(mOptions.prompts)) {
        // The lambda looks at mWorkspaceDocument when a dialog asks, not now: the document is
        // created later, in createWorkspace(). An empty string means that no project file is open.
        dialogs->setFallbackFolder([this] {
            const QString project = mWorkspaceDocument ? mWorkspaceDocument->filePath() : QString();
            return project.isEmpty() ? QString() : QFileInfo(project).absolutePath();
        });
        // Also asked late, because the settings are attached to the context only in
        // loadSettings().
        dialogs->setLastFolderStore([this] { return mContext.settings(); });
    }
    mContext.setPrompts(mOptions.prompts);
    // A dialog runner is made only together with the prompts made here. A caller who hands in
    // prompts but no runner gets none, and the context is then given a null pointer.
    if (!mOptions.dialogs && mOwnPrompts) {
        mOwnDialogs = std::make_unique<DialogRunner>();
        mOptions.dialogs = mOwnDialogs.get();
    }
    mContext.setDialogs(mOptions.dialogs);
}

void Application::setUpProcess()
{
    addLibraryPath(applicationDirPath() + "/plugins/");
    QLoggingCategory::setFilterRules(QStringLiteral("*=false\n"));

    // The crash handler; its dump path follows the temporary folder.
    std::vector<std::string> reportArguments{"--crash-report", "%DUMP%"};
    reportArguments.insert(reportArguments.end(), mOptions.reportArguments.begin(), mOptions.reportArguments.end());
    // The dump path is still empty here because the session folder does not exist yet;
    // setupTemporaryFolders() supplies it later. Installing this early covers crashes during the
    // steps in between.
    Platform::CrashSignals::install("", ApplicationInfo::kVersion, mOptions.reportProgram, reportArguments);

    ApplicationInfo::identify();
    setQuitOnLastWindowClosed(true);
    setWindowIcon(QIcon(":/Icons/appicon.ico"));

    // Qt has to know these types by name before it can copy them into queued signal and slot
    // calls, so they are registered before any of the managers exist.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<WorkspaceCameraPtr>("WorkspaceCameraPtr");
    qRegisterMetaType<WorkspacePointCloudPtr>("WorkspacePointCloudPtr");
    qRegisterMetaType<WorkspaceStereoPointCloudPtr>("WorkspaceStereoPointCloudPtr");
    qRegisterMetaType<WorkspaceStereoMeshPtr>("WorkspaceStereoMeshPtr");
    qRegisterMetaType<WorkspaceStereoTexturedMeshPtr>("WorkspaceStereoTexturedMeshPtr");
}

// The splash object is made even when it is not to be shown, so the messages of the later steps
// have somewhere to go.
void Application::showSplash()
{
    mSplash = new Splash(QPixmap(":/Graphics/SplashCorvanePro.png"));
    mSplash->setTextColorAndPosition(QColor(255, 255, 255, 255), QPointF(50, 200));
    if (mOptions.showSplash)
        mSplash->show();
    mSplash->setCloseOnClick(false);
    showSplashMessage(tr("Initializing application..."));
    // The event loop is not running yet, so pending events are handled by hand here; otherwise the
    // splash could stay unpainted during the long steps that follow.
    processEvents();
}

// Settings are attached to the context before anything that asks the context for them. The style
// sheet is applied before the font, because applyFontSize() sets the current sheet a second time.
void Application::loadSettings()
{
    mContext.setSettingsFolder(mOptions.settingsFolder);
    mSettings = new SettingsQt(true, true, QString::fromStdString(mContext.settingsFolder()));
    mContext.setSettings(mSettings);
    WorkflowPointMatcher::install(mContext, mSettings);
    mSound = std::make_unique<QtSoundPlayer>();
    mContext.setSound(mSound.get());
    // The crash report of a signal runs in a fresh image: it is told the
    // report service's address.
    const std::string reportServer = mSettings->getString("Network", "CrashReportServer");
    if (!reportServer.empty()) {
        std::vector<std::string> reportArguments{"--crash-report", "%DUMP%", "--crash-report-server", reportServer};
        reportArguments.insert(reportArguments.end(), mOptions.reportArguments.begin(),
                               mOptions.reportArguments.end());
        // Installs the handler again with the longer argument list. The current dump path is
        // passed back in, so whatever is set by now is kept.
        Platform::CrashSignals::install(Platform::CrashSignals::dumpPath(), ApplicationInfo::kVersion,
                                        mOptions.reportProgram, reportArguments);
    }
    mContext.setTemporaryFolderCleaner([this] { cleanTemporaryFolder(true); });

    // Style sheet (read as UTF-8).
    QString style = qtext(mSettings->getString("Application", "Stylesheet"));
    // Anything that does not name a .css file, an empty setting included, is replaced by the
    // built-in dark sheet, and the replacement is written back to the settings.
    if (!style.contains(".css")) {
        style = ":/DarkGrey.css";
        mSettings->setQString("Application", "Stylesheet", style);
    }
    mSettings->setValue("Application", "LastStylesheet", mSettings->getString("Application", "Stylesheet"));
    applyStyleSheetFile(style);
    // Before any widget exists, when it restyles none.
    applyFontSize();
}

void Application::startLogging()
{
    // Has to come before setLogToFile() below, which is given the folder found here.
    setupLogFolder();

    mLogListener = new LogListenerQt;
    VeskCore::Logger::instance().addListener(mLogListener, 1);
    VeskCore::Logger::instance().addListener(&crashLogRing(), 2);
    VeskCore::Logger::instance().setLogToFile(true, mLogFolder);
}

// Needs the settings for the folders, the language and the update values. The result of
// setupTemporaryFolders() is not tested here: on failure the start goes on, and the reason stays
// in mTemporaryFolderProblem.
void Application::createWorkspace()
{
    showSplashMessage(tr("Initializing workspace..."));
    VeskCore::logLine("Initialize Workspace");
    mWorkspaceDocument = new WorkspaceDocument(mContext);

    showSplashMessage(tr("Cleaning cache..."));
    setupTemporaryFolders();

    showSplashMessage(tr("Loading localizations..."));
    VeskCore::logLine("Loading Localization");
    // Has to happen before the window is created, since a translator affects only the texts looked
    // up after it is installed. Widgets built earlier would keep their English words.
    installTranslations();

    mKeyPointsTracker = new CameraKeyPointsTracker;
    mWorkflowManager = new WorkflowManager(this);
    mToolManager = new ToolManager(this);
    mTaskManager = new TaskManager(this);
    mCocManager = new COCmanager(this, mSettings);
    // These values are copied once, at this point of the start. Later changes to the settings are
    // not passed on from here.
    UpdateManager::Deployment updates;
    updates.endpoint = networkMessageUrl();
    updates.language = mSettings->getString("Application", "Language");
    // Unset by default: no key, no installer kept.
    if (mSettings->contains("Network", "UpdatePublicKey"))
        updates.publicKey = mSettings->getString("Network", "UpdatePublicKey");
    mUpdateManager = new UpdateManager(this, updates);
}

// Progress objects come first because the context hands them to other code. Without a window
// factory in the options mMainWindow stays null, and the rest of the start works without a window.
void Application::createWindow()
{
    VeskCore::logLine("Preparing UI");
    showSplashMessage(tr("Preparing User Interface..."));
    mProgressBar = new ProgressBarQt;
    mProgressDialog = new ProgressDialog(*mProgressBar);
    mContext.setProgress(mProgressBar);
    if (mOptions.createMainWindow)
        mMainWindow = mOptions.createMainWindow(*this);
    if (mMainWindow) {
        mProgressDialog->setMainWindow(mMainWindow);
        // The local copy lets the lambda hold the window itself and not this. The dialog that
        // keeps the lambda is deleted before the window in the destructor, so the pointer does not
        // outlive its target.
        MainWindow* window = mMainWindow;
        mProgressDialog->setShowLog([window] {
            if (QDockWidget* dock = window->dockWidget(MainWindow::LogDockId)) {
                dock->show();
                dock->raise();
            }
        });
    }

    showSplashMessage(tr("Initializing rendering..."));
    VeskCore::logLine("Initialize Rendering");
    initializeRendering();

    mWorkspaceDocument->cleanup();

    // Shifting right by 20 divides by 1048576, turning bytes into megabytes: 8589934592 becomes
    // 8192.
    VeskCore::logLine("Available physical memory: ",
                      static_cast<unsigned long long>(Platform::availablePhysicalMemory() >> 20), " Mb.");
    VeskCore::logLine(ApplicationInfo::kName, " v. ", ApplicationInfo::kVersion, " Ready.");
    if (mMainWindow)
        mMainWindow->restoreWindowSettings();
}

void Application::applyCommandLineSettings()
{
    // Settings files of the command line, in order.
    const QStringList args = arguments();
    // Starts at 1 because the first argument is the program's own name. The file name after an
    // option is not skipped but looked at in the next round, where it is passed over like any
    // other argument.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] != "-settings")
            continue;
        if (i + 1 < args.size())
            mSettings->parseXml(args[i + 1], false);
        else
            VeskCore::logLine("-settings without a file name is ignored.");
    }
}

void Application::startTools()
{
    showSplashMessage(tr("Initializing tools..."));
    mWorkflowManager->init();
    mCameraWorkflow = new CameraWorkflow(this);
    if (mMainWindow)
        mMainWindow->setCameraWorkflow(mCameraWorkflow);
    connectView();

    // Any difference from the running version restores the defaults, but the appearance is reset
    // only when the last version is before 3.099. A first start has an empty last version, which
    // counts as older, so it resets the appearance too.
    const std::string last = mSettings->getString("Application", "LastVersion");
    if (last != ApplicationInfo::kVersion)
        restoreDefaultSettings(versionBefore(last, "3.099"));

    // Called a second time because the settings files of the command line and the restored
    // defaults may have changed the size. It returns early when the font comes out the same.
    applyFontSize();
    QPixmapCache::setCacheLimit(mSettings->getInt("Application", "PixmapCacheLimitKB"));
}

void Application::checkMachine()
{
    showSplashMessage(tr("About to start..."));
    checkCudaDevices();
    checkSse42();
    checkForUpdatesOnStart();
}

// Does nothing without a window, during a command-line action, without an endpoint, or when the
// user turned the check off. The answer arrives later through versionChecked, so the start is not
// held up by the network.
void Application::checkForUpdatesOnStart()
{
    if (!mMainWindow || mOptions.commandLineAction || !mUpdateManager->hasEndpoint() ||
        !mSettings->getBool("Application", "CheckForUpdatesOnStart"))
        return;
    // The lambda has to disconnect itself, but its connection exists only once connect() has
    // returned. Both sides therefore share this holder, which is filled in by the assignment
    // below.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(mUpdateManager, &UpdateManager::versionChecked, this,
                          [this, connection](UpdateManager::UpdateManagerNetworkResponse response) {
                              // Only the first result: the wizard's own checks do not come here.
                              disconnect(*connection);
                              if (response != UpdateManager::UpdateAvailable || !mMainWindow)
                                  return;
                              // A guarded pointer, since the window may be gone by the time the
                              // wizard asks for it to close. The close is queued so that it runs
                              // from the event loop and not inside the wizard's callback.
                              const QPointer<QWidget> window(mMainWindow);
                              UpdaterWizard wizard(mMainWindow, *mUpdateManager,
                                                   QString::fromStdString(downloadPageUrl()), [window] {
                                                       if (window)
                                                           QMetaObject::invokeMethod(window, "close",
                                                                                     Qt::QueuedConnection);
                                                   });
                              wizard.setStartId(UpdaterWizard::AvailablePage);
                              DialogRunner::run(mContext, wizard);
                          });
    // Comes after the connect() above, so that the answer cannot be missed.
    mUpdateManager->checkVersion();
}

// Users go before what they use. The temporary files are cleaned first because their path is read
// from the settings, the render document is deleted before the workspace document it was built on,
// and the context's pointers are cleared before the objects behind them are deleted.
Application::~Application()
{
    cleanTemporaryFolder(true);
    if (mLogListener) {
        VeskCore::Logger::instance().removeListener(mLogListener);
        delete mLogListener;
        mLogListener = nullptr;
    }
    // The ring itself is static and lives on; only its registration ends here.
    VeskCore::Logger::instance().removeListener(&crashLogRing());
    // OGRE goes while the view's native window still exists.
    mSelectionHighlight.reset();
    delete mRenderDocument;
    mRenderDocument = nullptr;
    delete mCameraKeyMapper;
    mCameraKeyMapper = nullptr;
    delete mProgressDialog;
    mProgressDialog = nullptr;
    mContext.setProgress(nullptr);
    delete mProgressBar;
    mProgressBar = nullptr;
    // Before the settings, which it may still write.
    delete mMainWindow;
    mMainWindow = nullptr;
    delete mKeyPointsTracker;
    mKeyPointsTracker = nullptr;
    delete mWorkspaceDocument;
    mWorkspaceDocument = nullptr;
    mContext.setPointMatcherFactory(nullptr);
    mContext.setSettings(nullptr);
    mContext.setSound(nullptr);
    mSound.reset();
    // Its replies write the settings.
    delete mCocManager;
    mCocManager = nullptr;
    delete mSettings;
    mSettings = nullptr;
    delete mSplash;
    mSplash = nullptr;
    Platform::CrashSignals::setDumpPath("");
    // The descriptor belongs to the instance lock released on the next line, so the crash handler
    // has to forget it first. A closed descriptor's number may be given to another file.
    Platform::CrashSignals::setInheritedDescriptor(-1);
    mInstanceLock.reset();
    // A crashed instance's folder stays for the next start (its autosave and
    // dump); a clean exit leaves nothing behind.
    if (!mInstanceFolder.isEmpty() && QDir(mInstanceFolder).exists(ApplicationInfo::kMarkerFileName))
        QDir(mInstanceFolder).removeRecursively();
    // rmdir() takes only an empty folder, so the root stays while another instance still has its
    // folder inside. mSystemTempRoot is empty when the user's own folder served as root; that one
    // is not removed.
    if (!mSystemTempRoot.isEmpty())
        QDir().rmdir(mSystemTempRoot);
}

void Application::initializeRendering()
{
    // Lets the rendering classes follow settings changes through a plain function, without knowing
    // the settings class. It reaches mSettings through this, so the settings have to outlive both
    // receivers, and the destructor deletes them later.
    const SettingsSubscriber subscribe = [this](const QString& fullKey, const QObject* context,
                                                std::function<void(const QVariant&)> onChange) {
        mSettings->connectValueChanged(fullKey, context, std::move(onChange));
    };
    mCameraKeyMapper = new CameraKeyMapper(*mSettings, subscribe);
    mRenderDocument = new RenderDocument(*mWorkspaceDocument);
    mRenderDocument->viewport().setCameraKeyMapper(mCameraKeyMapper);
    mRenderDocument->setSettingsSubscriber(subscribe);
    mRenderDocument->viewport().setCameraKeyPointsTracker(mKeyPointsTracker);
    mContext.setViewport(mRenderDocument);
    mOgreLogListener = std::make_unique<LogListenerOgre>();
    // The sink keeps a bare pointer to the listener. That holds because the destructor deletes the
    // render document while the listener member is still alive.
    LogListenerOgre* ogreLog = mOgreLogListener.get();
    mRenderDocument->setLogSink([ogreLog](const std::string& message) { ogreLog->messageLogged(message); });
    // OGRE draws into an X window, which only the xcb platform gives.
    const bool xcb = platformName() == QLatin1String("xcb");
    if (!xcb)
        VeskCore::logLine("The 3-D view needs the xcb platform; it stays off under ", platformName().toStdString(), ".");
    const bool started = xcb && mRenderDocument->initializeOgre(OgreScene::defaultPluginFolder());
    // Without OGRE the window shows a flat notice and everything else goes on.
    if (mMainWindow)
        mMainWindow->setRenderDocument(mRenderDocument);
    if (started)
        mRenderDocument->initializeScene(applicationDirPath().toStdString());
}

// Connects the view with the tools, and each block tests just what it needs, so a start without
// window or view connects less and does not fail. A non-null widget also proves that mMainWindow
// is set, which is why the menu lookups below do not test it again.
void Application::connectView()
{
    OgreRenderWidget* widget =
        mMainWindow && mMainWindow->getCentralWidget() ? mMainWindow->getCentralWidget()->ogreRenderWidget() : nullptr;
    if (mToolManager)
        mToolManager->setView(widget);
    CameraWorkflow* workflow = mCameraWorkflow;
    if (workflow && mRenderDocument)
        CameraWorkflowHooks::install(*workflow, *mRenderDocument, widget, selectionManager());
    // The axis-definition tools pick on the view through the tool manager.
    if (widget && mRenderDocument && mToolManager)
        if (auto* tools = qobject_cast<ToolsMenu*>(mMainWindow->menu(MainWindow::ToolsMenuId)))
            tools->createAlignmentTools(*mRenderDocument, *mToolManager, *widget);
    // The selection: highlighted in the view, its tools in the Edit menu.
    mSelectionHighlight.reset();
    if (mRenderDocument && selectionManager())
        mSelectionHighlight = std::make_unique<SelectionHighlight>(*mRenderDocument, *selectionManager());
    if (widget && mRenderDocument && mToolManager)
        if (auto* edit = qobject_cast<EditMenu*>(mMainWindow->menu(MainWindow::EditMenuId))) {
            SelectionToolContext tools;
            tools.document = mWorkspaceDocument;
            tools.renderDocument = mRenderDocument;
            tools.selections = selectionManager();
            tools.view = widget;
            tools.tools = mToolManager;
            edit->connectView(tools, mMainWindow->services());
        }
}

// Qt does not support exceptions passing through its event loop, so they stop here. The dump is
// written at once, while the report dialog waits for a queued call and does not open in the middle
// of the failed handler. The event counts as not handled.
bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The Qt listener is switched off before the lines below are logged, so they do not pass
        // through the user interface, which may be in a bad state. The other listener stays
        // registered.
        if (mLogListener)
            mLogListener->setEnabled(false);
        bool written = Platform::CrashSignals::writeDump(0, nullptr, e.what());
        VeskCore::logLine("Unhandled exception: ", e.what());
        if (written)
            VeskCore::logLine("Dump file saved to ", Platform::CrashSignals::dumpPath());
    } catch (...) {
        if (mLogListener)
            mLogListener->setEnabled(false);
        bool written = Platform::CrashSignals::writeDump(0, nullptr, "unknown exception");
        VeskCore::logLine("Unhandled exception.");
        if (written)
            VeskCore::logLine("Dump file saved to ", Platform::CrashSignals::dumpPath());
    }
    requestCrashReport();
    return false;
}

// The flag is not cleared again, so one process shows one report. The dialog runs its own event
// loop, and an exception thrown during it comes back here and changes nothing. The queued call
// also moves the work to the application object's thread. It finds the method by name, so renaming
// it means changing this string too.
void Application::requestCrashReport()
{
    if (mCrashReportRequested)
        return;
    mCrashReportRequested = true;
    QMetaObject::invokeMethod(this, "_onUnhandledException", Qt::QueuedConnection);
}

// Does not return: the process ends with code 1 once the dialog is closed. Settings may be missing
// if the failure came early, and the server address is then empty.
void Application::_onUnhandledException()
{
    if (mProgressBar)
        mProgressBar->finish();
    CrashReportDialog::Setup setup;
    setup.dumpPath = qtext(Platform::CrashSignals::dumpPath());
    setup.logFolder = qtext(mLogFolder);
    setup.server = mSettings ? qtext(mSettings->getString("Network", "CrashReportServer")) : QString();
    setup.prompts = &prompts();
    setup.progress = mProgressBar;
    setup.autoCloseMs = mOptions.reportAutoCloseMs;
    CrashReportDialog dialog(setup);
    DialogRunner::run(mContext, dialog);
    // _exit() runs no destructors and flushes no C streams, so buffered log text is written out
    // first. Skipping the destructors also keeps the session folder, with its autosave and dump,
    // for the next start.
    std::fflush(nullptr);
    ::_exit(1);
}

// ---- Names and filters ----

SelectionManager* Application::selectionManager() const
{
    return mMainWindow ? &mMainWindow->selectionManager() : nullptr;
}

QStringList Application::supportedImageFormats() { return ImageFileFormats::supported(); }

bool Application::isSupportedImageFormat(const QString& suffix) { return ImageFileFormats::isSupported(suffix); }

QString Application::imageFileFilter() { return ImageFileFormats::fileFilter(); }

QStringList Application::logoImageFormats() { return {"png", "jpg", "gif", "jpeg", "bmp", "tiff", "tif"}; }

QString Application::logoImageFileFilter()
{
    QString filter = QStringLiteral("Images | ( ");
    for (const QString& s : logoImageFormats())
        filter += QStringLiteral("*.%1 ").arg(s);
    return filter + ")";
}

// Like the four getters after it, this reads the setting at every call, so a changed value is seen
// the next time. Without settings the result is empty, or 0 for the modulus.
std::string Application::networkMessageKey() const
{
    return mSettings ? mSettings->getString("Network", "Key") : std::string();
}

std::string Application::networkMessageUrl() const
{
    return mSettings ? mSettings->getString("Network", "Endpoint") : std::string();
}

std::string Application::networkMessageSalt() const
{
    return mSettings ? mSettings->getString("Network", "Salt") : std::string();
}

int Application::networkMessageModulus() const { return mSettings ? mSettings->getInt("Network", "Modulus") : 0; }

std::string Application::downloadPageUrl() const
{
    return mSettings ? mSettings->getString("Network", "DownloadPage") : std::string();
}

// ---- Folders ----

void Application::setupLogFolder() { mLogFolder = makeLogFolder(); }

std::string Application::makeLogFolder()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Created before climbing up, because cdUp() moves only to folders that exist. With an
    // organization and an application name set, the location ends in two folders of its own; two
    // steps up leave the user's data folder, where the program's folder and Log are added.
    QDir().mkpath(data);
    QDir base(data);
    base.cdUp();
    base.cdUp();
    QString folder = base.filePath(QString(ApplicationInfo::kName) + "/Log");
    QDir().mkpath(folder);
    return utf8(QDir::cleanPath(folder));
}

// Marks a folder with two separate signs. The marker file says that the folder is ours and
// survives a crash, while the lock says that its session is alive and is gone once the session
// ends. Marker without lock therefore means a session that did not end cleanly.
void Application::markInstanceFolder(const QString& folder)
{
    QFile marker(QDir(folder).filePath(ApplicationInfo::kMarkerFileName));
    if (marker.open(QIODevice::WriteOnly))
        marker.write(mInstanceId.toUtf8() + "\n");
    // A new lock is taken before the old one is let go, since this also runs when the session
    // moves to another folder. If it cannot be acquired, the previous lock and descriptor stay as
    // they were.
    auto lock = std::make_unique<Platform::InstanceLock>();
    if (lock->acquire(utf8(QDir(folder).filePath(ApplicationInfo::kLockFileName)))) {
        Platform::CrashSignals::setInheritedDescriptor(lock->descriptor());
        mInstanceLock = std::move(lock);
    }
}

// Picks a root, makes the session's folder in it, moves over the files of the folder named in the
// settings, and only then stores the new paths. On failure it returns false before the stored
// paths or mInstanceFolder change, so the session keeps the folder it had, if any.
bool Application::setupTemporaryFolders()
{
    mTemporaryFolderProblem.clear();
    if (!mSettings)
        return false;
    QString root = QDir::cleanPath(qtext(mSettings->getString("Directories", "Temp")));
    // A folder chosen in the options serves when it is this user's and no
    // one else writes into it; the shared folder earlier versions used in
    // the system's temporary folder never does.
    const QString legacy = QDir::cleanPath(QDir::tempPath() + "/" + ApplicationInfo::kName);
    // An empty path and "." both count as no choice, so neither is reported in the log as refused.
    const bool chosen = !root.isEmpty() && root != "." && root != legacy;
    const bool serves = chosen && isUsableFolder(root) && Platform::PrivateFolder::isOwnAndClosed(utf8(root));
    if (chosen && !serves)
        VeskCore::logLine("The temporary folder ", utf8(root),
                          " is not this user's own or others may write into it: the default one is used.");
    bool systemRoot = false;
    if (!serves) {
        root = ApplicationInfo::defaultTemporaryRoot();
        // The parent path is made first, then the root itself as a private folder. Both calls
        // answer with a text that is empty on success.
        std::string problem = Platform::PrivateFolder::makePath(utf8(QFileInfo(root).absolutePath()));
        if (problem.empty())
            problem = Platform::PrivateFolder::make(utf8(root));
        if (!problem.empty()) {
            mTemporaryFolderProblem = qtext(problem);
            return false;
        }
        systemRoot = true;
    }
    QDir rootDir(root);
    QString folder = rootDir.filePath(mInstanceId);
    // The instance id does not change during a session, so a second call with the same root ends
    // here and leaves the current folder alone.
    if (QFileInfo::exists(folder)) {
        mTemporaryFolderProblem = folder + ": " + tr("already exists");
        return false;
    }
    const std::string made = Platform::PrivateFolder::make(utf8(folder));
    if (!made.empty()) {
        mTemporaryFolderProblem = qtext(made);
        return false;
    }

    QString previous =
        mSettings->contains("Workspace", "TempPath") ? qtext(mSettings->getString("Workspace", "TempPath")) : QString();
    // Only a folder of ours gives up its files: a temporary path set to a
    // shared folder (the system's own) holds other programs' files.
    if (!previous.isEmpty() && QDir(previous).exists(ApplicationInfo::kMarkerFileName)) {
        QDir from(previous);
        for (const QString& name : from.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (isInstanceBookkeeping(name))
                continue;
            // The source is removed only after its copy succeeded, so a full disk leaves the file
            // where it was. Subfolders are not in the list and do not move.
            if (QFile::copy(from.filePath(name), QDir(folder).filePath(name)))
                QFile::remove(from.filePath(name));
        }
    }
    markInstanceFolder(folder);
    // This session's folder before the move goes once it holds nothing but
    // its bookkeeping (what else it holds stays).
    if (!previous.isEmpty() && !mInstanceFolder.isEmpty() &&
        QDir::cleanPath(QFileInfo(previous).absoluteFilePath()) == QDir::cleanPath(mInstanceFolder)) {
        QDir old(mInstanceFolder);
        QStringList left = old.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // remove_if only shifts the names to keep to the front; erase then cuts the tail. An empty
        // list afterwards means that just the marker and the lock file were there.
        left.erase(std::remove_if(left.begin(), left.end(), isInstanceBookkeeping), left.end());
        if (left.isEmpty() && old.exists(ApplicationInfo::kMarkerFileName))
            old.removeRecursively();
    }
    mInstanceFolder = QFileInfo(folder).absoluteFilePath();
    // Set only when the default root was used. This value allows the destructor to remove the root
    // at exit, so a root chosen by the user must leave it empty.
    mSystemTempRoot = systemRoot ? QFileInfo(root).absoluteFilePath() : QString();

    // The trailing slash is part of the contract: autosaveFilePath() and the dump path simply
    // append a file name to this text.
    QString stored = withSlash(QFileInfo(folder).absoluteFilePath());
    mSettings->setQString("Workspace", "TempPath", stored);
    mSettings->setQString("Directories", "Temp", withSlash(QFileInfo(root).absoluteFilePath()));
    Platform::CrashSignals::setDumpPath(utf8(stored + ApplicationInfo::kDumpFileName));
    return true;
}

bool Application::isInstanceFolderInUse(const QString& folder)
{
    return Platform::InstanceLock::isLocked(utf8(QDir(folder).filePath(ApplicationInfo::kLockFileName)));
}

// Looks below the root named in the settings; without settings or root the answer is false.
bool Application::isInstanceRunning(const QString& instanceId) const
{
    if (!mSettings)
        return false;
    QString root = qtext(mSettings->getString("Directories", "Temp"));
    return !root.isEmpty() && isInstanceFolderInUse(QDir(root).filePath(instanceId));
}

// Looks for an autosave in folders whose lock nobody holds, and returns the first one met or an
// empty string. The listing is unsorted, so with several crashed sessions it is not fixed which
// one comes first. Call it before removeStaleTemporaryFolders(), which deletes such files.
QString Application::findOrphanedAutosave() const
{
    if (!mSettings || !mSettings->contains("Directories", "Temp"))
        return {};
    QString root = qtext(mSettings->getString("Directories", "Temp"));
    if (root.isEmpty())
        return {};
    QDir rootDir(root);
    for (const QString& name : rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (isInstanceRunning(name))
            continue;
        QFileInfo file(QDir(rootDir.filePath(name)).filePath(autosaveFileName()));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

// Deletes what crashed sessions left behind, autosaves included. A folder goes only if its name is
// all digits, it carries the marker, and no instance holds its lock.
void Application::removeStaleTemporaryFolders()
{
    if (!mSettings || !mSettings->contains("Directories", "Temp"))
        return;
    QString root = qtext(mSettings->getString("Directories", "Temp"));
    if (root.isEmpty())
        return;
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    QDir rootDir(root);
    for (const QString& name : rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(rootDir.filePath(name));
        // Only our own instance folders, and only when no instance holds them.
        if (!digits.match(name).hasMatch() || !folder.exists(ApplicationInfo::kMarkerFileName) ||
            isInstanceFolderInUse(folder.path()))
            continue;
        VeskCore::logLine("Cleaning up temporary folder: ", utf8(rootDir.filePath(name)));
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile f(folder.filePath(file));
            f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
            f.remove();
        }
        // Takes only an empty folder, so one with a subfolder, or with a file that could not be
        // deleted, stays.
        rootDir.rmdir(name);
    }
}

// The extension setting brings its own dot. Without settings the name is "autosave.cvn".
QString Application::autosaveFileName() const
{
    QString extension = mSettings ? qtext(mSettings->getString("Application", "WorkspaceFileFormatExtension"))
                                  : QStringLiteral(".cvn");
    return QStringLiteral("autosave") + extension;
}

QString Application::autosaveFilePath() const
{
    if (!mSettings || !mSettings->contains("Workspace", "TempPath"))
        return {};
    return qtext(mSettings->getString("Workspace", "TempPath")) + autosaveFileName();
}

// Works on a bare name as well as on a full path: "autosave.cvn" gives "autosave.cvn.name".
// cleanTemporaryFolder() uses the first form, autosave() the second.
QString Application::autosaveNamePath(const QString& autosave) { return autosave + QStringLiteral(".name"); }

void Application::removeAutosave()
{
    QString path = autosaveFilePath();
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
    // The name file is removed even when the autosave itself is already gone, so it cannot be
    // paired with a later one.
    if (!path.isEmpty())
        QFile::remove(autosaveNamePath(path));
}

// Empties the session's folder but keeps the folder and its bookkeeping, which the session still
// needs. With removeAutosave false, the autosave and its name file stay too. Inside this method
// the parameter hides the method of the same name.
void Application::cleanTemporaryFolder(bool removeAutosave)
{
    if (!mSettings || !mSettings->contains("Workspace", "TempPath"))
        return;
    QString path = qtext(mSettings->getString("Workspace", "TempPath"));
    QDir folder(path);
    // Only a folder of ours is emptied (see setupTemporaryFolders).
    if (!folder.exists(ApplicationInfo::kMarkerFileName))
        return;
    const QString autosave = autosaveFileName();
    const QString autosaveName = autosaveNamePath(autosave);
    QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A match here means that the file is kept on disk: the list holds what will be deleted, and
    // matching names are taken out of it.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& name) {
                                   return isInstanceBookkeeping(name) ||
                                          (!removeAutosave && (name == autosave || name == autosaveName));
                               }),
                files.end());
    // A session's fresh folder holds only its bookkeeping: nothing to tell.
    if (files.isEmpty())
        return;
    VeskCore::logLine("Cleaning up temporary folder: ", utf8(path));
    for (const QString& name : files)
        folder.remove(name);
}

// False means that there is no path or no document. True does not say that a file was written,
// because it is also the answer when autosaving is switched off.
bool Application::autosave(bool onSeparateThread)
{
    QString path = autosaveFilePath();
    if (path.isEmpty() || !mWorkspaceDocument)
        return false;
    if (mSettings->contains("Temp", "Autosave") && mSettings->getBool("Temp", "Autosave")) {
        mWorkspaceDocument->save(path, false, onSeparateThread);
        // A restored session comes back under the project's own name.
        const QString name = mWorkspaceDocument->filePath();
        QFile file(autosaveNamePath(path));
        // A project that has no file yet must not inherit the name stored by an earlier autosave,
        // so the name file is removed.
        if (name.isEmpty())
            file.remove();
        else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(name.toUtf8());
    }
    return true;
}

// ---- Translations ----

void Application::installTranslations()
{
    QString language = qtext(mSettings->getString("Application", "Language"));
    // Without a stored language the first one of the system's interface languages decides: Italian
    // gives "it", all others give "en". The choice is stored, so later starts skip this step.
    if (language.isEmpty()) {
        const QStringList ui = QLocale::system().uiLanguages();
        QLocale first(ui.isEmpty() ? QStringLiteral("en") : ui.first());
        if (first.language() == QLocale::Italian) {
            language = "it";
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::AnyCountry));
        } else {
            language = "en";
            QLocale::setDefault(QLocale(QLocale::English, QLocale::AnyCountry));
        }
        mSettings->setQString("Application", "Language", language);
    }
    // The source texts are English already, so there is nothing to load.
    if (language == "en")
        return;
    if (QTranslator* qt = loadTranslator(this, ":/Translations/qt_", language))
        installTranslator(qt);
    // Qt asks the translator installed last first, so the program's own texts win over Qt's when
    // both know a phrase. For "it" the names are ":/Translations/qt_it" and ":/corvane_it".
    if (QTranslator* program = loadTranslator(this, ":/corvane_", language))
        installTranslator(program);
}

// Returns a translator that is loaded but not installed, or null. The parent owns it. Resources
// are registered here as well, so that the lookup does not depend on build() having run.
QTranslator* Application::loadTranslator(QObject* parent, const QString& prefix, const QString& language)
{
    initApplicationResources();
    const QString path = prefix + language;
    auto* translator = new QTranslator(parent);
    // QTranslator shortens a name at the delimiters when it finds no file. With "-" alone,
    // ":/corvane_pt-BR" can fall back to ":/corvane_pt", but ":/corvane_it" is not cut down to
    // ":/corvane" as the default underscore would allow.
    if (translator->load(path, QString(), QStringLiteral("-"), QString())) {
        VeskCore::logLine(utf8(path), " loaded.");
        return translator;
    }
    VeskCore::logLine(utf8(path), " not found.");
    delete translator;
    return nullptr;
}

QTranslator* Application::loadProgramTranslator(QObject* parent, const QString& language)
{
    return loadTranslator(parent, ":/corvane_", language);
}

// ---- Hardware notices ----

long long Application::driverVersionNumber(const QString& text, bool* ok)
{
    int first = text.indexOf('.');
    int second = first >= 0 ? text.indexOf('.', first + 1) : -1;
    QString digits;
    if (second >= 0)
        digits = text.mid(second + 1).remove('.');
    else if (first >= 0)
        digits = text.left(first) + text.mid(first + 1).remove('.');
    else
        digits = text;
    bool parsed = false;
    long long value = digits.toLongLong(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

// Gives -1, 0 or 1. An unreadable version on either side gives 0, so a driver is not called
// outdated on a text that cannot be read. The numbers come from joined digits, so both texts need
// the same count of digits after the dot: "7.5" against "8.0" is 75 against 80.
int Application::compareDriverVersions(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    long long x = driverVersionNumber(a, &okA);
    long long y = driverVersionNumber(b, &okB);
    if (!okA || !okB)
        return 0;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The key names the setting in the "Application" group that the calling check reads before it
// warns. mSettings has to be set, which both callers test first.
void Application::showWarning(const QString& message, const std::string& key)
{
    QWidget* parent = mMainWindow;
    IgnorableWarningDialog dialog(message, *mSettings, "Application", key, parent);
    // The splash is hidden while the dialog is open so that it cannot cover it, and comes back
    // only if it was visible before.
    bool splashShown = mSplash && mSplash->isVisible();
    if (splashShown)
        mSplash->hide();
    DialogRunner::run(mContext, dialog);
    if (splashShown)
        mSplash->show();
}

// Works in two parts: it first brings the stored device list into line with the machine, then
// decides which notice fits, if any. No notice is due when a listed device answers and the driver
// is new enough.
void Application::checkCudaDevices()
{
    // The stored list follows the devices there are, warnings or not: a
    // machine without one keeps none ("-1").
    if (!mSettings)
        return;
    QStringList list = qtext(mSettings->getString("Cuda", "DeviceList")).split(' ');
    int count = 0;
    // A failed query counts as no device, which empties the list below and leads to the CPU
    // notice.
    if (Platform::Device::getDeviceCount(&count) != Platform::Device::Success)
        count = 0;
    bool compatible = false;
    bool selected = false;
    for (int i = 0; i < count; ++i) {
        Platform::Device::DeviceProperties properties;
        if (Platform::Device::getDeviceProperties(&properties, i) != Platform::Device::Success) {
            list.removeOne(QString::number(i));
        } else {
            compatible = true;
            if (list.contains(QString::number(i)))
                selected = true;
        }
    }
    // Drops entries that no longer name a device. With two devices, "0 3" becomes "0", since 3 is
    // not below 2. A stored "-1" is dropped here as well and written back below when nothing else
    // is left.
    QStringList kept;
    for (const QString& entry : list) {
        if (entry.isEmpty())
            continue;
        int value = entry.toInt(); // not a number reads as 0
        if (value < 0 || value >= count)
            continue;
        kept.append(entry);
    }
    bool driverOutdated = false;
    if (count >= 1) {
        int version = 0;
        if (Platform::Device::driverGetVersion(&version) == Platform::Device::Success) {
            // The driver reports 1000 times the major plus 10 times the minor version: 12020
            // becomes "12.2" and passes, while 7050 becomes "7.5" and is below the minimum. An
            // outdated driver clears the whole list, so no device stays selected.
            QString text = QStringLiteral("%1.%2").arg(version / 1000).arg((version % 1000) / 10);
            if (compareDriverVersions(text, kMinimumDriverVersion) == -1) {
                driverOutdated = true;
                kept.clear();
            }
        }
    }
    mSettings->setQString("Cuda", "DeviceList", kept.isEmpty() ? QStringLiteral("-1") : kept.join(' '));
    if (mSettings->getBool("Application", "IgnoreCudaWarnings") || (compatible && selected && !driverOutdated))
        return;
    QString message;
    if (driverOutdated)
        message = tr("A compatible Cuda device was found on the system, but your drivers are not updated.<br>The "
                     "computation will run in cpu mode and it can be considerably slower.<br>Please update your "
                     "graphics drivers at the website:<br>") +
                  linkTo(kDriverPage);
    else if (compatible)
        message = tr("A compatible Cuda device was found on the system, but it has not been selected for "
                     "computation.<br>Please enable Cuda from the Tools -> Options -> Cuda menu for a faster "
                     "computation.");
    else
        message = tr("No GPU device was found.<br>The computation runs on the CPU, which can be considerably "
                     "slower.");
    // A command-line action that ends by itself waits on no notice.
    if (!mOptions.commandLineAction)
        showWarning(message, "IgnoreCudaWarnings");
}

// The test of the processor can be replaced through the options. It is not even run when the
// notice would not be shown.
void Application::checkSse42()
{
    if (!mSettings || mOptions.commandLineAction || mSettings->getBool("Application", "IgnoreSSEWarnings"))
        return;
    bool supported = mOptions.hasSse42 ? mOptions.hasSse42() : VeskCore::hasSse42();
    if (supported)
        return;
    showWarning(tr("SSE4 instruction set is not available on the cpu of the current system. Some features of the "
                   "software will be disabled and it will run slower."),
                "IgnoreSSEWarnings");
}

// Returns true when photos are missing, whether or not the message is shown, so callers can use it
// as a plain test. Without a document the answer is false.
bool Application::warnIfPhotosMissing(bool showMessage)
{
    if (!mWorkspaceDocument || mWorkspaceDocument->arePhotosAvailable())
        return false;
    if (showMessage)
        prompts().showBox(UserPrompts::Box::Information, tr("This workspace has been loaded without the original photos. Any computation "
                                 "involving the original photos is not possible. Please load the workspace again "
                                 "with the original photos to continue."));
    return true;
}

// ---- Settings ----

bool Application::applyStyleSheetFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // UTF-8 up to the first zero byte.
    const QByteArray bytes = file.readAll();
    setStyleSheet(QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), static_cast<uint>(bytes.size()))));
    return true;
}

// A size of 0 or less keeps the current font, which then equals the application's font and ends
// the call early, except on the first run.
void Application::applyFontSize()
{
    QFont font = QApplication::font();
    int size = mSettings->getInt("Application", "FontSize");
    if (size > 0)
        font.setPixelSize(size);
    // Setting the style sheet again restyles every widget: only for a new
    // font.
    if (mFontApplied && font == QApplication::font())
        return;
    mFontApplied = true;
    setFont(font);
    // Qt works out the look of styled widgets when the sheet is set, so the same sheet is set
    // again to make them take up the new font.
    setStyleSheet(styleSheet());
}

// The defaults are written first, because the steps after it read their values back from the
// settings. Style sheet, tool bar icons, font and recent files change only with resetAppearance;
// the folders and the window are set up again either way.
void Application::restoreDefaultSettings(bool resetAppearance)
{
    if (!mSettings)
        return;
    DefaultSettingsRestore::apply(*mSettings, resetAppearance, applicationVersion(), applicationName());
    if (resetAppearance) {
        applyStyleSheetFile(":/DarkGrey.css");
        if (mMainWindow)
            mMainWindow->setToolBarIconSize(mSettings->getInt("Application", "ToolbarIconSize"));
        applyFontSize();
        if (mMainWindow)
            if (auto* files = qobject_cast<FileMenu*>(mMainWindow->menu(MainWindow::FileMenuId)))
                files->clearRecentTriggered();
    }
    if (!setupTemporaryFolders()) {
        // An empty setting does not count as a chosen folder, so the second attempt goes to the
        // default root.
        mSettings->setQString("Directories", "Temp", QString());
        setupTemporaryFolders();
    }
    if (mMainWindow) {
        mMainWindow->restoreWindowSettings();
        mMainWindow->hide();
        mMainWindow->showNormal();
        mMainWindow->showMaximized();
    }
}
