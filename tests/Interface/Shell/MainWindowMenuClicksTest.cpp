// The menu tests' mouse (support/MenuClicks.h) as a loaded machine drives
// it: the pointer's last motions still on their way through the X server
// when the next choice starts. A click that overtook them lost the
// sub-menu it was opening.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/MenuClicks.h"

namespace {

class MainWindowMenuClicks_ : public ::testing::Test, public InterfaceTest::WindowFixture {};

TEST_F(MainWindowMenuClicks_, ChoosesASubMenuEntryWhileThePointersLastMotionsAreOnTheirWay)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs under Xvfb (Interface.MainWindowUnderXvfb)";
    showWindow();
    QMenuBar* bar = window->menuBar();
    QMenu* scene = window->menu(MainWindow::SceneMenuId);
    auto* camera = window->findChild<QMenu*>("SceneMenu/CameraMenu");
    QAction* up = findAction(window.get(), "SceneMenu/UpView");
    QAction* down = findAction(window.get(), "SceneMenu/DownView");
    ASSERT_TRUE(scene && camera && up && down);
    int ups = 0, downs = 0;
    QObject::connect(up, &QAction::triggered, [&ups] { ++ups; });
    QObject::connect(down, &QAction::triggered, [&downs] { ++downs; });

    // Where the pointer went last, with no event handled since: beside the
    // closed sub-menu's entry, off the window.
    const struct {
        const char* name;
        QPoint at;
    } lastMoves[] = {
        {"beside the closed sub-menu's entry", QPoint()},
        {"off the window", window->mapToGlobal(QPoint(window->width() + 40, window->height() / 2))},
    };
    for (const auto& last : lastMoves) {
        SCOPED_TRACE(last.name);
        ASSERT_TRUE(VeskTest::chooseFromMenus(bar, {scene, camera}, down));
        const QPoint entry = camera->mapToGlobal(camera->actionGeometry(down).center());
        QCursor::setPos(last.at.isNull() ? entry + QPoint(0, 3) : last.at);
        ASSERT_TRUE(VeskTest::chooseFromMenus(bar, {scene, camera}, up));
    }
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
}

} // namespace
