// The main window as the screen shows it (under Xvfb): the menu bar, the
// File tool bar's icons, the docks in their areas and the 3-D view's place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"

namespace {

using InterfaceTest::WindowFixture;

class MainWindowScreen_ : public ::testing::Test, public WindowFixture {};

using VeskTest::countNear;
using VeskTest::distinctColours;
using VeskTest::Picture;

} // namespace

TEST_F(MainWindowScreen_, ShowsMenuBarToolBarAndDocksInTheirAreas)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs under Xvfb (Interface.MainWindowUnderXvfb)";
    MainWindow& w = makeWindow();
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The window painted after it was shown.
    const Picture shot = Picture::madeByTheAction(InterfaceTest::screenshot(w, "main-window"));
    ASSERT_TRUE(shot.usable());
    ASSERT_GE(shot.image().width(), 1280);

    // The menu bar carries text: many shades where the titles are.
    const QRect menuBar = w.menuBar()->geometry();
    EXPECT_GT(distinctColours(shot, menuBar), 8);

    // The File tool bar's Open (yellow folder) and Save (blue disk) buttons.
    QToolBar* files = w.toolBar(MainWindow::FilesToolBarId);
    const QList<QAction*> actions = files->actions();
    ASSERT_EQ(actions.size(), 2);
    const QRect open(files->mapTo(&w, files->widgetForAction(actions[0])->geometry().topLeft()),
                     files->widgetForAction(actions[0])->size());
    const QRect save(files->mapTo(&w, files->widgetForAction(actions[1])->geometry().topLeft()),
                     files->widgetForAction(actions[1])->size());
    EXPECT_GT(countNear(shot, open, QColor(230, 180, 40)), 100);
    EXPECT_GT(countNear(shot, save, QColor(40, 110, 200)), 100);
    EXPECT_LT(countNear(shot, save, QColor(230, 180, 40)), 10);

    // The Project dock on the left, the Log on the bottom, nothing on the
    // right while its docks wait for their contents; the view in between.
    QDockWidget* project = w.dockWidget(MainWindow::ProjectDockId);
    QDockWidget* log = w.dockWidget(MainWindow::LogDockId);
    EXPECT_TRUE(project->isVisible());
    EXPECT_TRUE(log->isVisible());
    EXPECT_LT(project->geometry().right(), w.centralWidget()->geometry().left() + 8);
    EXPECT_GT(log->geometry().top(), w.centralWidget()->geometry().bottom() - 8);
    EXPECT_GT(w.centralWidget()->width(), 600);
    const QRect view = w.centralWidget()->geometry().adjusted(4, 4, -4, -4);
    EXPECT_GT(countNear(shot, view, QColor(52, 56, 64), 2), view.width() * view.height() * 9 / 10);
    EXPECT_GT(distinctColours(shot, project->geometry()), 4);
}

TEST_F(MainWindowScreen_, FileMenuOpensFromTheMenuBarWithItsLiveEntries)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs under Xvfb (Interface.MainWindowUnderXvfb)";
    MainWindow& w = makeWindow();
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QMenu* file = w.menu(MainWindow::FileMenuId);
    QMenuBar* bar = w.menuBar();
    const QImage closed = InterfaceTest::screenGrab("file-menu-closed");
    ASSERT_TRUE(VeskTest::openMenu(bar, file));
    // The menu on the screen: its place changed from the closed window's.
    QImage grab;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return grab.copy(file->geometry()) != closed.copy(file->geometry());
    })) << "the File menu is not on the screen";
    const Picture screen = Picture::changedFrom(grab.copy(file->geometry()), closed.copy(file->geometry()));
    screen.save("file-menu");
    int entries = 0;
    for (QAction* a : file->actions())
        if (a->isVisible() && !a->isSeparator())
            ++entries;
    EXPECT_EQ(entries, 11); // Open, Open Recent, Clear, Save, Save As, Load model, three imports, Load Photos, Exit
    const QRect open = file->actionGeometry(findAction(file, "FileMenu/Open"));
    const QRect exit = file->actionGeometry(findAction(file, "FileMenu/Exit"));
    // The entries' icons: the yellow folder on Open, the red arrow on Exit.
    EXPECT_GT(countNear(screen, open, QColor(230, 180, 40)), 20);
    EXPECT_EQ(countNear(screen, exit, QColor(230, 180, 40)), 0);
    EXPECT_GT(countNear(screen, exit, QColor(200, 50, 50)), 5);
    EXPECT_EQ(countNear(screen, open, QColor(200, 50, 50)), 0);
    file->close();
}
