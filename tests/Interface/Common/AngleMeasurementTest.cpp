// The angle at B between BA and BC of three control points: preselected,
// in radians then degrees at once, a repeated point greys the result, and
// projects of two points or fewer leave the lists empty.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "Interface/Common/AngleMeasurementDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Fixture for the angle dialog. Members are built in declaration order: settings and prompts come
// before the context that takes their addresses, and the document comes last because it is built
// on the context. Points go in through add() before a dialog is created, so the dialog finds them
// at construction.
class AngleMeasurement : public ::testing::Test {
protected:
    AngleMeasurement() { InterfaceTest::ensureApplication(); }
    void add(const char* name, const Eigen::Vector3d& p)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->position() = p;
        point->setName(name);
        addControlPoint(document, point);
    }
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(AngleMeasurement, ShowsTheAngleAtBInRadiansOrDegrees)
{
    add("A", {1, 0, 0});
    add("B", {0, 0, 0});
    add("C", {0, 2, 0});
    add("D", {-3, 0, 0});
    add("E", {5, 0, 0});
    AngleMeasurementDialog dialog(document);
    dialog.show();
    ASSERT_EQ(dialog.pointCombo(0)->count(), 5);
    EXPECT_EQ(dialog.pointCombo(0)->currentText(), "A");
    EXPECT_EQ(dialog.pointCombo(1)->currentText(), "B");
    EXPECT_EQ(dialog.pointCombo(2)->currentText(), "C");
    // BA is (1, 0, 0) and BC is (0, 2, 0): their dot product is 0, so the angle is pi/2, shown
    // with six significant digits.
    EXPECT_EQ(dialog.resultLabel()->text(), "Angle: 1.5708 Radians");
    dialog.degreesBox()->setChecked(true);
    EXPECT_EQ(dialog.resultLabel()->text(), "Angle: 90 Degrees");

    // C onto A greys the result; a different point brings the new angle.
    dialog.pointCombo(2)->setCurrentIndex(0);
    EXPECT_FALSE(dialog.resultLabel()->isEnabled());
    // The greyed label keeps the last valid angle instead of going blank, so only its enabled
    // state tells that the selection gives no result.
    EXPECT_EQ(dialog.resultLabel()->text(), "Angle: 90 Degrees");
    // Indices 3 and 4 are D and E in the order they were added. BD points opposite to BA (cosine
    // -1, 180 degrees); BE points the same way (cosine 1, 0 degrees).
    const struct {
        int c;
        const char* text;
    } rays[] = {{3, "Angle: 180 Degrees"}, {4, "Angle: 0 Degrees"}};
    for (const auto& ray : rays) {
        dialog.pointCombo(2)->setCurrentIndex(ray.c);
        EXPECT_TRUE(dialog.resultLabel()->isEnabled());
        EXPECT_EQ(dialog.resultLabel()->text(), ray.text);
    }
    dialog.degreesBox()->setChecked(false);
    EXPECT_EQ(dialog.resultLabel()->text(), "Angle: 0 Radians");
}

TEST_F(AngleMeasurement, FewPointsOrOnePlaceGiveNoAngle)
{
    add("A", {1, 0, 0});
    add("B", {0, 0, 0});
    {
        AngleMeasurementDialog dialog(document);
        dialog.show();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(dialog.pointCombo(i)->isEnabled());
            EXPECT_EQ(dialog.pointCombo(i)->count(), 0);
        }
        EXPECT_TRUE(dialog.resultLabel()->text().isEmpty());
    }
    // A third point is enough to fill the lists, but it lies on B, so BC has length zero and no
    // direction.
    add("B again", {0, 0, 0});
    AngleMeasurementDialog dialog(document);
    dialog.show();
    EXPECT_EQ(dialog.resultLabel()->text(), "Angle: undefined (two points at the same position)");
    const double a[3] = {1, 1e-17, 0}, b[3] = {0, 0, 0}, c[3] = {1, 0, 0};
    // The arc cosine of a value above 1 is NaN, which would fail this exact comparison with 0.
    EXPECT_EQ(AngleMeasurementDialog::angleAt(a, b, c), 0.0) << "a cosine rounded above 1";
}
