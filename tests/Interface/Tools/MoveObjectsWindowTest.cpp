// The move-objects dialog from the Tools menu on a real screen: its lists
// follow the destination, and OK moves the chosen object onto it as one
// step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Tools/MoveObjectsDialog.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Each test gets its own shown window and an empty-handed start. The document is cleaned up in the
// destructor, before the base class takes down the window.
class MoveObjectsWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MoveObjectsWindow_() { showWindow(); }
    ~MoveObjectsWindow_() override { document.cleanup(); }

    // Gives the texts in list order, so that a comparison with an expected list checks order,
    // number and names at once.
    QStringList moving(MoveObjectsDialog& dialog) const
    {
        QStringList texts;
        for (int i = 0; i < dialog.movingList()->count(); ++i)
            texts << dialog.movingList()->item(i)->text();
        return texts;
    }
};

} // namespace

TEST_F(MoveObjectsWindow_, MovesALooseMeshOntoTheDestinationFromTheToolsMenu)
{
    WorkspaceStereoMeshPtr structured = MeasurementFixtures::measuredBox();
    structured->setName("Structured");
    WorkspaceStereoMeshPtr loose = MeasurementFixtures::measuredBox();
    loose->setName("Loose");
    // Losing its visibility is what makes this box a loose one. The other box keeps its own and
    // counts as structured.
    loose->getStereoMesh()->clearVisibility();
    addStereoMesh(document, structured);
    addStereoMesh(document, loose);
    // The loose box 10 away along x.
    {
        // The shift is made on a copy that then replaces the mesh as a whole. Row 0 holds the x
        // coordinates, one column per vertex, so the two equal boxes end up with their centres 10
        // apart.
        VeskCore::Pointer0<VeskBramor::StereoMesh> moved(new VeskBramor::StereoMesh(*loose->getStereoMesh()));
        Eigen::MatrixXd v = moved->vertices();
        v.row(0).array() += 10;
        moved->vertices() = v;
        loose->setStereoMesh(moved);
    }
    // The count is taken after the set-up, so that the check below does not depend on whether
    // adding meshes makes steps of its own.
    const int steps = document.undoStack()->count();

    auto* tools = window->findChild<QMenu*>("ToolsMenu");
    auto* registration = window->findChild<QMenu*>("ToolsMenu/RegistrationMenu");
    QAction* entry = findAction(window.get(), "ToolsMenu/MatchObjectsCenter");
    ASSERT_TRUE(tools && registration && entry && entry->isEnabled());
    // The entry is reached as a user would, from the menu bar through Tools and its registration
    // submenu, so both menus have to lead to it.
    ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, registration}, entry));

    auto* dialog = qobject_cast<MoveObjectsDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog) << "no move window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // A structured destination: only the loose objects move.
    EXPECT_EQ(dialog->destinationBox()->currentText(), "Structured");
    EXPECT_EQ(moving(*dialog), QStringList{"Loose"});
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    // A loose destination: all structured objects first, itself left out.
    dialog->destinationBox()->setCurrentIndex(1);
    EXPECT_EQ(moving(*dialog), QStringList{MoveObjectsDialog::allStructuredText()});
    // Going back fills the list for the structured destination again, so its first item is the
    // loose box. Selecting it is what enables OK.
    dialog->destinationBox()->setCurrentIndex(0);
    dialog->movingList()->item(0)->setSelected(true);
    ASSERT_TRUE(dialog->okButton()->isEnabled());
    InterfaceTest::screenshot(*dialog, "move-objects");

    const QPointer<MoveObjectsDialog> gone(dialog);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); })) << "not closed";
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    // The mean over the columns is the centre of the vertices. Both centres are taken after the
    // move and have to agree within 0.06, where they were 10 apart before.
    const Eigen::Vector3d a = structured->getStereoMesh()->vertices().rowwise().mean();
    const Eigen::Vector3d b = loose->getStereoMesh()->vertices().rowwise().mean();
    EXPECT_LT((a - b).norm(), 0.06) << b.transpose();
    document.undoStack()->undo();
    // The undo puts the loose box back at its shifted place, 10 from the destination's centre, and
    // not merely somewhere away from it.
    EXPECT_NEAR(loose->getStereoMesh()->vertices().rowwise().mean().x(), a.x() + 10, 1e-9);
}
