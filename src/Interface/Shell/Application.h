#pragma once
// The program's QApplication and its single root of ownership. Its
// constructor builds the interface in a fixed order behind the splash
// screen and hands what the rest of the program needs to the main window,
// which passes it on (InterfaceServices); no code reaches it as a global.
// Getters of objects whose owners are not built yet return null.
//
// It also keeps the instance's temporary folder (marked as ours and locked
// for the whole run), the translations, the hardware notices, the restore
// of the default settings and the crash report of an exception in the event
// dispatch.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QStringList>

#include "Workspace/ApplicationContext.h"

class CameraKeyMapper;
class CameraWorkflow;
class CameraKeyPointsTracker;
class COCmanager;
class LogListenerOgre;
class LogListenerQt;
class MainWindow;
class OgreLogBridge;
class OpenGLProbe;
class ProgressBarQt;
class ProgressDialog;
class QTranslator;
class RenderDocument;
class SelectionHighlight;
class SelectionManager;
class SettingsQt;
class SoundPlayer;
class Splash;
class TaskManager;
class ToolManager;
class UpdateManager;
class DialogRunner;
class UserPrompts;
class WorkflowManager;
class WorkspaceDocument;

namespace Platform {
class InstanceLock;
}

class Application : public QApplication {
    Q_OBJECT
public:
    // What the start-up uses of the machine and the user; tests replace them.
    struct Options {
        OpenGLProbe* openGL = nullptr;     // null: the Qt probe
        UserPrompts* prompts = nullptr;    // null: Qt's dialogs
        // Null: modal dialogs with Qt's prompts, else none (given prompts
        // come with their runner).
        DialogRunner* dialogs = nullptr;
        std::function<bool()> hasSse42;    // empty: the processor's answer
        // Builds the main window (null: none); the application owns it.
        std::function<MainWindow*(Application&)> createMainWindow;
        // Called with every splash message as it is shown.
        std::function<void(const QString&)> splashObserver;
        bool showSplash = true;
        // The program a crash replaces the process with, in its report
        // mode ("--crash-report DUMP"); empty: the crash only leaves its dump
        // and exits with 1.
        std::string reportProgram;
        // Arguments the report mode gets after "--crash-report DUMP" and the
        // report service's address.
        std::vector<std::string> reportArguments;
        // The report of an exception closes itself after this long; 0: it
        // waits for the user.
        int reportAutoCloseMs = 0;
        // The folder of the settings files (tests give a temporary one);
        // empty: the user's configuration folder.
        std::string settingsFolder;
        // The command line asks for an action that ends the program by
        // itself (--restore): no start-up notice waits for the user.
        bool commandLineAction = false;
    };

    Application(int& argc, char** argv);
    Application(int& argc, char** argv, Options options);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // ---- Getters ----
    MainWindow* mainWindow() const { return mMainWindow; }
    WorkspaceDocument* workspaceDocument() const { return mWorkspaceDocument; }
    ProgressBarQt* progressBar() const { return mProgressBar; }
    ProgressDialog* progressDialog() const { return mProgressDialog; }
    SettingsQt* settings() const { return mSettings; }
    LogListenerQt* logListener() const { return mLogListener; }
    RenderDocument* renderDocument() const { return mRenderDocument; }
    Splash* splash() const { return mSplash; }
    // The main window's; null without one.
    SelectionManager* selectionManager() const;
    ToolManager* toolManager() const { return mToolManager; }
    UpdateManager* updateManager() const { return mUpdateManager; }
    WorkflowManager* workflowManager() const { return mWorkflowManager; }
    // Null until the tools are initialised.
    CameraWorkflow* cameraWorkflow() const { return mCameraWorkflow; }
    TaskManager* taskManager() const { return mTaskManager; }
    COCmanager* cocManager() const { return mCocManager; }
    CameraKeyMapper* cameraKeyMapper() const { return mCameraKeyMapper; }
    CameraKeyPointsTracker* cameraKeyPointsTracker() const { return mKeyPointsTracker; }
    std::string logFolder() const { return mLogFolder; }
    // The log folder for the application and organisation names in use:
    // two levels above the application's data folder, then the application
    // name and "Log"; made when missing.
    static std::string makeLogFolder();
    QString instanceId() const { return mInstanceId; }
    QString instanceEventName() const { return mInstanceEventName; }
    ApplicationContext& context() { return mContext; }
    UserPrompts& prompts() const;

    static QStringList supportedImageFormats();
    // Whether the suffix (without ".") is a photograph's, in any case.
    static bool isSupportedImageFormat(const QString& suffix);
    static QString imageFileFilter();
    static QStringList logoImageFormats();
    static QString logoImageFileFilter();
    // The message service (settings Network/...): endpoint, key, salt and
    // scrambling modulus; empty (0) when not configured.
    std::string networkMessageKey() const;
    std::string networkMessageUrl() const;
    std::string networkMessageSalt() const;
    int networkMessageModulus() const;
    std::string downloadPageUrl() const;

    // ---- Temporary folders, autosave, instances ----
    // Makes this instance's private folder under the temporary root (the
    // one set in Directories/Temp when it is this user's and closed to
    // others, else the default one in the user's cache folder); false, with
    // temporaryFolderProblem() naming the folder and the reason, when it
    // cannot.
    bool setupTemporaryFolders();
    const QString& temporaryFolderProblem() const { return mTemporaryFolderProblem; }
    // Whether the instance with this id, under the temporary root, runs.
    bool isInstanceRunning(const QString& instanceId) const;
    static bool isInstanceFolderInUse(const QString& folder);
    QString findOrphanedAutosave() const;
    void removeStaleTemporaryFolders();
    QString autosaveFileName() const;
    QString autosaveFilePath() const;
    // Beside an autosave: the file name of the project it saved (one line,
    // absent for a project never saved).
    static QString autosaveNamePath(const QString& autosave);
    void removeAutosave();
    void cleanTemporaryFolder(bool removeAutosave);
    // With Temp/Autosave on, the project into the autosave file (the
    // document's save, not user requested, on a worker thread when asked);
    // false when there is no temporary folder, else true.
    bool autosave(bool onSeparateThread = false);

    // ---- Translations ----
    void installTranslations();
    static QTranslator* loadTranslator(QObject* parent, const QString& prefix, const QString& language);
    static QTranslator* loadProgramTranslator(QObject* parent, const QString& language);

    // ---- Hardware notices ----
    void checkCudaDevices();
    void checkSse42();
    // With Application/CheckForUpdatesOnStart and an update endpoint set:
    // one check, whose announced update opens the updater wizard.
    void checkForUpdatesOnStart();
    bool isOpenGLSupported() const { return mOpenGLSupported; }
    bool warnIfPhotosMissing(bool showMessage);
    // -1, 0 or 1 as the driver version number of a is smaller, equal or
    // larger than b's; a text without a number compares equal.
    static int compareDriverVersions(const QString& a, const QString& b);
    static long long driverVersionNumber(const QString& text, bool* ok = nullptr);

    // ---- Settings ----
    void restoreDefaultSettings(bool resetAppearance);
    // Sets the style sheet from a file's UTF-8 text; false when it cannot
    // be read.
    bool applyStyleSheetFile(const QString& fileName);

    // The 3-D view's start attaches the engine's log through this bridge.
    void setOgreLogBridge(OgreLogBridge* bridge) { mOgreLogBridge = bridge; }
    OgreLogBridge* ogreLogBridge() const { return mOgreLogBridge; }

    // Shows a splash message (and tells the observer).
    void showSplashMessage(const QString& text);

    // ---- Aliases: other names of operations above ----
    static QString logoImageFilter() { return logoImageFileFilter(); }
    bool applyTemporaryFolder() { return setupTemporaryFolders(); }
    void removeAutosaveFile() { removeAutosave(); }
    // ---- end of aliases ----

private slots:
    void _onUnhandledException();

private:
    // The start, in stages: false from probeOpenGL stops it (no OpenGL 1.4).
    void build(int& argc, char** argv);
    bool probeOpenGL(int& argc, char** argv);
    // The prompts and dialog runner of the context, unless the options give them.
    void installPrompts();
    // Plug-in path, logging rules, crash handler, icon and metatypes.
    void setUpProcess();
    void showSplash();
    // The settings, the sound, the crash report server, the style sheet and font.
    void loadSettings();
    void startLogging();
    // The document, the temporary folders, the translations and the managers.
    void createWorkspace();
    // The progress display, the main window and the 3-D view.
    void createWindow();
    // The "-settings <file>" arguments, in order.
    void applyCommandLineSettings();
    // The workflow, the camera workflow, the view's hooks and the settings of
    // a new version.
    void startTools();
    // CUDA, SSE4 and the update check.
    void checkMachine();
    void setupLogFolder();
    void applyFontSize();
    void showWarning(const QString& message, const std::string& key);
    void markInstanceFolder(const QString& folder);
    // The 3-D view: OGRE, its log, the camera keys and the main window's view.
    void initializeRendering();
    // The 3-D view's hooks of the camera workflow, and the tool manager on
    // the render widget.
    void connectView();
    void requestCrashReport();

    Options mOptions;
    std::unique_ptr<OpenGLProbe> mOwnProbe;
    std::unique_ptr<UserPrompts> mOwnPrompts;
    std::unique_ptr<DialogRunner> mOwnDialogs;
    std::unique_ptr<SoundPlayer> mSound;
    ApplicationContext mContext;
    MainWindow* mMainWindow = nullptr;
    WorkspaceDocument* mWorkspaceDocument = nullptr;
    ProgressBarQt* mProgressBar = nullptr;
    ProgressDialog* mProgressDialog = nullptr;
    SettingsQt* mSettings = nullptr;
    LogListenerQt* mLogListener = nullptr;
    Splash* mSplash = nullptr;
    WorkflowManager* mWorkflowManager = nullptr;
    CameraWorkflow* mCameraWorkflow = nullptr;
    ToolManager* mToolManager = nullptr;
    TaskManager* mTaskManager = nullptr;
    COCmanager* mCocManager = nullptr;
    UpdateManager* mUpdateManager = nullptr;
    OgreLogBridge* mOgreLogBridge = nullptr;
    RenderDocument* mRenderDocument = nullptr;
    std::unique_ptr<SelectionHighlight> mSelectionHighlight;
    CameraKeyMapper* mCameraKeyMapper = nullptr;
    CameraKeyPointsTracker* mKeyPointsTracker = nullptr;
    std::unique_ptr<LogListenerOgre> mOgreLogListener;
    std::unique_ptr<Platform::InstanceLock> mInstanceLock;
    std::string mLogFolder;
    QString mInstanceId;
    // The instance folder the last set-up made, and the default root when
    // the set-up used it: a clean exit removes both (the second only when
    // empty).
    QString mInstanceFolder;
    QString mSystemTempRoot;
    QString mTemporaryFolderProblem;
    QString mInstanceEventName;
    bool mOpenGLSupported = false;
    bool mFontApplied = false;
    bool mCrashReportRequested = false;
};
