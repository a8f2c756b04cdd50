// The measurements dock in the main window on a real screen: brought
// forward by its tab, it measures a mesh's area from its button, and its
// import takes a file of quoted names.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include <QComboBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "Interface/Common/AngleMeasurementDialog.h"
#include "Interface/Common/DistancesTableWidget.h"
#include "Interface/ControlPoints/ControlPointsDistanceDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Tools/MeshMeasurementsDialog.h"
#include "Interface/Tools/MeasurementsDock.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "support/MeshShapes.h"

namespace {

// The window, document, dialogs and prompts used in the tests are inherited from WindowFixture.
// GoogleTest builds a new fixture for each test, so a dock hidden or resized in one does not carry
// over to the next.
class MeasurementsDockWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MeasurementsDockWindow_()
    {
        showWindow();
        // The cast gives null if the window holds no dock of this class under that id. A
        // constructor cannot stop a test with ASSERT, so each test checks the pointer itself
        // before it uses it.
        dock = qobject_cast<MeasurementsDock*>(window->dockWidget(MainWindow::MeasurementsDockId));
    }
    // This body runs before the base class and its members are destroyed, so the document is
    // cleaned up while the window is still there.
    ~MeasurementsDockWindow_() override { document.cleanup(); }

    MeasurementsDock* dock = nullptr;
};

} // namespace

TEST_F(MeasurementsDockWindow_, MeasuresAMeshAreaFromItsButton)
{
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectName(), "MeasurementsDock");
    addSampleElements();
    addStereoMesh(document, MeasurementFixtures::measuredBox());
    clickTab("Measurements");
    QPushButton* area = static_cast<QPushButton*>(dock->button(MeasurementsDock::kMeasureArea));
    ASSERT_TRUE(area->isVisible());
    ASSERT_TRUE(area->isEnabled());
    // The dock as shown: its buttons drawn, not a blank panel.
    const QImage shot = InterfaceTest::screenshot(*dock, "measurements-dock");
    // A widget's geometry is relative to its parent, while the picture is of the whole dock, so
    // the parent's origin in the dock is added. A button at (4, 30) in a panel that starts at (0,
    // 20) is found at (4, 50).
    const QRect button = area->geometry().translated(area->parentWidget()->mapTo(dock, QPoint()));
    // QImage::copy fills whatever lies outside the source with zero pixels. Those would count as
    // dark below and pass for a caption, so the button has to lie fully inside the picture first.
    ASSERT_TRUE(shot.rect().contains(button));
    const QImage face = shot.copy(button);
    int dark = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            dark += qGray(face.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20) << "no caption drawn on the button";

    bool computed = false;
    // The handler has to be in place before the click, because the dialog is run from within it:
    // computed is read straight after the click returns. For a dialog of another class it returns
    // false and leaves computed false, which the assertion below reports.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* measurements = qobject_cast<MeshMeasurementsDialog*>(&dialog);
        if (!measurements)
            return false;
        EXPECT_EQ(measurements->mode(), MeshMeasurementsDialog::AreaMode);
        dialog.show();
        auto* list = dialog.findChild<QComboBox*>("elements");
        // The box was added after the sample elements, and the last entry of the list is taken for
        // it, whatever number of samples stands before it.
        list->setCurrentIndex(list->count() - 1);
        QTest::mouseClick(dialog.findChild<QPushButton*>("compute"), Qt::LeftButton);
        // The dialog is not yet accepted when the click returns, so events are processed until the
        // computation has ended it. The outcome is both kept for the test and given back as the
        // handler's answer.
        computed = VeskTest::processEventsUntil([&] { return dialog.result() == QDialog::Accepted; });
        return computed;
    };
    QTest::mouseClick(area, Qt::LeftButton);
    ASSERT_TRUE(computed);
    const std::vector<std::string> lines = prompts.take();
    ASSERT_FALSE(lines.empty());
    // 52 is the surface of a 2 x 3 x 4 box: 2 * (6 + 8 + 12). The text ends in a space because no
    // unit is set here; the unit would follow it, as in the next test.
    EXPECT_EQ(lines.back(), "info Area is: 52.0000 ");
}

// A textured model of 200 x 300 x 400 m alone in a metre project, as a user
// opens it: View › Measurements brings the dock, whose area and volume
// buttons list the model and give its figures in full.
TEST_F(MeasurementsDockWindow_, MeasuresATexturedModelInFull)
{
    ASSERT_TRUE(dock);
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(200, 300, 400), 4);
    // The triangles are a matrix of three rows with one column per triangle. Reshaping reads it
    // column by column, so the three indices of a triangle stay next to each other in the single
    // column the mesh takes.
    const VeskBramor::StereoTexturedMesh::IndexColumn triangles = box.triangles.cast<std::uint32_t>().reshaped();
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> model(new VeskBramor::StereoTexturedMesh(
        box.vertices.cast<double>(), triangles, Eigen::MatrixXf::Zero(2, box.vertices.cols()), Eigen::MatrixXf(),
        MobImage<unsigned char>(4, 4, 3, 1, 128)));
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(model));
    element->setName("Model");
    addStereoTexturedMesh(document, element);
    document.setUnitOfMeasurement("m");
    // The flag is cleared after the set-up, so that the check at the end of the test speaks of the
    // measurements alone and not of the added model or the unit.
    document.setChanged(false);
    // The menu entry toggles the dock. It has to be hidden first, and seen to be hidden, or
    // choosing the entry would close it instead of bringing it up.
    dock->hide();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dock->isVisible(); }));
    chooseFromMenu(window->menu(MainWindow::ViewMenuId), dock->toggleViewAction());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dock->isVisible(); }));

    // The area is 2 * (200 * 300 + 200 * 400 + 300 * 400) = 520000 and the volume 200 * 300 * 400
    // = 24000000. Figures of this size would show a switch to exponent notation; areas carry four
    // decimals and volumes six.
    const struct {
        const char* button;
        MeshMeasurementsDialog::MeasurementMode mode;
        const char* shot;
        std::string box;
    } cases[] = {
        {MeasurementsDock::kMeasureArea, MeshMeasurementsDialog::AreaMode, "measure-area-textured",
         "info Area is: 520000.0000 m\u00b2"},
        {MeasurementsDock::kMeasureVolume, MeshMeasurementsDialog::VolumeMode, "measure-volume-textured",
         "info Volume is: 24000000.000000 m\u00b3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        QAbstractButton* button = dock->button(c.button);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return button->isVisible(); }));
        ASSERT_TRUE(button->isEnabled()) << button->toolTip().toStdString();
        // A new list for each round, filled by the handler through a reference. The handler is
        // replaced in each round too, as it refers to this list and to the current case.
        QStringList listed;
        dialogs.onExec = [&](QDialog& dialog) {
            auto* measurements = qobject_cast<MeshMeasurementsDialog*>(&dialog);
            if (!measurements)
                return false;
            EXPECT_EQ(measurements->mode(), c.mode);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            auto* list = dialog.findChild<QComboBox*>("elements");
            for (int i = 0; i < list->count(); ++i)
                listed << list->itemText(i);
            InterfaceTest::screenshot(dialog, c.shot);
            QTest::mouseClick(dialog.findChild<QPushButton*>("compute"), Qt::LeftButton);
            return VeskTest::processEventsUntil([&] { return dialog.result() == QDialog::Accepted; });
        };
        QTest::mouseClick(button, Qt::LeftButton);
        // This holds the list to exactly one entry, and it fails as well if the dialog was not run
        // at all, since the list would then still be empty.
        EXPECT_EQ(listed, QStringList{"Model"});
        // Just the last line is compared below, because running a dialog can leave a line of its
        // own before the result, as the angle test shows.
        const std::vector<std::string> lines = prompts.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.box);
    }
    // Nothing was stored: the project is as it was opened.
    EXPECT_FALSE(document.isChanged());
}

// The points make a right angle at B: A lies along x from it and C along y. Pi / 2 is 1.5708 to
// four decimals. The angles at A and C would be 1.2490 and 0.3218, so the expected text also
// proves that B is taken as the vertex.
TEST_F(MeasurementsDockWindow_, MeasuresTheAngleAtAControlPoint)
{
    ASSERT_TRUE(dock);
    // The first element is spelled out as a tuple so that the type of the braced list can be
    // deduced. The shorter ones after it are converted to that type.
    for (const auto& [name, x, y] : {std::tuple<const char*, double, double>{"A", 1, 0}, {"B", 0, 0}, {"C", 0, 3}}) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->position() = Eigen::Vector3d(x, y, 0);
        addControlPoint(document, point);
    }
    clickTab("Measurements");
    QPushButton* angles = static_cast<QPushButton*>(dock->button(MeasurementsDock::kMeasureAngles));
    ASSERT_TRUE(angles->isVisible());
    ASSERT_TRUE(angles->isEnabled());
    QString shown;
    bool greyedOnARepeat = false;
    dialogs.onExec = [&](QDialog& dialog) {
        dialog.show();
        if (auto* angle = qobject_cast<AngleMeasurementDialog*>(&dialog)) {
            // The text is read before a combo box is touched, so it is the result for the points
            // the dialog proposes by itself.
            shown = angle->resultLabel()->text();
            // One point twice greys the result.
            angle->pointCombo(2)->setCurrentIndex(0);
            greyedOnARepeat = !angle->resultLabel()->isEnabled();
        }
        // Nothing has to be accepted here, as the angle is read from the label while the dialog is
        // open.
        return false;
    };
    QTest::mouseClick(angles, Qt::LeftButton);
    EXPECT_EQ(shown, "Angle: 1.5708 Radians");
    EXPECT_TRUE(greyedOnARepeat);
    // The whole list is compared, not just its end: the dialog was run once, and no message box
    // came before or after it.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog AngleMeasurementDialog"});
}

// The distance between two points is reachable from the menus: View ›
// Measurements brings the dock, whose "Add Control Distance" adds one that
// the table lists with its length.
TEST_F(MeasurementsDockWindow_, ViewMenuReachesThePointToPointDistance)
{
    ASSERT_TRUE(dock);
    for (const auto& [name, x] : {std::pair<const char*, double>{"P", 0}, {"Q", 2.5}}) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(Eigen::Vector3d(x, 0, 0));
        addControlPoint(document, point);
    }
    dock->hide();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dock->isVisible(); }));
    chooseFromMenu(window->menu(MainWindow::ViewMenuId), dock->toggleViewAction());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dock->isVisible(); }));
    QAbstractButton* add = dock->button(MeasurementsDock::kAddControlDistance);
    // The button is waited for separately, as the dock and the widgets inside it are distinct in
    // what they report as visible.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return add->isVisible(); }));
    ASSERT_TRUE(add->isEnabled());
    dialogs.onExec = [&](QDialog& dialog) {
        auto* distance = qobject_cast<ControlPointsDistanceDialog*>(&dialog);
        if (!distance)
            return false;
        dialog.show();
        // The points are looked up by name, so the test does not depend on the order in which the
        // two lists hold them.
        distance->firstList()->setCurrentIndex(distance->firstList()->findText("P"));
        distance->secondList()->setCurrentIndex(distance->secondList()->findText("Q"));
        QTest::mouseClick(distance->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // No events are awaited here, unlike in the mesh measurements: OK has to accept the dialog
        // within the click itself.
        return dialog.result() == QDialog::Accepted;
    };
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(getNumberOfDistances(document), 1);
    EXPECT_NEAR(document.distances()[0]->length(), 2.5, 1e-12);
    // The table is read without processing events first, so the row has to be there as soon as the
    // click has returned.
    EXPECT_EQ(dock->table()->rowCount(), 1);
}

TEST_F(MeasurementsDockWindow_, ImportsQuotedNamesFromItsButton)
{
    ASSERT_TRUE(dock);
    for (const char* name : {"Point 1", "Point 2"}) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        // Index 6 is the digit after "Point " in the name. Point 1 therefore goes to x = 0 and
        // Point 2 to x = 1.5, which puts them as far apart as the file says.
        point->setPosition(Eigen::Vector3d(name[6] == '1' ? 0 : 1.5, 0, 0));
        addControlPoint(document, point);
    }
    const QString file = path("distances.txt");
    {
        // The inner block closes the file at its end. That writes out the buffered text, so the
        // import below finds the full line on disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The names contain a space, as the fields of the line are separated by one. Without the
        // quotes, "Point 1" could not be told from two fields.
        out.write("\"Point 1\" \"Point 2\" 1.5\n");
    }
    clickTab("Measurements");
    // The answer to the file question is queued before the click, since the import asks for its
    // file during it.
    prompts.files.push_back({file});
    QTest::mouseClick(dock->button(MeasurementsDock::kImport), Qt::LeftButton);
    EXPECT_EQ(prompts.take().back(), "info 1 control distances imported to the workspace.");
    ASSERT_EQ(getNumberOfDistances(document), 1);
    EXPECT_NEAR(document.distances()[0]->length(), 1.5, 1e-12);
    EXPECT_TRUE(dock->button(MeasurementsDock::kScaleWithDistances)->isEnabled());
}

TEST_F(MeasurementsDockWindow_, VolumeAfterProjectionOpensItsToolWindowOnce)
{
    ASSERT_TRUE(dock);
    addSampleElements();
    addStereoMesh(document, MeasurementFixtures::measuredBox());
    clickTab("Measurements");
    QAbstractButton* button = dock->button(MeasurementsDock::kVolumeAfterProjection);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // This window is not run as a modal dialog, so no onExec handler sees it. It is fetched from
    // the main window as the current tool window instead.
    auto* dialog = qobject_cast<VolumePlaneProjectionDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog) << "no volume window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The plane starts at the box's centre, flat.
    EXPECT_EQ(dialog->normal(), Eigen::Vector3d::UnitZ());
    InterfaceTest::screenshot(*dialog, "volume-after-projection");
    // Pressed again: the same window comes to the front.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->currentToolWindow(), dialog);
    // QPointer turns null when the window is destroyed, so the wait below proves that it is
    // deleted and not just hidden. The plain pointer must not be used after that.
    const QPointer<VolumePlaneProjectionDialog> gone(dialog);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); })) << "not closed";
    // Cancel leaves the project with the one box that was added, and without a message.
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);
    EXPECT_TRUE(prompts.take().empty());
}

// At the dock's default width in the window, a distance's ends and length
// read whole: no column narrower than its title or its text, no length
// wrapped onto a second line.
TEST_F(MeasurementsDockWindow_, ADistanceReadsWholeAtTheDocksDefaultWidth)
{
    ASSERT_TRUE(dock);
    addSampleElements();
    WorkspaceControlPointPtr first(new WorkspaceControlPoint), second(new WorkspaceControlPoint);
    first->setPosition(Eigen::Vector3d(0, 0, 0));
    // With the first point at the origin the length is the root of 27.04 + 52.9038 + 0.01, shown
    // as 8.9417. The uneven coordinates give a length that needs all four decimals.
    second->setPosition(Eigen::Vector3d(5.2, 7.2735, 0.1));
    addControlPoint(document, first);
    addControlPoint(document, second);
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(first);
    distance->setSecondControlPoint(second);
    addDistance(document, distance);
    clickTab("Measurements");
    auto* table = dock->findChild<DistancesTableWidget*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return table->isVisible() && table->rowCount() == 1; }));
    // The dock squeezed as far as the window lets it.
    window->resizeDocks({dock}, {120}, Qt::Horizontal);
    // The new dock width reaches the table through events, so they are processed before the
    // picture is taken and the columns are measured.
    QApplication::processEvents();
    const QImage shot = InterfaceTest::screenshot(*window, "measurements-dock-distance");
    ASSERT_FALSE(shot.isNull());
    const QFontMetrics metrics(table->font());
    // The header can use another font than the cells, so titles and texts are each measured with
    // their own. Each must leave at least six pixels of the column over.
    const QFontMetrics titles(table->horizontalHeader()->font());
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const QString text = table->item(0, column)->text();
        const QString title = table->horizontalHeaderItem(column)->text();
        const int width = table->columnWidth(column);
        EXPECT_GE(width, metrics.horizontalAdvance(text) + 6) << text.toStdString();
        EXPECT_GE(width, titles.horizontalAdvance(title) + 6) << title.toStdString();
        // The whole column lies within the table's view.
        EXPECT_LE(table->columnViewportPosition(column) + width, table->viewport()->width() + 1);
    }
    // The column check above would also pass for a shortened text that fits. This line makes sure
    // that the cell holds the length with its four decimals.
    EXPECT_EQ(table->item(0, 2)->text(), QString::number(distance->length(), 'f', 4));
    EXPECT_FALSE(table->wordWrap());
}
