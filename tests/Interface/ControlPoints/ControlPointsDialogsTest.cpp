// The constraints table and the small control-point dialogs offscreen:
// rows and fields from the constraints, the signals of each edit in their
// order, the context menu's entries, the world position's conversion and
// the names offered for selection.
#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Interface/Common/SingleControlPointSelectionDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Workspace/ApplicationContext.h"
#include "Interface/ControlPoints/ControlPointConstraintSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointWorldPositionDialog.h"
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Checks the constraints table and the small control-point dialogs by setting their widgets
// directly and comparing the texts, enabled states and signals that result. The table tests all
// start from the same six constraints, loaded by fill(), and follow single edits through signals
// that carry the constraint's index and new values. The dialog tests cover text becoming numbers,
// OK waiting for valid input, and a nested dialog's values counting only once accepted. NaN stands
// for a coordinate without a value throughout; since it never equals itself, it is tested with
// std::isnan.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Constraints 0 to 3 are control points, 4 and 5 cameras. What is not set here keeps its default:
// NaN targets and both use flags on, which the tests below rely on.
QVector<ControlPointConstraint> fourPointsTwoCameras()
{
    QVector<ControlPointConstraint> constraints(6);
    for (int i = 0; i < 6; ++i) {
        constraints[i].name = QStringLiteral("C%1").arg(i);
        // Having a camera pointer is what makes a constraint a camera constraint, and so a row
        // that can be hidden.
        if (i >= 4)
            constraints[i].camera = WorkspaceCameraPtr(new WorkspaceCamera);
    }
    // A fraction, a negative value and an exponent literal show that the fields use fixed
    // notation: 1e3 must appear as "1000.00000".
    constraints[0].target[0] = 1234.5;
    constraints[0].target[1] = -0.25;
    constraints[0].target[2] = 1e3;
    // Constraint 1 is the only one with both flags off, the starting point for the check box test.
    constraints[1].useToAlign = false;
    constraints[1].useAsControl = false;
    constraints[2].reprojectionError = "0.512";
    return constraints;
}

// Used as a base so that the application exists before the table, a widget and a member, is
// constructed.
struct ApplicationFirst {
    ApplicationFirst() { InterfaceTest::ensureApplication(); }
};

class ConstraintsTable : public ::testing::Test, private ApplicationFirst {
protected:
    void fill(bool showCameras)
    {
        // The flag goes first because setting it does not rebuild the rows; updateTableContent()
        // then decides by it which constraints get one.
        table.setShowCameraConstraints(showCameras);
        table.updateTableContent("X", "Y", "Z", fourPointsTwoCameras());
    }
    ControlPointsConstraintsTable table;
};

TEST_F(ConstraintsTable, RowsFieldsAndBoxesFollowTheConstraints)
{
    fill(false);
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.columnCount(), 5);
    EXPECT_EQ(table.horizontalHeaderItem(4)->text(), "Reproj. Error (px)");
    fill(true);
    ASSERT_EQ(table.rowCount(), 6);
    // Rows keep the order of the constraints, so with cameras shown row 5 is C5. Columns 0 and 1
    // hold the check boxes, 2 the name, 3 the coordinates and 4 the error.
    EXPECT_EQ(qobject_cast<QLabel*>(table.cellWidget(5, 2))->text(), "C5");
    EXPECT_EQ(qobject_cast<QLabel*>(table.cellWidget(2, 4))->text(), "0.512");
    // 1234.5 in fixed notation with 5 decimals; NaN as an empty "N/A" field.
    EXPECT_EQ(table.coordinateField(0, 0)->text(), "1234.50000");
    EXPECT_EQ(table.coordinateField(0, 1)->text(), "-0.25000");
    EXPECT_EQ(table.coordinateField(0, 2)->text(), "1000.00000");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table.coordinateField(1, k)->text(), "");
        EXPECT_EQ(table.coordinateField(1, k)->placeholderText(), "N/A");
    }
    // At a rebuild the fields follow the use-to-align flag alone.
    EXPECT_TRUE(table.coordinateField(0, 0)->isEnabled());
    // Constraint 1 is not used to align, so its fields are disabled.
    EXPECT_FALSE(table.coordinateField(1, 0)->isEnabled());
    EXPECT_FALSE(table.checkBox(1, 0)->isChecked());
    EXPECT_TRUE(table.checkBox(2, 1)->isChecked());
}

TEST_F(ConstraintsTable, TypedCoordinatesConvertWithACommaOrAPointInEitherLocale)
{
    // Comma and point both work as the decimal sign, whatever the locale. "1,234.5" has both and
    // counts as no number; the comma is not read as a thousands separator.
    struct Case {
        const char* text;
        double x; // NaN: no number
    } cases[] = {
        {"12.5", 12.5}, {"12,5", 12.5}, {"1e3", 1000.0}, {"1234.50000", 1234.5},
        {"", nan}, {"-", nan}, {"abc", nan}, {"1,234.5", nan},
    };
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The default locale is global to the process, so it is set before fill() creates the
        // fields and put back to C after the loop for later tests.
        QLocale::setDefault(locale);
        fill(false);
        QSignalSpy spy(&table, &ControlPointsConstraintsTable::constraintCoordinatesChanged);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            QLineEdit* x = table.coordinateField(2, 0);
            // A line edit signals only when its text really changes. Starting from "0" makes each
            // case a change, even the empty one; clearing the spy then drops the signal of this
            // first step.
            x->setText("0");
            spy.clear();
            x->setText(QString::fromLatin1(c.text));
            ASSERT_EQ(spy.count(), 1);
            // The signal carries the row's index, then X, Y and Z.
            EXPECT_EQ(spy[0][0].toInt(), 2);
            const double got = spy[0][1].toDouble();
            if (std::isnan(c.x))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_DOUBLE_EQ(got, c.x);
            // Constraint 2 has no Y, so NaN is reported for it along with the typed X.
            EXPECT_TRUE(std::isnan(spy[0][2].toDouble()));
        }
        // The other fields of the row report their shown values.
        spy.clear();
        // Emptying Y in row 0 turns it into NaN, while X and Z are sent along as 1234.5 and 1000.
        table.coordinateField(0, 1)->setText("");
        ASSERT_EQ(spy.count(), 1);
        EXPECT_DOUBLE_EQ(spy[0][1].toDouble(), 1234.5);
        EXPECT_TRUE(std::isnan(spy[0][2].toDouble()));
        EXPECT_DOUBLE_EQ(spy[0][3].toDouble(), 1000.0);
        spy.clear();
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(ConstraintsTable, CheckingConstraintChecksControlFirstAndMenuEntriesFollowTheCell)
{
    fill(true);
    // Both signals append to one list, so their relative order can be compared; two separate spies
    // would not show it. A bool is written as 1 or 0.
    QStringList order;
    QObject::connect(&table, &ControlPointsConstraintsTable::useAsControlChanged, &table,
            [&order](int i, bool v) { order << QStringLiteral("control %1 %2").arg(i).arg(v); });
    QObject::connect(&table, &ControlPointsConstraintsTable::useToAlignChanged, &table,
            [&order](int i, bool v) { order << QStringLiteral("align %1 %2").arg(i).arg(v); });
    // Constraint 1 starts with both boxes off. Checking "Constraint" also checks "Control", whose
    // signal comes first, so a listener to the second signal already knows of the first.
    table.checkBox(1, 0)->setChecked(true);
    EXPECT_EQ(order, QStringList({"control 1 1", "align 1 1"}));
    EXPECT_TRUE(table.coordinateField(1, 0)->isEnabled());
    // Unchecking "Constraint" leaves "Control" and, with it, the fields.
    order.clear();
    table.checkBox(1, 0)->setChecked(false);
    EXPECT_EQ(order, QStringList({"align 1 0"}));
    EXPECT_TRUE(table.checkBox(1, 1)->isChecked());
    // After an edit a checked "Control" is enough to keep the fields enabled, unlike at a rebuild.
    EXPECT_TRUE(table.coordinateField(1, 0)->isEnabled());

    // "Deselect all" over "Constraint": every row emits, no "Control" moves.
    order.clear();
    table.triggerContextMenuEntry("Deselect all", 0);
    EXPECT_EQ(order.size(), 5); // rows 0 and 2..5 were checked
    for (int row = 0; row < table.rowCount(); ++row) {
        EXPECT_FALSE(table.checkBox(row, 0)->isChecked()) << row;
        EXPECT_TRUE(table.checkBox(row, 1)->isChecked()) << row;
    }
    order.clear();
    table.triggerContextMenuEntry("Select all", 1);
    EXPECT_TRUE(order.isEmpty()); // all "Control" boxes were checked already

    // Row -1 stands for a place outside the rows, where there is nothing to remove. The two select
    // entries appear only over the check box columns 0 and 1.
    struct Case {
        int row, column;
        QStringList entries;
    } cases[] = {
        {0, 0, {"Remove", "Select all", "Deselect all", "Show camera constraints"}},
        {3, 1, {"Remove", "Select all", "Deselect all", "Show camera constraints"}},
        {2, 3, {"Remove", "Show camera constraints"}},
        {-1, 0, {"Select all", "Deselect all", "Show camera constraints"}},
        {-1, 4, {"Show camera constraints"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.contextMenuEntries(c.row, c.column), c.entries) << c.row << " " << c.column;

    QSignalSpy removed(&table, &ControlPointsConstraintsTable::removeConstraint);
    // The second argument is the column under the menu, as in "Select all" above, where it picks
    // which boxes change.
    table.triggerContextMenuEntry("Remove", 2);
    EXPECT_EQ(removed.count(), 1);
    // Showing camera constraints emits even when unchanged and rebuilds nothing.
    QSignalSpy shown(&table, &ControlPointsConstraintsTable::showCameraConstraintsChanged);
    table.setShowCameraConstraints(true);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown[0][0].toBool());
    // The entry flips the flag, which fill() had set to true. The table still has six rows
    // afterwards, because hiding the cameras waits for the next updateTableContent().
    table.triggerContextMenuEntry("Show camera constraints", 0);
    EXPECT_FALSE(table.showCameraConstraints());
    EXPECT_EQ(table.rowCount(), 6);
}

TEST(WorldPositionDialog, FieldsConvertWithACommaAndOkWaitsForEveryField)
{
    InterfaceTest::ensureApplication();
    // Values appear in full without padding or grouping; six significant digits would have turned
    // the first into 1.23457e+06.
    ControlPointWorldPositionDialog opened({1234567.891, 0.5, -3});
    EXPECT_EQ(opened.field(0)->text(), "1234567.891");
    EXPECT_EQ(opened.field(1)->text(), "0.5");
    EXPECT_EQ(opened.field(2)->text(), "-3");
    // Two values are not a position, so the given 1 is ignored and the field shows its default.
    EXPECT_EQ(ControlPointWorldPositionDialog({1, 2}).field(0)->text(), "0.0");

    ControlPointWorldPositionDialog dialog;
    QPushButton* ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.position(), std::vector<double>({0, 0, 0}));
    // The default fields already hold zeros, which convert, so OK is enabled from the start.
    EXPECT_TRUE(ok->isEnabled());
    struct Case {
        const char* text;
        bool converts;
        double value;
    } cases[] = {
        {"1e3", true, 1000.0}, {"12,5", true, 12.5}, {"-0.125", true, -0.125},
        {"", false, 0}, {"-", false, 0}, {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the middle field changes and the other two stay valid, so OK follows this text
        // alone.
        dialog.field(1)->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ok->isEnabled(), c.converts);
        // The value column is a filler for texts that do not convert, and position() is read only
        // for those that do.
        if (c.converts)
            EXPECT_DOUBLE_EQ(dialog.position()[1], c.value);
    }
}

class SelectionDialogs : public ::testing::Test {
protected:
    SelectionDialogs()
    {
        InterfaceTest::ensureApplication();
        // The unnamed point sits third, between named ones, so leaving it out of a list shifts the
        // entries after it.
        for (const char* name : {"P1", "P2", "", "P3"}) {
            WorkspaceControlPointPtr point(new WorkspaceControlPoint);
            point->setName(name);
            addControlPoint(document, point);
        }
        // An empty name is kept only when set after the add, which names.
        document.controlPoints()[2]->setName("");
    }
    ~SelectionDialogs() override { document.cleanup(); }
    // Keeps the list's own order, so comparisons check the order as well as the names.
    static QStringList offered(const QComboBox* list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->itemText(i);
        return names;
    }
    WorkspaceDocument document;
};

TEST_F(SelectionDialogs, OnePointIsOfferedByNameLeavingOutExcludedAndEmptyNames)
{
    SingleControlPointSelectionDialog dialog(document);
    EXPECT_EQ(offered(dialog.list()), QStringList({"P1", "P2", "P3"}));
    // "p3" does not exclude P3, as names are compared with their case. With every name excluded
    // the list is empty and the selected name is an empty string.
    struct Case {
        std::vector<std::string> excluded;
        QStringList offered;
        std::string selected;
    } cases[] = {
        {{"P2"}, {"P1", "P3"}, "P1"},
        {{"P1", "p3"}, {"P2", "P3"}, "P2"},
        {{"P1", "P2", "P3"}, {}, ""},
    };
    for (const Case& c : cases) {
        // Each call replaces the earlier exclusions: P2, left out by the first case, is offered
        // again in the second. The first remaining name becomes the selected one.
        dialog.setExcludedNames(c.excluded);
        EXPECT_EQ(offered(dialog.list()), c.offered);
        EXPECT_EQ(dialog.selectedName(), c.selected);
    }
}

TEST_F(SelectionDialogs, TheWorldPositionIsTakenOnlyWhenAccepted)
{
    ApplicationContext context;
    RecordingPrompts prompts;
    // Built from the same context the dialog gets below, and before it, so that the nested
    // position dialog is answered by onExec.
    RecordingDialogRunner dialogs{context, prompts.lines};
    ControlPointConstraintSelectionDialog dialog(document, context);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // No world position has been accepted yet, and OK depends on that.
    EXPECT_FALSE(ok->isEnabled());
    dialogs.onExec = [](QDialog& d) {
        auto& position = dynamic_cast<ControlPointWorldPositionDialog&>(d);
        EXPECT_NE(qobject_cast<ControlPointConstraintSelectionDialog*>(position.parentWidget()), nullptr);
        position.field(0)->setText("10,5");
        position.field(2)->setText("-1");
        // False stands for a cancelled dialog: the typed values must be dropped even though they
        // convert.
        return false;
    };
    dialog.onSetWorldPosition();
    EXPECT_TRUE(dialog.worldPosition().empty());
    dialogs.onExec = [](QDialog& d) {
        auto& position = dynamic_cast<ControlPointWorldPositionDialog&>(d);
        position.field(0)->setText("10,5");
        position.field(2)->setText("-1");
        return true;
    };
    dialog.onSetWorldPosition();
    // The Y field was not touched and keeps its default of 0.
    EXPECT_EQ(dialog.worldPosition(), std::vector<double>({10.5, 0, -1}));
    EXPECT_EQ(dialog.worldPositionText(), "World position: 10.5, 0, -1");
    EXPECT_TRUE(ok->isEnabled());
    // This list also counts the unnamed point: index 3 is P3, which would be index 2 in the single
    // point dialog above.
    dialog.list()->setCurrentIndex(3);
    EXPECT_EQ(dialog.controlPoint(), document.controlPoints()[3]);
}

} // namespace
