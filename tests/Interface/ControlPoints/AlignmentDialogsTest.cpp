// The alignment dialogs offscreen over a document of their own: the
// constraints file import through the prompts, the kept report shown,
// copied and saved (a file that cannot be written is reported), and the
// distances table's rows.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "Commands/SetGeoreferenceRecordCommand.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/DistancesTableWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "Interface/ControlPoints/AlignmentInfoDialog.h"
#include "Interface/ControlPoints/ConstraintSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointWorldPositionDialog.h"
#include "Interface/ControlPoints/ControlPointsAlignmentDialog.h"
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// Drives the alignment dialogs over a document holding one point cloud and two control points,
// with no user present. Each file choice is answered from prompts.files, and what the prompts
// showed is fetched with prompts.take(), which also empties the record, so a test can compare the
// exact messages of one action. Dialogs opened by other dialogs are answered by the handler in
// dialogs.onExec. Results are then read back from the table's widgets, the dialog's constraints,
// the clipboard or the files written. This base struct creates the application, which has to exist
// before widgets do.
struct AlignmentApplicationFirst {
    AlignmentApplicationFirst() { InterfaceTest::ensureApplication(); }
};

// AlignmentApplicationFirst is a base and not a member because bases are constructed before
// members, so the application is there before the document and services below are built.
class AlignmentDialogs : public ::testing::Test, private AlignmentApplicationFirst {
protected:
    AlignmentDialogs()
    {
        sparse = WorkspacePointCloudPtr(
            new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {}));
        addPointCloud(document, sparse);
        // The points lie 5 apart, sqrt(3*3 + 4*4), which the distances table test expects as
        // "5.0000".
        const Eigen::Vector3d positions[] = {{0, 0, 0}, {3, 4, 0}};
        for (int i = 0; i < 2; ++i) {
            WorkspaceControlPointPtr point(new WorkspaceControlPoint);
            // The space in "GCP 1" means that the import files have to quote this name.
            point->setName(i == 0 ? "GCP 1" : "B");
            point->setPosition(positions[i]);
            addControlPoint(document, point);
        }
    }
    // Runs while every member still exists; the context and prompts that the document was built
    // with are destroyed only afterwards.
    ~AlignmentDialogs() override { document.cleanup(); }
    // The local QFile closes as the function returns, so the text is on disk before a dialog opens
    // the path. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    QString file(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }
    // The marker text keeps a file that cannot be opened apart from an empty one.
    static QString read(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString("<unreadable>");
    }

    // Declaration order matters from here on: the context takes settings and prompts, the runner
    // and the document take the context, and services takes the document. Moving one above what it
    // is built from would hand over an object not yet constructed.
    QTemporaryDir dir;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
    WorkspacePointCloudPtr sparse;
};

TEST_F(AlignmentDialogs, ImportedCoordinatesFillTheTableOrChangeNothing)
{
    ControlPointsAlignmentDialog dialog(services);
    ControlPointsConstraintsTable* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 2);
    prompts.files = {{file("bad.txt", "B 1 2 3\n\"GCP 1\" 1 2\n")}};
    dialog.importConstraints();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import constraints",
                                                        "error Failed to import constraints:\nline 2, fields: 3 "
                                                        "instead of 4 (name X Y Z)"}));
    EXPECT_EQ(table->coordinateField(1, 0)->text(), "");

    // A comma separates fields in these files.
    prompts.files = {{file("comma.txt", "B 1 2 3\n\"GCP 1\"\t-1,0\t2\t3\n")}};
    dialog.importConstraints();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import constraints", "error Failed to import "
                                                        "constraints:\nline 2, fields: 5 instead of 4 (name X Y Z)"}));
    // Lines are matched by name, not by position: B comes first in the file but fills row 1, while
    // GCP 1 fills row 0.
    prompts.files = {{file("good.txt", "B 1 2 3\n\"GCP 1\"\t-1.0\t2\t3\n")}};
    dialog.importConstraints();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import constraints"}));
    EXPECT_EQ(table->coordinateField(0, 0)->text(), "-1.00000");
    EXPECT_EQ(table->coordinateField(1, 2)->text(), "3.00000");
    EXPECT_EQ(dialog.constraints()[1].target[1], 2.0);
    // Cancelling the file choice does nothing.
    dialog.importConstraints();
    // The earlier import used up the queued path, so only the file prompt is recorded and no error
    // follows.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import constraints"}));
}

// Enter in a coordinate cell ends the entry and goes to the next field; it
// does not press OK (which would align, or refuse to).
TEST_F(AlignmentDialogs, EnterInACoordinateCellGoesToTheNextFieldAndDoesNotAlign)
{
    ControlPointsAlignmentDialog dialog(services);
    dialog.show();
    ControlPointsConstraintsTable* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 2);
    QLineEdit* x = table->coordinateField(0, 0);
    ASSERT_TRUE(x && x->isEnabled());
    x->setFocus();
    QTest::keyClicks(x, "12.5");
    QTest::keyClick(x, Qt::Key_Return);
    // Return and the keypad's Enter are different key codes, so both are tried.
    QTest::keyClick(x, Qt::Key_Enter);
    EXPECT_TRUE(prompts.take().empty()) << "no alignment was tried";
    // An alignment that went through would be expected on the undo stack; an empty one shows the
    // document was left alone.
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished, so this rules out OK, while
    // the visibility check rules out a cancel.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The entry stays as typed and is not rewritten as "12.50000".
    EXPECT_EQ(x->text(), "12.5");
    EXPECT_EQ(dialog.constraints()[0].target[0], 12.5);
    dialog.close();
}

TEST_F(AlignmentDialogs, ChosenConstraintsTakeTheirWorldPositionAndRemoveTakesTheCurrentRow)
{
    // An oriented camera: one that observes a point.
    DozuViD::Point observed;
    VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
    engine->addPoint(&observed);
    engine->setName("IMG_7.jpg");
    engine->setRotation(Eigen::MatrixXd(Eigen::Matrix3d::Identity()));
    engine->setTranslation(Eigen::VectorXd(Eigen::Vector3d(0, 0, 5)));
    engine->refreshProjection();
    addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(engine, nullptr, 0, 0)));

    ControlPointsAlignmentDialog dialog(services);
    // The two control points come first and the camera is at index 2.
    ASSERT_EQ(dialog.constraints().size(), 3);
    EXPECT_EQ(dialog.table()->rowCount(), 2); // the camera's row is hidden
    // Each selection dialog takes its element and a typed world position.
    const auto answer = [this](int index, const char* x) {
        // One handler answers both dialogs. The selection dialog arrives first, and its
        // onSetWorldPosition() opens the position dialog, which comes back into this handler and
        // takes the branch above. The captures are by value because the handler runs after
        // answer() has returned.
        dialogs.onExec = [index, x](QDialog& d) {
            if (auto* position = dynamic_cast<ControlPointWorldPositionDialog*>(&d)) {
                position->field(0)->setText(x);
                return true;
            }
            // A cast to a reference throws on any other kind of dialog, so an unexpected one fails
            // the test.
            auto& selection = dynamic_cast<ConstraintSelectionDialog&>(d);
            selection.list()->setCurrentIndex(index);
            selection.onSetWorldPosition();
            return true;
        };
    };
    answer(1, "7,5");
    dialog.addControlPointConstraint();
    EXPECT_EQ(dialog.constraints()[1].target[0], 7.5);
    EXPECT_EQ(dialog.table()->coordinateField(1, 0)->text(), "7.50000");
    // Index 0 is the only camera in its list, yet its constraint is number 2 overall.
    answer(0, "-2");
    dialog.addCameraConstraint();
    EXPECT_EQ(dialog.constraints()[2].target[0], -2.0);
    EXPECT_TRUE(dialog.constraints()[2].useToAlign);
    // Adding the camera constraint also brought its hidden row into the table.
    ASSERT_EQ(dialog.table()->rowCount(), 3);
    EXPECT_EQ(dialog.table()->coordinateField(2, 0)->text(), "-2.00000");

    dialog.table()->setCurrentCell(1, 2);
    // The 2 is a column, not a row. The current row is 1, so B goes and the camera moves up to
    // index 1; removing row 2 would have left B there.
    dialog.table()->triggerContextMenuEntry("Remove", 2);
    ASSERT_EQ(dialog.constraints().size(), 2);
    EXPECT_EQ(dialog.constraints()[1].name, "IMG_7.jpg");
    EXPECT_EQ(dialog.table()->rowCount(), 2);
    // The camera was given the address of the local observed, which is gone by the time the
    // fixture's destructor runs, so the document is emptied here.
    document.cleanup();
}

TEST_F(AlignmentDialogs, TheKeptReportIsShownCopiedAndSaved)
{
    {
        AlignmentInfoDialog empty(services);
        EXPECT_EQ(empty.view()->toPlainText(), "No alignment info available");
        EXPECT_FALSE(empty.findChild<QPushButton*>("SaveToFile")->isEnabled());
        EXPECT_FALSE(empty.findChild<QPushButton*>("CopyToClipboard")->isEnabled());
    }
    // Set before the dialog below is constructed; the one above was built without a report and
    // shows the fallback text.
    sparse->setProperty(SetGeoreferenceRecordCommand::kAlignmentInfoKey, "<h3>Report</h3><p>RMS: 0.5 &amp; more</p>");
    AlignmentInfoDialog dialog(services);
    EXPECT_EQ(dialog.view()->toPlainText(), "Report\nRMS: 0.5 & more");
    dialog.copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Report\nRMS: 0.5 & more");

    // The file's suffix picks the format: .txt gets the plain text with &amp; turned into &, .html
    // gets the stored markup unchanged. The third path lies in a directory that does not exist, so
    // opening it fails.
    struct Case {
        QString path;
        QString content; // empty: not written
    } cases[] = {
        {dir.filePath("report.txt"), "Report\nRMS: 0.5 & more"},
        {dir.filePath("report.html"), "<h3>Report</h3><p>RMS: 0.5 &amp; more</p>"},
        {dir.filePath("missing/report.txt"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompts.files = {{c.path}};
        dialog.saveToFile();
        const std::vector<std::string> shown = prompts.take();
        if (c.content.isEmpty()) {
            ASSERT_EQ(shown.size(), 2u);
            // rfind with position 0 tests for a prefix, leaving whatever follows the path in the
            // message unchecked.
            EXPECT_EQ(shown[1].rfind("error Cannot write " + c.path.toStdString(), 0), 0u) << shown[1];
            EXPECT_FALSE(QFile::exists(c.path));
        } else {
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_EQ(read(c.path), c.content);
        }
    }
}

TEST_F(AlignmentDialogs, TheDistancesTableListsEachDistanceWithItsLength)
{
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(document.controlPoints()[0]);
    distance->setSecondControlPoint(document.controlPoints()[1]);
    addDistance(document, distance);
    // A distance without end points still gets a row, with "N/A" for a name and a length of zero.
    addDistance(document, WorkspaceDistancePtr(new WorkspaceDistance));
    DistancesTableWidget table;
    table.setDistances(document.distances());
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 0)->text(), "GCP 1");
    EXPECT_EQ(table.item(0, 1)->text(), "B");
    EXPECT_EQ(table.item(0, 2)->text(), "5.0000");
    EXPECT_EQ(table.item(1, 0)->text(), "N/A");
    EXPECT_EQ(table.item(1, 2)->text(), "0.0000");
    table.setDistances({});
    EXPECT_EQ(table.rowCount(), 0);
}

} // namespace
