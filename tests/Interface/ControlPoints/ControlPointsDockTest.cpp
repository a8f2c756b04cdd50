// The control points dock in the main window: it follows the document,
// and rename and remove through it are undone and redone as one step each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include "Commands/AddControlPointCommand.h"
#include "Interface/Common/RenameDialog.h"
#include "Interface/ControlPoints/ControlPointsDock.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Drives the dock in a live main window: points enter through commands on the document, rows()
// reads the list back as text, and the dock's own actions are triggered as a click would do. The
// fixture shows the window first and then looks the dock up in it. Dialogs that an action opens
// are answered by the dialogs.onExec hook, so a test sets that hook before it triggers a rename.
class ControlPointsDock_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ControlPointsDock_()
    {
        showWindow();
        // The cast gives null when the window holds no dock of this type under the id, so a test
        // asserts dock before the helpers below use it.
        dock = qobject_cast<ControlPointsDock*>(window->dockWidget(MainWindow::ControlPointsDockId));
    }
    ~ControlPointsDock_() override { document.cleanup(); }

    void addPoint(const std::string& name)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        // Pushed as a command, so that adding a point is an undo step of its own: one undo after
        // two calls leaves the first point.
        document.pushCommand(new AddControlPointCommand(point));
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < dock->list()->topLevelItemCount(); ++i)
            out << dock->list()->topLevelItem(i)->text(0);
        return out;
    }
    void select(std::initializer_list<int> rowsToSelect)
    {
        // Earlier selections are dropped first, so the selection ends up as exactly the rows
        // given.
        dock->list()->clearSelection();
        for (int row : rowsToSelect)
            dock->list()->topLevelItem(row)->setSelected(true);
    }

    ControlPointsDock* dock = nullptr;
};

TEST_F(ControlPointsDock_, ReplacesThePlaceholderAndFollowsTheDocument)
{
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectName(), "ControlPointsDock");
    EXPECT_EQ(dock->windowTitle(), "Control Points");
    EXPECT_TRUE(rows().isEmpty());
    addPoint("Marker 1");
    addPoint("Marker 2");
    EXPECT_EQ(rows(), (QStringList{"Marker 1", "Marker 2"}));
    EXPECT_FALSE(dock->removeAction()->isEnabled()) << "nothing selected";
    document.undoStack()->undo();
    EXPECT_EQ(rows(), (QStringList{"Marker 1"}));
    document.cleanup();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ControlPointsDock_, RenameAndRemoveAreUndoneAndRedone)
{
    ASSERT_TRUE(dock);
    addPoint("Marker 1");
    addPoint("Marker 2");
    addPoint("Marker 3");
    UndoStack& stack = *document.undoStack();
    // Taken after the three adds. Later checks count from here: one more after the rename, two
    // more after the removal.
    const int steps = stack.count();

    dialogs.onExec = [](QDialog& dialog) {
        auto* rename = qobject_cast<RenameDialog*>(&dialog);
        if (!rename)
            return false;
        rename->lineEdit()->setText("North corner");
        rename->accept();
        // The dialog's own result is returned, so a name it refuses counts as a cancelled rename.
        return rename->result() == QDialog::Accepted;
    };
    select({1});
    ASSERT_TRUE(dock->renameAction()->isEnabled());
    dock->renameAction()->trigger();
    EXPECT_EQ(rows(), (QStringList{"Marker 1", "North corner", "Marker 3"}));
    EXPECT_EQ(stack.count(), steps + 1);

    // Two points removed in one step.
    select({0, 2});
    EXPECT_FALSE(dock->renameAction()->isEnabled()) << "two selected";
    dock->removeAction()->trigger();
    EXPECT_EQ(rows(), (QStringList{"North corner"}));
    EXPECT_EQ(stack.count(), steps + 2);

    // The first undo brings both removed points back, the second takes back the rename; the two
    // redos then replay rename and removal in that order.
    stack.undo();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_TRUE(rows().contains("Marker 1") && rows().contains("Marker 3"));
    stack.undo();
    EXPECT_TRUE(rows().contains("Marker 2"));
    EXPECT_FALSE(rows().contains("North corner"));
    stack.redo();
    stack.redo();
    EXPECT_EQ(rows(), (QStringList{"North corner"}));
    EXPECT_EQ(getNumberOfControlPoints(document), 1);

    // A cancelled rename changes nothing.
    dialogs.onExec = [](QDialog&) { return false; };
    select({0});
    dock->renameAction()->trigger();
    EXPECT_EQ(stack.count(), steps + 2);
}

} // namespace
