// The workspace navigator dock in the main window as a user meets it: its
// tab beside the project panel, the project files of the open project's
// folder with the open one's contents, and Load from a row's menu, which
// asks to save the modified project first.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Panels/WorkspaceNavigatorDock.h"
#include "Interface/Panels/WorkspaceNavigatorWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/MenuClicks.h"
#include "support/ConditionWait.h"

namespace {

using InterfaceTest::WindowFixture;

class MainWindowWorkspaceNavigator : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        showWindow();
        dock = static_cast<WorkspaceNavigatorDock*>(window->dockWidget(MainWindow::WorkspaceNavigatorDockId));
        tree = dock->findChild<QTreeView*>();
        addSampleElements();
        ASSERT_TRUE(document.save(path("site.cvn"), true, false));
        ASSERT_TRUE(QFile::copy(path("site.cvn"), path("older.cvn")));
        // The copy comes in through the watcher.
        ASSERT_TRUE(VeskTest::processEventsUntil([this] { return projectRow("older").isValid(); }));
        prompts.take();
    }

    QModelIndex folderRow() const { return tree->model()->index(0, 0); }
    // The project row whose text starts with the name.
    QModelIndex projectRow(const QString& name) const
    {
        for (int row = 0; row < tree->model()->rowCount(folderRow()); ++row) {
            const QModelIndex index = tree->model()->index(row, 0, folderRow());
            if (index.data().toString().startsWith(name))
                return index;
        }
        return {};
    }

    // A click on the row, a right click, then the entry of the menu that
    // opens; false when no menu or no such entry appeared.
    bool chooseFromRowMenu(const QModelIndex& index, const QString& objectName)
    {
        const QPoint point = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->objectName() == objectName && action->isVisible() && action->isEnabled()) {
                    chosen = true;
                    EXPECT_TRUE(VeskTest::clickEntry(menu, action));
                    return;
                }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, tree->viewport()->mapToGlobal(point));
        QApplication::sendEvent(tree->viewport(), &event);
        QApplication::processEvents();
        return chosen;
    }

    WorkspaceNavigatorDock* dock = nullptr;
    QTreeView* tree = nullptr;
};

} // namespace

TEST_F(MainWindowWorkspaceNavigator, ItsTabShowsTheFolderAndLoadAsksToSaveFirst)
{
    EXPECT_FALSE(PendingActions::isPending(dock->objectName()));
    EXPECT_TRUE(dock->toggleViewAction()->isVisible());
    auto* bar = qobject_cast<DockWidgetTitleBar*>(dock->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), "Workspace navigator");
    ASSERT_NE(tree, nullptr);
    clickTab("Navigator");
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return tree->isVisible(); }));

    const QModelIndex site = projectRow("site");
    ASSERT_TRUE(site.isValid());
    EXPECT_EQ(site.data().toString(), "site (current)");
    EXPECT_EQ(projectRow("older").data().toString(), "older") << "pending until updated";
    tree->expand(folderRow());
    tree->expand(site);
    QApplication::processEvents();
    const QImage shot = InterfaceTest::screenshot(*window, "workspace-navigator");
    // The sparse cloud's group shows its blue-dotted icon before its text.
    const QModelIndex sparse = tree->model()->index(1, 0, site);
    ASSERT_EQ(sparse.data().toString(), "Point Clouds");
    const QRect row = tree->visualRect(sparse);
    int blue = 0;
    for (int x = row.left(); x < row.left() + row.height(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QPoint at = tree->viewport()->mapTo(window.get(), QPoint(x, y)) * shot.devicePixelRatio();
            const QColor c(shot.pixel(at));
            blue += c.blue() > c.red() + 60 && c.blue() > c.green() + 40;
        }
    EXPECT_GT(blue, 3) << "no icon drawn at the row's left";

    // The project was changed: Load asks first; Cancel keeps it open.
    document.setChanged(true);
    prompts.buttons.push_back(QMessageBox::Cancel);
    ASSERT_TRUE(chooseFromRowMenu(projectRow("older"), "WorkspaceNavigatorWidget/Load"));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question The workspace has been modified."});
    EXPECT_EQ(document.filePath(), path("site.cvn"));
    EXPECT_TRUE(document.isChanged());

    // Discard: the other file is opened and marked.
    prompts.buttons.push_back(QMessageBox::Discard);
    ASSERT_TRUE(chooseFromRowMenu(projectRow("older"), "WorkspaceNavigatorWidget/Load"));
    EXPECT_EQ(document.filePath(), path("older.cvn"));
    EXPECT_EQ(projectRow("older").data().toString(), "older (current)");
    EXPECT_EQ(projectRow("site").data().toString(), "site");
    EXPECT_EQ(tree->model()->rowCount(projectRow("older")), 8);
    InterfaceTest::screenshot(*window, "workspace-navigator-loaded");
}
