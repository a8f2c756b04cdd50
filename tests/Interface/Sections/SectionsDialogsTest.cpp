// The sections and track sections dialogs without a 3-D view: the stack's
// fields in step with each other and with the project's bounds, the track
// list's editing and buttons, and the refusal without two control points.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "DozuViD/Point.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/SectionsOptionsGroupBox.h"
#include "Interface/Sections/SectionsDialog.h"
#include "Interface/Sections/TrackSectionsDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// As a base class this is constructed before the fixture's data members, so the application exists
// by the time the settings, the context and the document are built. A member or a SetUp() body
// would not come early enough for all of them.
struct SectionsDialogsApplication {
    SectionsDialogsApplication() { InterfaceTest::ensureApplication(); }
};

class SectionsDialogs : public ::testing::Test, SectionsDialogsApplication {
protected:
    // Puts one cloud holding all positions into the document. The dialog takes its first limits
    // from that box, so the points must be in before the dialog is constructed.
    void addPoints(const std::vector<Eigen::Vector3d>& positions)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : positions) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            cloud->addPoint(point);
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud)));
    }
    // This member hides the free function of the same name, hence the leading :: in its last line;
    // without it the call would look no further than this class.
    void addControlPoint(const char* name, const Eigen::Vector3d& p)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->position() = p;
        point->setName(name);
        ::addControlPoint(document, point);
    }

    // The order of these members matters: context points at settings and prompts, document is
    // built on context, and services on document. Destruction runs backwards, so each outlives
    // what refers to it.
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
};

} // namespace

TEST_F(SectionsDialogs, StackFieldsFollowEachOther)
{
    // A project flat in z: its heights widened to a fifth of the largest side.
    addPoints({{0, 0, 3}, {10, 0, 3}, {10, 5, 3}, {0, 5, 3}});
    SectionsDialog dialog(services, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Sections");
    // The second argument of limitBox() picks the upper (true) or lower (false) limit of the axis.
    // The side is read back from the boxes rather than taken as 10, and the expectations below
    // scale with it: for a side of exactly 10 the heights run from 2 to 4 and the depth is 0.25.
    const double largest = dialog.limitBox(0, true)->value() - dialog.limitBox(0, false)->value();
    EXPECT_GT(largest, 10.0 - 1e-9) << "the project's box, x its largest side";
    EXPECT_NEAR(dialog.limitBox(2, false)->value(), 3.0 - largest / 10, 1e-3);
    EXPECT_NEAR(dialog.limitBox(2, true)->value(), 3.0 + largest / 10, 1e-3);
    EXPECT_EQ(dialog.stepBox()->value(), 0.0);
    EXPECT_EQ(dialog.countBox()->value(), 1);
    EXPECT_NEAR(dialog.depthBox()->value(), largest / 5 * 0.125, 1e-3) << "L/5 x 0.125";
    EXPECT_FALSE(dialog.pickFirstButton()->isEnabled()) << "no control points";

    // Coming from about 2 to 4, lowering the bottom first and raising the top second keeps the
    // lower limit below the upper one at both steps.
    dialog.limitBox(2, false)->setValue(0);
    dialog.limitBox(2, true)->setValue(10);
    // A range of 10 with step 2 gives 10 / 2 + 1 = 6 sections at z = 0, 2, 4, 6, 8 and 10, so
    // index 5 is the top one.
    dialog.stepBox()->setValue(2);
    EXPECT_EQ(dialog.countBox()->value(), 6);
    EXPECT_NEAR(dialog.depthBox()->value(), 0.5, 1e-9);
    ASSERT_EQ(dialog.previewSections().size(), 6u);
    EXPECT_NEAR(dialog.previewSections()[5].centre.z(), 10.0, 1e-9);

    // The typed count does not survive: 4 sets the step to 10 / 4 = 2.5, and that step gives 10 /
    // 2.5 + 1 = 5 sections.
    dialog.countBox()->setValue(4);
    EXPECT_NEAR(dialog.stepBox()->value(), 2.5, 1e-9);
    EXPECT_EQ(dialog.countBox()->value(), 5) << "the step re-derives the count: range / step + 1";

    // The point arrives while the dialog is open, so the button has to follow changes of the
    // document and not just its state at construction.
    addControlPoint("A", {1, 2, 3});
    EXPECT_TRUE(dialog.pickFirstButton()->isEnabled());
    // The answer must be in place before the click, which runs the whole choice before it returns.
    prompts.items = {"A"};
    QTest::mouseClick(dialog.pickFirstButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.pickFirstButton()->text(), "A");
    EXPECT_TRUE(dialog.pickSecondButton()->isEnabled());
    EXPECT_NEAR(dialog.pivot().x(), 1.0, 1e-3) << "the stack moves to the point";
    EXPECT_NEAR(dialog.pivot().y(), 2.0, 1e-3);
    // A second click on a button that holds a point releases it, and the second point cannot be
    // picked without a first.
    QTest::mouseClick(dialog.pickFirstButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.pickFirstButton()->text(), "Pick First Point");
    EXPECT_FALSE(dialog.pickSecondButton()->isEnabled());
}

TEST_F(SectionsDialogs, TrackListEditsTheTrackAndItsButtons)
{
    addControlPoint("One", {1, 2.5, -3.25});
    {
        // The scope ends this dialog before more points are added. Comparing the whole recorded
        // list also proves that showing it raised nothing besides the one warning.
        TrackSectionsDialog refused(services, nullptr);
        refused.show();
        EXPECT_EQ(prompts.take(),
                  (std::vector<std::string>{"warning Please add at least 1 control point to the workspace to use track "
                                            "sections"}));
    }
    addControlPoint("Two", {11, 2.5, -3.25});
    addControlPoint("Three", {11, 12.5, -3.25});
    // The track starts out with the document's control points in the order they were added: One,
    // Two, Three. Both legs are 10 long, each giving 5 sections, and the end of the track adds the
    // last one.
    TrackSectionsDialog dialog(services, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "Interface/TrackSectionDialog");
    ASSERT_EQ(dialog.list()->count(), 3);
    EXPECT_EQ(dialog.list()->item(0)->text(), "One @ ( 1.000 2.500 -3.250 )");
    EXPECT_EQ(dialog.trackSections().size(), 11u) << "5 + 5 + 1";
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_FALSE(dialog.button(TrackSectionsDialog::Button::Add)->isEnabled()) << "every point is in the track";
    EXPECT_FALSE(dialog.button(TrackSectionsDialog::Button::MoveUp)->isEnabled()) << "row 0";

    dialog.list()->setCurrentRow(2);
    EXPECT_FALSE(dialog.button(TrackSectionsDialog::Button::MoveDown)->isEnabled()) << "last row";
    // Swaps rows 2 and 1, giving One, Three, Two. The selection travels with the moved point,
    // which the Remove below relies on.
    QTest::mouseClick(dialog.button(TrackSectionsDialog::Button::MoveUp), Qt::LeftButton);
    EXPECT_EQ(dialog.track()[1]->getName(), "Three");
    EXPECT_EQ(dialog.list()->currentRow(), 1);
    EXPECT_EQ(dialog.list()->item(1)->text().left(5), "Three");

    // Removes the current row, which is still Three at row 1, and so leaves One and Two. With a
    // point outside the track, Add has something to offer again.
    QTest::mouseClick(dialog.button(TrackSectionsDialog::Button::Remove), Qt::LeftButton);
    EXPECT_EQ(dialog.track().size(), 2);
    EXPECT_TRUE(dialog.button(TrackSectionsDialog::Button::Add)->isEnabled());
    // The choice is matched by the full text with its coordinates, not by the name alone. The
    // added point goes to the end, not back to row 1 where it was removed.
    prompts.items = {"Three @ ( 11.000 12.500 -3.250 )"};
    QTest::mouseClick(dialog.button(TrackSectionsDialog::Button::Add), Qt::LeftButton);
    EXPECT_EQ(dialog.track().size(), 3);
    EXPECT_EQ(dialog.track().last()->getName(), "Three");

    QTest::mouseClick(dialog.button(TrackSectionsDialog::Button::RemoveAll), Qt::LeftButton);
    EXPECT_TRUE(dialog.track().isEmpty());
    EXPECT_TRUE(dialog.trackSections().empty());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
}

TEST_F(SectionsDialogs, LineWidthOptionReadsAndWritesItsSetting)
{
    {
        // The first box is destroyed before the second is built, so the value can reach the second
        // one only through the settings.
        SectionsOptionsGroupBox box(context);
        EXPECT_EQ(box.title(), "Sections");
        EXPECT_DOUBLE_EQ(box.lineWidthBox()->value(), 0.1) << "the default";
        box.lineWidthBox()->setValue(0.25);
        EXPECT_DOUBLE_EQ(settings.getDouble("Rendering", "LineWidth"), 0.25);
        // QDoubleSpinBox clamps a value above its maximum, so 0.9 becomes 0.5 and the setting
        // receives the clamped value, not the one asked for.
        box.lineWidthBox()->setValue(0.9);
        EXPECT_DOUBLE_EQ(settings.getDouble("Rendering", "LineWidth"), 0.5) << "the range's end";
    }
    SectionsOptionsGroupBox again(context);
    EXPECT_DOUBLE_EQ(again.lineWidthBox()->value(), 0.5);
}
