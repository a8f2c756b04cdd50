// The Edit menu's undo and redo driven as a user drives them: through the
// menu, the keys and the tool bar, over commands on the document's stack.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QToolBar>

#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/EditMenu.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Shell/HistoryDock.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Commands/RenamePointCloudCommand.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

class EditMenu_ : public ::testing::Test, public InterfaceTest::WindowFixture {
public:
    EditMenu_()
    {
        showWindow();
    }
    EditMenu& editMenu() { return *static_cast<EditMenu*>(window->menu(MainWindow::EditMenuId)); }
    QListView* historyView()
    {
        return static_cast<HistoryDock*>(window->dockWidget(MainWindow::HistoryDockId))->undoView();
    }
    // "undo redo" as enabled ("+") or not ("-").
    std::string entries()
    {
        return std::string(editMenu().undoAction()->isEnabled() ? "+" : "-") +
               (editMenu().redoAction()->isEnabled() ? "+" : "-");
    }

    std::vector<std::string> during;
    QListView* view = nullptr;
};

// Renames the text; records whether the entries and the history view were
// usable while it ran.
struct Rename : UndoCommand {
    Rename(QString& name, QString to, EditMenu_* test)
        : UndoCommand("Rename to " + to), name(name), from(name), to(to), test(test)
    {
    }
    void redo() override { run(to); }
    void undo() override { run(from); }
    void run(const QString& value)
    {
        name = value;
        if (test)
            test->during.push_back(test->entries() + (test->view->isEnabled() ? " view" : " no view"));
    }
    QString& name;
    QString from, to;
    EditMenu_* test;
};

} // namespace

TEST_F(EditMenu_, UndoAndRedoThroughTheMenuAndTheKeysFollowTheStack)
{
    UndoStack& stack = *document.undoStack();
    EXPECT_EQ(entries(), "--");
    QString name = "a";
    stack.push(new Rename(name, "b", nullptr));
    stack.push(new Rename(name, "c", nullptr));
    EXPECT_EQ(entries(), "+-");
    EXPECT_EQ(editMenu().undoAction()->text(), "&Undo");
    EXPECT_EQ(editMenu().redoAction()->text(), "&Redo");

    chooseFromMenu("EditMenu", "EditMenu/Undo");
    EXPECT_EQ(name, "b");
    EXPECT_EQ(entries(), "++");
    EXPECT_EQ(historyView()->currentIndex().row(), 1);

    const QKeySequence undoKey = QKeySequence::keyBindings(QKeySequence::Undo).first();
    const QKeySequence redoKey = QKeySequence::keyBindings(QKeySequence::Redo).first();
    const auto pressKey = [this](const QKeySequence& key) {
        press(Qt::Key(key[0] & ~Qt::KeyboardModifierMask), Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
    };
    pressKey(undoKey);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(entries(), "-+");
    // Undo at the bottom of the stack is off: the key does nothing.
    pressKey(undoKey);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(stack.index(), 0);

    pressKey(redoKey);
    EXPECT_EQ(name, "b");
    chooseFromMenu("EditMenu", "EditMenu/Redo");
    EXPECT_EQ(name, "c");
    EXPECT_EQ(entries(), "+-");
    EXPECT_EQ(historyView()->currentIndex().row(), 2);

    // A new command after an undo drops the redo branch.
    chooseFromMenu("EditMenu", "EditMenu/Undo");
    stack.push(new Rename(name, "d", nullptr));
    EXPECT_EQ(entries(), "+-");
    EXPECT_EQ(stack.count(), 2);
    stack.clear();
    EXPECT_EQ(entries(), "--");
}

// The modified mark of the title follows the history's clean state: Undo
// back to the saved state takes it away, Redo brings it back; a change
// outside the history keeps it.
TEST_F(EditMenu_, UndoBackToTheSavedStateTakesTheModifiedMarkAway)
{
    addSampleElements();
    const QString saved = path("clean.cvn");
    ASSERT_TRUE(document.save(saved, true, false).ok);
    ASSERT_FALSE(window->isWindowModified());
    document.pushCommand(new RenamePointCloudCommand(&document, document.pointClouds()[0], "Renamed"));
    EXPECT_TRUE(window->isWindowModified());
    chooseFromMenu("EditMenu", "EditMenu/Undo");
    EXPECT_FALSE(document.isChanged());
    EXPECT_FALSE(window->isWindowModified()) << InterfaceTest::shownTitle(*window).toStdString();
    chooseFromMenu("EditMenu", "EditMenu/Redo");
    EXPECT_TRUE(window->isWindowModified());

    chooseFromMenu("EditMenu", "EditMenu/Undo");
    document.setUnitOfMeasurement("m");
    document.pushCommand(new RenamePointCloudCommand(&document, document.pointClouds()[0], "Again"));
    chooseFromMenu("EditMenu", "EditMenu/Undo");
    EXPECT_TRUE(document.isChanged()) << "the unit's change is not in the history";
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(EditMenu_, WhileAStepFromTheMenuTheToolBarOrTheHistoryRunsTheEntriesAndTheHistoryAreOff)
{
    view = historyView();
    QString name = "a";
    document.undoStack()->push(new Rename(name, "b", this));
    document.undoStack()->push(new Rename(name, "c", this));
    during.clear();
    chooseFromMenu("EditMenu", "EditMenu/Undo");
    // The tool bar's button is the same entry.
    QToolBar* bar = window->toolBar(MainWindow::EditToolBarId);
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseClick(bar->widgetForAction(editMenu().redoAction()), Qt::LeftButton);
    EXPECT_EQ(name, "c");
    EXPECT_EQ(entries(), "+-");
    InterfaceTest::screenshot(*window, "EditToolBar");
    // A click on "Begin" in the history: two steps back, the same guard.
    window->dockWidget(MainWindow::HistoryDockId)->raise();
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return view->isVisible(); }));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    EXPECT_EQ(name, "a");
    EXPECT_EQ(during, std::vector<std::string>(4, "-- no view"));
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(entries(), "-+");
}

// Delete on a selected row of the project panel removes it as the row's
// Remove does, as one step; Delete with no row selected removes nothing.
TEST_F(EditMenu_, DeleteOnASelectedProjectPanelRowRemovesIt)
{
    showWindow();
    addSampleElements();
    ProjectTabWidget* panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
    window->dockWidget(MainWindow::ProjectDockId)->raise();
    panel->setCurrentIndex(ProjectTabWidget::DensePage);
    QListView* view = panel->view(ProjectTabWidget::DensePage);
    ASSERT_TRUE(VeskTest::processEventsUntil([view] { return view->isVisible() && view->model()->rowCount() == 1; }));
    const int steps = document.undoStack()->count();
    view->setFocus();
    view->clearSelection();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 1) << "nothing selected, nothing removed";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 0);
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 1);
}
