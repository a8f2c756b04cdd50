#pragma once
// The main window over a fresh document, with the recording prompts, a
// viewport that counts the render timers, settings with the shipped
// defaults and a temporary folder of its own.
#include <memory>

#include <QImage>
#include <QString>

#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/TempFolder.h"

class QAction;
class QMenu;

namespace InterfaceTest {

struct CountingViewport : WorkspaceView {
    void stopRendering() override
    {
        stopped = true;
        ++stops;
    }
    void startRendering() override
    {
        stopped = false;
        ++starts;
    }
    bool isRenderingStopped() const override { return stopped; }
    void resetView() override { ++resets; }
    bool stopped = false;
    int stops = 0, starts = 0, resets = 0;
};

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // A new window (the old one deleted first).
    MainWindow& makeWindow();
    // Makes the window, shows it at 1024 x 700 and makes it the active one.
    void showWindow();
    QString path(const QString& name) const;

    // A small project: four oriented cameras with photographs on disk, a
    // sparse cloud and a dense cloud ("4/4 1 1 0 0" as projectSummary).
    void addSampleElements();
    // The action of the menu (or a sub-menu) by object name; null without.
    static QAction* findAction(QWidget* root, const QString& objectName);
    // Runs the entry through its menu as a user does: opens the menu from the
    // menu bar, then clicks the entry, with the mouse (support/MenuClicks.h).
    void chooseFromMenu(const QString& menuObjectName, const QString& actionObjectName);
    void chooseFromMenu(QMenu* menu, QAction* action);
    // The same for an entry of a sub-menu: the menu, then the sub-menu, then
    // the entry.
    void chooseFromSubMenu(const QString& menuObjectName, const QString& subMenuObjectName,
                           const QString& actionObjectName);
    // Clicks the visible dock tab of that text, as a user brings the dock
    // forward.
    void clickTab(const QString& text);
    // A key press on the active main window (a shortcut).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers);

    VeskTest::TempFolder folder;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    CountingViewport viewport;
    ApplicationContext context{&settings, nullptr, &prompts, &viewport};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    std::unique_ptr<MainWindow> window;
};

// The title the window system shows (the modified mark resolved).
QString shownTitle(QWidget& window);

// The window as the screen shows it, once the window has painted since the
// call (so after the action before it); saved as PNG under the name
// (support/TestPaths.h, screenshotPath). A
// null, uniform (black, empty) or unpainted picture fails the test
// (support/PixelChecks.h). A widget not on the screen is grabbed as it
// paints itself.
QImage screenshot(QWidget& widget, const QString& name);
// The whole screen (menus and boxes over the window included), once every
// exposed window has painted since the call; saved and checked alike. Null
// without a screen (the offscreen platform).
QImage screenGrab(const QString& name);

} // namespace InterfaceTest
