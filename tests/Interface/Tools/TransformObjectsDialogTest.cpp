// The transform-objects dialog without a screen: its entries, and what
// Apply, OK and Cancel do to the project.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Drives the dialog through its widgets and compares mesh vertices, target matrices and the number
// of undo commands before and after. Both tests start from two copies of one box in the document,
// and clearing the visibility of the second makes it the loose one, so the dialog lists an entry
// for the structured objects and one for "Loose". A change is set on the entry chosen at that
// moment, and Apply, OK or closing then decides what becomes of it.
class TransformObjectsDialog_ : public ::testing::Test {
protected:
    TransformObjectsDialog_()
    {
        InterfaceTest::ensureApplication();
        structured = MeasurementFixtures::measuredBox();
        structured->setName("Structured");
        loose = MeasurementFixtures::measuredBox();
        loose->setName("Loose");
        loose->getStereoMesh()->clearVisibility();
        addStereoMesh(document, structured);
        addStereoMesh(document, loose);
    }
    // The body runs before the members are destroyed, so the commands go while the document is
    // still whole.
    ~TransformObjectsDialog_() override { document.undoStack()->clear(); }

    static Eigen::Vector3d centre(const WorkspaceStereoMeshPtr& mesh)
    {
        // The mean of the vertices moves under a rotation or scaling just as one vertex does, so
        // one point is enough to check the transform.
        return mesh->getStereoMesh()->vertices().rowwise().mean();
    }

    // Members are built in the order they are declared: the context takes the addresses of the
    // settings and prompts, and the dialogs and the document take the context. Keep that order.
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    WorkspaceStereoMeshPtr structured, loose;
};

TEST_F(TransformObjectsDialog_, ApplyPushesOneCommandPerMovedTargetAndUndoIsExact)
{
    TransformObjectsDialog dialog(InterfaceServices(document), "Loose");
    ASSERT_EQ(dialog.objectBox()->count(), 2);
    EXPECT_EQ(dialog.objectBox()->itemText(0), TransformObjectsDialog::allStructuredText());
    EXPECT_EQ(dialog.objectBox()->currentText(), "Loose");
    // A matrix of its own, so it keeps the old coordinates when the mesh is moved.
    const Eigen::MatrixXd before = loose->getStereoMesh()->vertices();
    const Eigen::MatrixXd structuredBefore = structured->getStereoMesh()->vertices();

    // Apply without a change pushes nothing.
    dialog.applyButton()->click();
    EXPECT_EQ(document.undoStack()->count(), 0);

    // (90, 0, 0) turns the loose box about x: its centre (1, 1.5, 2) goes to
    // (1, -2, 1.5).
    dialog.rotationWidget()->setValue(90, 0, 0);
    dialog.applyButton()->click();
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_TRUE(centre(loose).isApprox(Eigen::Vector3d(1, -2, 1.5), 1e-9)) << centre(loose).transpose();
    // The rotation must be cleared after Apply, or the OK further down would turn the loose box a
    // second time.
    EXPECT_EQ(dialog.rotationWidget()->value(), Eigen::Vector3d::Zero()) << "back at identity";
    for (const ObjectTransform::Target& target : dialog.targets())
        EXPECT_EQ(target.matrix, Eigen::Matrix4d::Identity());

    // The structured objects scaled by 2 about the origin: the centre doubles.
    dialog.objectBox()->setCurrentIndex(0);
    dialog.scaleBox()->setValue(2);
    dialog.accept();
    // One more command and not two: the loose box has nothing pending since Apply.
    ASSERT_EQ(document.undoStack()->count(), 2);
    EXPECT_TRUE(centre(structured).isApprox(Eigen::Vector3d(2, 3, 4), 1e-9)) << centre(structured).transpose();
    EXPECT_TRUE(centre(loose).isApprox(Eigen::Vector3d(1, -2, 1.5), 1e-9)) << "unstructured stays";

    document.undoStack()->undo();
    document.undoStack()->undo();
    // Compared without a tolerance, so undo has to bring back the very same numbers; turning the
    // box back by an inverse matrix could leave rounding errors.
    EXPECT_EQ(loose->getStereoMesh()->vertices(), before);
    EXPECT_EQ(structured->getStereoMesh()->vertices(), structuredBefore);
}

TEST_F(TransformObjectsDialog_, CancelAndProjectChangesLeaveEverythingAtIdentity)
{
    const Eigen::MatrixXd before = loose->getStereoMesh()->vertices();
    // The first pass cancels; the second adds a mesh while the dialog is open. The dialog is made
    // before that mesh, so both passes see two targets.
    for (int closing = 0; closing < 2; ++closing) {
        TransformObjectsDialog dialog{InterfaceServices(document), QString()};
        dialog.show();
        EXPECT_EQ(dialog.objectBox()->currentIndex(), 0);
        dialog.translationWidget()->setValue(5, 0, 0);
        // Changing the entry between the two edits leaves a pending change on both targets, a
        // shift on the first and a scale on the second.
        dialog.objectBox()->setCurrentIndex(1);
        dialog.scaleBox()->setValue(3);
        ASSERT_EQ(dialog.targets().size(), 2u);
        if (closing == 0)
            dialog.reject();
        else
            addStereoMesh(document, MeasurementFixtures::measuredBox());  // a new mesh closes the dialog
        EXPECT_FALSE(dialog.isVisible());
        for (const ObjectTransform::Target& target : dialog.targets())
            EXPECT_EQ(target.matrix, Eigen::Matrix4d::Identity());
        EXPECT_EQ(document.undoStack()->count(), 0);
    }
    EXPECT_EQ(loose->getStereoMesh()->vertices(), before);
}
