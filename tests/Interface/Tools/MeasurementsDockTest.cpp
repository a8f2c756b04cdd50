// The measurements dock without a screen: the buttons follow the project's
// counts, the import checks every line before adding anything, Remove
// pushes one command, and entries without a target stay hidden.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "Interface/Common/DistancesTableWidget.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Tools/MeasurementsDock.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "DozuViD/PointCloud.h"

// Shared state for the dock tests. Members are built from top to bottom and destroyed in reverse:
// the context takes the addresses of the settings and prompts, and the document takes the context,
// so the document must stay last.
class MeasurementsDock_ : public ::testing::Test {
protected:
    // The body runs after the members are built and before the test's own body, so the application
    // is there by the time a test makes its dock, which is a widget.
    MeasurementsDock_() { InterfaceTest::ensureApplication(); }
    // Runs while every member is still alive, so the undo commands go before the document and
    // context do.
    ~MeasurementsDock_() override { document.undoStack()->clear(); }

    void addPoint(const char* name, const Eigen::Vector3d& position)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        addControlPoint(document, point);
    }
    // The counter is raised before use, giving distances1.txt, then distances2.txt, so no call
    // overwrites an earlier file. QFile closes and flushes when it leaves scope, so the text is on
    // disk once the path is used.
    QString file(const QByteArray& text)
    {
        const QString path = folder.filePath(QString("distances%1.txt").arg(++files));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        return path;
    }
    bool enabled(MeasurementsDock& dock, const char* key) { return dock.button(key)->isEnabled(); }

    QTemporaryDir folder;
    int files = 0;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

TEST_F(MeasurementsDock_, ButtonsFollowTheProjectsCounts)
{
    MeasurementsDock dock{InterfaceServices(document)};
    using K = MeasurementsDock;
    // With an empty document all five counts are zero.
    for (const char* key : {K::kImport, K::kMeasureVolume, K::kMeasureArea, K::kMeasureAngles, K::kScaleWithDistances})
        EXPECT_FALSE(enabled(dock, key)) << key;
    EXPECT_EQ(dock.button(K::kMeasureVolume)->toolTip(), "Needs a mesh, a textured mesh or a dense point cloud.");
    // A textured mesh's triangles are measured as a mesh's; the plane's
    // volume takes no textured mesh.
    const WorkspaceStereoTexturedMeshPtr textured(new WorkspaceStereoTexturedMesh(
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh)));
    // The mesh inside has no triangles: the buttons go by the number of objects, not by their
    // content.
    addStereoTexturedMesh(document, textured);
    EXPECT_TRUE(enabled(dock, K::kMeasureArea));
    EXPECT_TRUE(enabled(dock, K::kMeasureVolume));
    removeStereoTexturedMesh(document, textured);
    EXPECT_FALSE(enabled(dock, K::kMeasureArea));
    // Entries of other features are hidden until the shell plugs them.
    EXPECT_TRUE(dock.button(K::kMeasureAngles)->isHidden());
    // An empty callback is enough to unhide the entry. It stays disabled until there are three
    // points. The test asks isHidden because the dock is never shown, so isVisible would be false
    // either way.
    dock.setTarget(K::kMeasureAngles, [](bool) {});
    EXPECT_FALSE(dock.button(K::kMeasureAngles)->isHidden());

    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(
        VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh))));
    EXPECT_TRUE(enabled(dock, K::kMeasureArea));
    // A mesh's own volume needs no sparse cloud; the plane's does.
    EXPECT_TRUE(enabled(dock, K::kMeasureVolume));
    EXPECT_EQ(dock.button(K::kMeasureVolume)->toolTip(), "");
    EXPECT_FALSE(enabled(dock, K::kVolumeAfterProjection)) << "no sparse cloud";
    addPointCloud(document, WorkspacePointCloudPtr(
        new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {})));
    EXPECT_TRUE(enabled(dock, K::kMeasureVolume));
    EXPECT_TRUE(enabled(dock, K::kVolumeAfterProjection));
    // Two points are the least that make a distance, and one short of an angle.
    addPoint("A", {0, 0, 0});
    addPoint("B", {1, 0, 0});
    EXPECT_TRUE(enabled(dock, K::kImport));
    EXPECT_TRUE(enabled(dock, K::kAddControlDistance));
    EXPECT_FALSE(enabled(dock, K::kMeasureAngles));
    // A disabled button says what it needs, an enabled one nothing.
    EXPECT_EQ(dock.button(K::kMeasureAngles)->toolTip(), "Needs at least 3 control points.");
    EXPECT_EQ(dock.button(K::kMeasureArea)->toolTip(), "");
    addPoint("C", {0, 2, 0});
    EXPECT_TRUE(enabled(dock, K::kMeasureAngles));
    EXPECT_EQ(dock.button(K::kMeasureAngles)->toolTip(), "");
}

TEST_F(MeasurementsDock_, ImportAddsEveryLineOrNothingAndRemoveTakesOneBack)
{
    addPoint("Point 1", {0, 0, 0});
    addPoint("Point 2", {3, 4, 0});
    addPoint("C", {0, 0, 1});
    MeasurementsDock dock{InterfaceServices(document)};
    // Calling pressed() on this pointer emits the signal directly, with no mouse event and no
    // check that the button is enabled.
    QPushButton* import = static_cast<QPushButton*>(dock.button(MeasurementsDock::kImport));

    prompts.files.push_back({file("\"Point 1\" \"Point 2\" 5\nC Nowhere 1\n")});
    import->pressed();
    const std::vector<std::string> refused = prompts.take();
    ASSERT_EQ(refused.size(), 2u);  // the file choice, then the box
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(refused[1].rfind("error Unable to import data from file.", 0), 0u) << refused[1];
    EXPECT_NE(refused[1].find("line 2"), std::string::npos);
    EXPECT_EQ(getNumberOfDistances(document), 0);

    // The blank line is skipped, so three lines give two distances. Names with a space need
    // quotes; C does without.
    prompts.files.push_back({file("\"Point 1\" \"Point 2\" 5\n\nC \"Point 1\" 1\n")});
    import->pressed();
    EXPECT_EQ(prompts.take().back(), "info 2 control distances imported to the workspace.");
    ASSERT_EQ(getNumberOfDistances(document), 2);
    // The positions give sqrt(3*3 + 4*4) = 5, the same as the file's number.
    EXPECT_NEAR(document.distances()[0]->length(), 5.0, 1e-12);
    EXPECT_EQ(dock.table()->rowCount(), 2);
    EXPECT_TRUE(enabled(dock, MeasurementsDock::kScaleWithDistances));

    // The signal carries no row, so the current cell has to be set first. Row 1 is the distance
    // from C to Point 1.
    dock.table()->setCurrentCell(1, 0);
    emit dock.table()->removeCurrent();
    ASSERT_EQ(getNumberOfDistances(document), 1);
    // The removed distance ended at Point 1, so Point 2 here shows that the first one was kept.
    EXPECT_EQ(document.distances()[0]->secondControlPoint()->getName(), "Point 2");
    EXPECT_EQ(dock.table()->rowCount(), 1);
    // A single undo brings back just the removed distance: the removal was one command, separate
    // from the import.
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfDistances(document), 2);

    // A cancelled choice does nothing; an unreadable file warns.
    prompts.files.push_back({QString()});
    import->pressed();
    // The one line is the file choice itself; no message box followed.
    EXPECT_EQ(prompts.take().size(), 1u);
    // file() never makes this name, so the path leads to nothing.
    prompts.files.push_back({folder.filePath("absent.txt")});
    import->pressed();
    EXPECT_EQ(prompts.take().back(), "warning Unable to open file for reading");
}
