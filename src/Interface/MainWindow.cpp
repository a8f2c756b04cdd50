/*
 * Sets up the main window around one workspace document: the central widget, the status bar, the
 * minimum size and drops. The document's changed signal drives updateWindowTitle(), so the title
 * follows the file path. The application context is also fetched through the document.
 */
#include "Interface/MainWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStatusBar>

#include "Interface/CentralWidget.h"
#include "Workspace/WorkspaceDocument.h"

#if __has_include("Interface/Application.h")
#include "Interface/Application.h"
// Built only where Application.h can be included. It delegates to the other constructor and
// dereferences both pointers before that one runs, so neither the application nor its document may
// be null.
MainWindow::MainWindow(Application* application) : MainWindow(application, *application->workspaceDocument()) {}
#endif

// The window keeps the address of the document, not a copy, so the document has to outlive it:
// context() and updateWindowTitle() both read through it.
MainWindow::MainWindow(Application* application, WorkspaceDocument& document)
    : QMainWindow(nullptr), mApplication(application), mDocument(&document)
{
    mCentralWidget = new CentralWidget(this);
    setCentralWidget(mCentralWidget);
    statusBar()->showMessage(tr("Ready"));
    // The first title has to be set by hand, because changed only reports what happens after the
    // connection is made.
    updateWindowTitle();
    connect(mDocument, &WorkspaceDocument::changed, this, &MainWindow::updateWindowTitle);
    setMinimumSize(640, 480);
    setAcceptDrops(true);
}

MainWindow::~MainWindow() = default;

ApplicationContext& MainWindow::context() const { return mDocument->context(); }

void MainWindow::placeAtBottomRight(QWidget*) const {}
void MainWindow::setToolBarIconSize(int) {}
void MainWindow::restoreWindowSettings() {}
void MainWindow::saveWindowSettings() const {}
bool MainWindow::askToSaveChanges() { return true; }
int MainWindow::askSaveModifiedWorkspace(QWidget*, const QString&) { return 0; }
int MainWindow::askSaveUnsavedWorkspace(QWidget*) { return 0; }
int MainWindow::showQuestionMessageBox(QWidget*, const QString&, const QString&, int) { return 0; }
void MainWindow::showInfoMessageBox(const QString&, QWidget*) {}
void MainWindow::showWarningMessageBox(const QString&, QWidget*) {}
void MainWindow::showErrorMessageBox(const QString&, QWidget*) {}
void MainWindow::showFatalErrorMessageBoxAndQuit(const QString&, QWidget*) {}
void MainWindow::toggleFullScreen(bool fullScreen)
{
    // Leaving full screen always ends in a maximized window, whatever size it had before.
    if (fullScreen)
        showFullScreen();
    else
        showMaximized();
}

void MainWindow::updateWindowTitle()
{
    QString title = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
    const QString path = mDocument->filePath();
    // With an empty path the title is just the name and version. Otherwise baseName() cuts at the
    // first dot, so "/data/site.v2.abc" adds " (site)".
    if (!path.isEmpty())
        title += " (" + QFileInfo(path).baseName() + ")";
    setWindowTitle(title);
}

void MainWindow::_showInfoMessageBox(QString, QWidget*) {}
void MainWindow::_showWarningMessageBox(QString, QWidget*) {}
void MainWindow::_showErrorMessageBox(QString, QWidget*) {}
void MainWindow::_showFatalErrorMessageBoxAndQuit(QString, QWidget*) {}
void MainWindow::paintEvent(QPaintEvent* event) { QMainWindow::paintEvent(event); }
void MainWindow::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }
void MainWindow::hideEvent(QHideEvent* event) { QMainWindow::hideEvent(event); }
void MainWindow::postOrCall(const char*, const QString&, QWidget*) {}
