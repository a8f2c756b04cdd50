// The transform-objects dialog from the Tools menu on a real screen: made
// as the one tool window, it turns a loose mesh by OK as one undo step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

class TransformObjectsWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    TransformObjectsWindow_() { showWindow(); }
    ~TransformObjectsWindow_() override { document.cleanup(); }

    // Tools, then Workspace, then the entry, with the mouse as a user does.
    void chooseWorldTransform()
    {
        auto* tools = window->findChild<QMenu*>("ToolsMenu");
        auto* workspace = window->findChild<QMenu*>("ToolsMenu/WorkspaceMenu");
        ASSERT_TRUE(tools && workspace);
        QAction* entry = findAction(window.get(), "ToolsMenu/WorldTransform");
        ASSERT_TRUE(entry && entry->isEnabled());
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, workspace}, entry));
    }
};

} // namespace

TEST_F(TransformObjectsWindow_, TurnsALooseMeshFromTheToolsMenu)
{
    addSampleElements();
    WorkspaceStereoMeshPtr loose = MeasurementFixtures::measuredBox();
    loose->setName("Loose");
    loose->getStereoMesh()->clearVisibility();
    addStereoMesh(document, loose);
    const int steps = document.undoStack()->count();

    chooseWorldTransform();
    auto* dialog = qobject_cast<TransformObjectsDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog) << "no transform window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->objectBox()->currentIndex(), 0) << "opened from the menu: the first entry";
    // Entries: the structured objects, the sample's loose dense cloud, the mesh.
    const int entry = dialog->objectBox()->findText("Loose");
    ASSERT_EQ(entry, 2);
    const VeskTest::Picture before = VeskTest::grabWindow(*dialog);
    ASSERT_TRUE(before.usable());
    dialog->objectBox()->setCurrentIndex(entry);
    dialog->rotationWidget()->setValue(90, 0, 0);
    // The window shows the object and the rotation chosen.
    const VeskTest::Picture shot = VeskTest::Picture::changedFrom(VeskTest::grabWindow(*dialog).image(), before.image());
    ASSERT_TRUE(shot.usable());
    shot.save("transform-objects");
    EXPECT_GT(VeskTest::changedPixels(shot, before.image()), 100);

    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const QPointer<TransformObjectsDialog> gone(dialog);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); })) << "not closed";
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    const Eigen::Vector3d centre = loose->getStereoMesh()->vertices().rowwise().mean();
    EXPECT_TRUE(centre.isApprox(Eigen::Vector3d(1, -2, 1.5), 1e-9)) << centre.transpose();
    EXPECT_FALSE(window->hasToolWindow());
}
