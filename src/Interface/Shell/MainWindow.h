#pragma once
// The application's one top-level window: the 3-D view area, the menu bar
// with its ten menus, the eight tool bars the menus make, the docks and the
// status bar. Menus, tool bars and docks are registered under small integer
// ids (MenuId, ToolBarId, DockId) so that the rest of the program reaches
// them by number. It also hosts the message boxes (thread-safe entries for
// workers) and the save question asked before a project is discarded.
// GUI thread only, except the four thread-safe message-box entries.
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

#include "Interface/Common/InterfaceServices.h"

class Application;
class ApplicationContext;
class CameraWorkflow;
class CameraKeyPointsTracker;
class CentralWidget;
class QDialog;
class QDockWidget;
class QMenu;
class QToolBar;
class DropHandler;
class ProcessingReportDialog;
class QUrl;
class RenderDocument;
class SelectionManager;
class WorkspaceDocument;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum MenuId {
        FileMenuId = 0,
        EditMenuId = 1,
        ViewMenuId = 2,
        ToolsMenuId = 3,
        HelpMenuId = 4,
        ProjectsMenuId = 5,
        ExportMenuId = 6,
        ImportMenuId = 8,
        SceneMenuId = 9,
        UtilsMenuId = 10
    };
    enum ToolBarId {
        FilesToolBarId = 0,
        EditToolBarId = 1,
        ToolsToolBarId = 2,
        HelpToolBarId = 3,
        ProjectToolBarId = 4,
        ExportToolBarId = 5,
        SceneToolBarId = 6,
        UtilsToolBarId = 7
    };
    enum DockId {
        ProjectDockId = 0,
        CameraNavigatorDockId = 1,
        HistoryDockId = 2,
        LogDockId = 3,
        CameraKeypointsDockId = 4,
        ControlPointsDockId = 5,
        MeasurementsDockId = 6,
        WorkspaceNavigatorDockId = 8
    };

    // The application's window, over the application's document; no parent.
    explicit MainWindow(Application* application);
    // A window over the given document (not owned, outlives the window);
    // the application may be null (tests and hosts without one).
    MainWindow(Application* application, WorkspaceDocument& document);
    ~MainWindow() override;

    Application* application() const { return mApplication; }
    WorkspaceDocument& workspaceDocument() const { return *mDocument; }
    ApplicationContext& context() const;
    // What the pages, dialogs and docks it opens are given: the document,
    // the window as their parent and the window's and application's actions.
    InterfaceServices services();

    CentralWidget* getCentralWidget() const { return mCentralWidget; }
    // The 3-D view's document, made after the window (not owned): the
    // central widget draws it, the project panel shows and hides its
    // objects.
    void setRenderDocument(RenderDocument* document);
    // The camera workflow, made after the window (not owned): the camera
    // page's "Move Here" and the camera navigator.
    void setCameraWorkflow(CameraWorkflow* workflow);
    // The application's camera animation key points; a window without an
    // application keeps its own.
    CameraKeyPointsTracker* cameraKeyPointsTracker() const { return mKeyPointsTracker; }
    // Null for an id that is not registered.
    QDockWidget* dockWidget(int id) const { return mDocks.value(id, nullptr); }
    QMenu* menu(int id) const { return mMenus.value(id, nullptr); }
    QToolBar* toolBar(int id) const { return mToolBars.value(id, nullptr); }

    // Export > Export Processing Report PDF (MainWindowReport.cpp): a new
    // report window over the project and the 3-D view, shown without
    // blocking; null when the project's photos are missing.
    ProcessingReportDialog* openProcessingReport();

    // The one open editing tool window, null while none is open.
    QWidget* currentToolWindow() const { return mCurrentToolWindow; }
    bool hasToolWindow() const { return mCurrentToolWindow != nullptr; }
    // Moves w over the lower right corner of the 3-D view.
    void placeAtBottomRight(QWidget* w) const;

    // Opens the editing tool window of the class (a QDialog with its own
    // meta-object, made with this window as parent and the arguments), one
    // at a time: a request for the class already open brings it to the
    // front; for another class it is refused with a message (null). Modal
    // windows run through the dialog runner (null after they close);
    // others are shown, and with closeOnWorkspaceChange rejected on the
    // event-loop turn after the next change of the project.
    template <class Dialog, class... Args>
    Dialog* openToolWindow(bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange, Args... args)
    {
        return static_cast<Dialog*>(openToolWindow(
            Dialog::staticMetaObject, [&]() -> QDialog* { return new Dialog(this, args...); }, placeAtBottomRight,
            modal, closeOnWorkspaceChange));
    }
    QDialog* openToolWindow(const QMetaObject& type, const std::function<QDialog*()>& create,
                            bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange);

    // The menu bar and the tool bars of the scope on or off (what the
    // services' setShellEnabled does).
    void setShellEnabled(bool enabled, InterfaceServices::ShellLock scope);

    // 16..128 sets every registered tool bar's icons to size x size; any
    // other value changes nothing.
    void setToolBarIconSize(int size);

    // The window's geometry and layout and the central widget's geometry,
    // as Base64 text under Interface/MainWindowGeometryPro,
    // Interface/MainWindowStatePro and Interface/CentralWidgetGeometryPro.
    void restoreWindowSettings();
    void saveWindowSettings() const;

    // Deletes the autosave file of the temporary folder.
    void removeAutosaveFile();

    // The current selection of the 3-D view.
    SelectionManager& selectionManager() const { return *mSelectionManager; }
    // What drops of files on the window do.
    DropHandler& dropHandler() const { return *mDropHandler; }
    // The handling of a drop, from the event loop once the drag ended.
    static void processDroppedFiles(MainWindow* window, const QList<QUrl>& urls);

    // True when the caller may discard the open project (nothing to save,
    // saved, or changes discarded); false when the user cancelled.
    bool askToSaveChanges();
    // The two questions of the save check; they return the button pressed
    // (QMessageBox::StandardButton).
    int askSaveModifiedWorkspace(QWidget* parent, const QString& path);
    int askSaveUnsavedWorkspace(QWidget* parent);
    // A question box with the given QMessageBox::StandardButtons; Save is
    // the default when among them. Returns the button pressed.
    int showQuestionMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                               int buttons);

    // From any thread. On the GUI thread the box is shown and closed before
    // the call returns; from another thread the box is posted to the GUI
    // thread and the call returns at once (the caller does not wait). A
    // null parent is the main window.
    void showInfoMessageBox(const QString& text, QWidget* parent = nullptr);
    void showWarningMessageBox(const QString& text, QWidget* parent = nullptr);
    void showErrorMessageBox(const QString& text, QWidget* parent = nullptr);
    // As the error box; its OK closes the window (with the save question)
    // and quits the application.
    void showFatalErrorMessageBoxAndQuit(const QString& text, QWidget* parent = nullptr);

public slots:
    // True: full screen; false: maximised.
    void toggleFullScreen(bool fullScreen);
    // The application name and version, and the project's base name in
    // parentheses when a project file is open; "*" after it while the
    // project has unsaved changes.
    void updateWindowTitle();

protected slots:
    void _showInfoMessageBox(QString text, QWidget* parent);
    void _showWarningMessageBox(QString text, QWidget* parent);
    void _showErrorMessageBox(QString text, QWidget* parent);
    void _showFatalErrorMessageBoxAndQuit(QString text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void postOrCall(const char* slot, const QString& text, QWidget* parent);
    // The project panel's open section; a new tool window's Cancel gives
    // it back.
    int projectSection() const;
    void keepProjectSectionOnCancel(QDialog& window, int section);

    Application* mApplication = nullptr;
    WorkspaceDocument* mDocument = nullptr;
    CentralWidget* mCentralWidget = nullptr;
    QMap<int, QMenu*> mMenus;
    QMap<int, QToolBar*> mToolBars;
    QMap<int, QDockWidget*> mDocks;
    QPointer<QWidget> mCurrentToolWindow;
    bool mRenderingWasStopped = false;
    // Owned; deleted with the window, after the menus that use them.
    SelectionManager* mSelectionManager = nullptr;
    DropHandler* mDropHandler = nullptr;
    CameraKeyPointsTracker* mKeyPointsTracker = nullptr;
    std::unique_ptr<CameraKeyPointsTracker> mOwnKeyPointsTracker;
};
