// The volume-against-a-plane dialog without a screen: the box's part
// above z = 1 and, flipped, below it; a mesh's saved volume mesh and its
// volume record are one undo step; a plane above everything fails with its
// reason and adds nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Runs the dialog on a point cloud of a box and reads the result from the message it leaves with
// the recording prompts. The helper measure opens a fresh dialog for every call, sets the plane
// and options, accepts, and hands back the last message; volumeOf turns that message into a
// number. The tests then look at the meshes in the document and at the undo stack, which the
// constructor's own additions are expected to leave empty.
class VolumePlaneProjectionDialog_ : public ::testing::Test {
protected:
    VolumePlaneProjectionDialog_()
    {
        InterfaceTest::ensureApplication();
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = MeasurementFixtures::boxSurfacePoints();
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
        element->setName("Box");
        addStereoPointCloud(document, element);
        document.setUnitOfMeasurement("m");
    }
    ~VolumePlaneProjectionDialog_() override { document.undoStack()->clear(); }

    // The volume the box shows against z = height, as the dialog reports it.
    std::string measure(double height, bool flip, bool save, int objectIndex = 0)
    {
        VolumePlaneProjectionDialog dialog{InterfaceServices(document)};
        dialog.show();
        dialog.objectBox()->setCurrentIndex(objectIndex);
        dialog.flipBox()->setChecked(flip);
        dialog.saveVolumeMeshBox()->setChecked(save);
        // Keeps the x and y the dialog proposes and changes the height alone.
        const Eigen::Vector3d p = dialog.positionWidget()->value();
        dialog.positionWidget()->setValue(p.x(), p.y(), height);
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
        const std::vector<std::string> lines = prompts.take();
        // An empty text when nothing was reported, which volumeOf turns into -1.
        return lines.empty() ? std::string() : lines.back();
    }
    static double volumeOf(const std::string& line)
    {
        const std::string prefix = "info The volume is ";
        // rfind with position 0 tests whether the line starts with the prefix. stod stops at the
        // unit, so "18.0 m" gives 18, and an error message gives -1, which fails the comparisons
        // with a volume.
        return line.rfind(prefix, 0) == 0 ? std::stod(line.substr(prefix.size())) : -1;
    }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

TEST_F(VolumePlaneProjectionDialog_, TheBoxAgainstZEqualsOneAndFlipped)
{
    const std::string above = measure(1, false, true);
    // The parts above and below the plane, 18 and 6, add up to 24. The tolerance is 2 percent,
    // 0.36 here.
    EXPECT_NEAR(volumeOf(above), 18, 0.02 * 18) << above;
    // Four bytes in UTF-8: the space, the m and two for the raised three.
    EXPECT_EQ(above.substr(above.size() - 4), " m\u00b3");
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 1) << "the saved volume mesh";
    EXPECT_EQ(getStereoMeshes(document, true).front()->getName(), "Box volume");
    EXPECT_EQ(document.undoStack()->count(), 1) << "a cloud gets no volume record";

    const std::string below = measure(1, true, false);
    EXPECT_NEAR(volumeOf(below), 6, 0.02 * 6) << below;
    // Still the one mesh of the first measurement.
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1) << "not saved";
}

TEST_F(VolumePlaneProjectionDialog_, APlaneAboveTheBoxFailsAndAddsNothing)
{
    // The recorder puts the kind of message in front, "error" here and "info" for a volume.
    // measure also expects the dialog to close after a failure.
    EXPECT_EQ(measure(5, false, true), "error Failed to compute the volume: No point lies above the plane");
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 0);
    EXPECT_EQ(document.undoStack()->count(), 0);
}

TEST_F(VolumePlaneProjectionDialog_, AMeshGetsItsVolumeMeshAndRecordInOneUndoStep)
{
    document.undoStack()->clear();
    const WorkspaceStereoMeshPtr box = MeasurementFixtures::measuredBox();
    addStereoMesh(document, box);
    // Not shown; it serves to find the entry of the mesh by its name. The dialog made in measure
    // must list the same entries in the same order.
    VolumePlaneProjectionDialog probe{InterfaceServices(document)};
    int meshIndex = -1;
    for (int i = 0; i < probe.objectBox()->count(); ++i)
        if (probe.objectBox()->itemText(i) == QString::fromStdString(box->getName()))
            meshIndex = i;
    ASSERT_GE(meshIndex, 0);
    const std::string line = measure(1, false, true, meshIndex);
    EXPECT_GT(volumeOf(line), 0) << line;
    EXPECT_EQ(document.undoStack()->count(), 1);
    // The box and its volume mesh. The box was added outside the undo stack, so the undo below
    // takes away the volume mesh and leaves the box.
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 2);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);
    document.undoStack()->redo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 2);
}
