// The two-point extent dialog offscreen: the initial choice by the number
// of points, the rule that keeps the two choices different, and the box.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Interface/Orthophoto/OrthoPhotoControlPointSelectionDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceControlPoint.h"

namespace {

// Builds lists of control points, opens the selection dialog on them and checks three results: the
// combo indices, whether OK is enabled, and the corners of the box. The points are named P1, P2
// and so on in list order, so a combo index maps straight to a name and a position. Index -1 means
// that a combo shows no point. The tests set the combos from code, and the dialog reacts within
// that call, so the checks follow at once.
QVector<WorkspaceControlPointPtr> points(const std::vector<Eigen::Vector3d>& positions)
{
    QVector<WorkspaceControlPointPtr> out;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName("P" + std::to_string(i + 1));
        point->setPosition(Eigen::VectorXd(positions[i]));
        out.push_back(point);
    }
    return out;
}

bool okEnabled(const OrthoPhotoControlPointSelectionDialog& d)
{
    return d.buttonBox()->button(QDialogButtonBox::Ok)->isEnabled();
}

class OrthoPhotoControlPointSelection : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is built, and SetUp runs ahead of
    // each test body.
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

} // namespace

TEST_F(OrthoPhotoControlPointSelection, OpensOnTheFirstTwoPointsWhenThereAreTwo)
{
    struct Case {
        int count, first, second;
        bool ok;
    };
    // A lone point goes to the first combo and leaves the second at -1, so OK stays off until
    // there are two points.
    for (const Case c : {Case{0, -1, -1, false}, Case{1, 0, -1, false}, Case{2, 0, 1, true}, Case{4, 0, 1, true}}) {
        // All points lie at the origin, so with two or four of them OK is enabled although the box
        // has no extent: the choice of points decides, not their distance.
        const OrthoPhotoControlPointSelectionDialog dialog(
            points(std::vector<Eigen::Vector3d>(static_cast<std::size_t>(c.count), Eigen::Vector3d::Zero())));
        SCOPED_TRACE(c.count);
        EXPECT_EQ(dialog.windowTitle(), "Control Points Selection");
        EXPECT_EQ(dialog.firstCombo()->count(), c.count);
        EXPECT_EQ(dialog.secondCombo()->count(), c.count);
        EXPECT_EQ(dialog.firstCombo()->currentIndex(), c.first);
        EXPECT_EQ(dialog.secondCombo()->currentIndex(), c.second);
        EXPECT_EQ(okEnabled(dialog), c.ok);
        EXPECT_TRUE(dialog.buttonBox()->button(QDialogButtonBox::Cancel)->isEnabled());
        if (c.count > 0)
            EXPECT_EQ(dialog.secondCombo()->itemText(c.count - 1), QString("P%1").arg(c.count));
    }
}

TEST_F(OrthoPhotoControlPointSelection, ChoosingThePointTheOtherShowsEmptiesTheOther)
{
    OrthoPhotoControlPointSelectionDialog one(points({{1, 1, 1}}));
    // The dialog opened with the first combo on index 0. Taking the same point in the second moves
    // it there and leaves the first at -1.
    one.secondCombo()->setCurrentIndex(0);
    EXPECT_EQ(one.firstCombo()->currentIndex(), -1);
    EXPECT_EQ(one.secondCombo()->currentIndex(), 0);
    EXPECT_FALSE(okEnabled(one));

    OrthoPhotoControlPointSelectionDialog three(points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    // The combos opened on 0 and 1, so this choice collides with the second one.
    three.firstCombo()->setCurrentIndex(1);
    EXPECT_EQ(three.secondCombo()->currentIndex(), -1);
    EXPECT_FALSE(okEnabled(three));
    // Index 2 collides with nothing, so the first combo keeps 1 and the pair is complete again.
    three.secondCombo()->setCurrentIndex(2);
    EXPECT_EQ(three.firstCombo()->currentIndex(), 1);
    EXPECT_TRUE(okEnabled(three));
    EXPECT_EQ(three.minCorner(), Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(three.maxCorner(), Eigen::Vector3d(2, 2, 2));
    // The rule also works in the other direction: the combo changed last keeps its point.
    three.secondCombo()->setCurrentIndex(1);
    EXPECT_EQ(three.firstCombo()->currentIndex(), -1);
    EXPECT_FALSE(okEnabled(three));
}

TEST_F(OrthoPhotoControlPointSelection, TheBoxTakesEachAxisMinimumAndMaximum)
{
    // Neither corner is one of the points: x and z of the minimum come from P1, y from P2. Both z
    // values are 2, so the box is flat there.
    const OrthoPhotoControlPointSelectionDialog dialog(points({{1, 5, 2}, {3, -1, 2}}));
    EXPECT_EQ(dialog.minCorner(), Eigen::Vector3d(1, -1, 2));
    EXPECT_EQ(dialog.maxCorner(), Eigen::Vector3d(3, 5, 2));
    // A point without a position (as a load leaves it before filling it)
    // counts as the origin.
    QVector<WorkspaceControlPointPtr> list = points({{4, -2, 7}});
    list.push_back(WorkspaceControlPointPtr(new WorkspaceControlPoint(WorkspaceControlPoint::LoadingTag{})));
    const OrthoPhotoControlPointSelectionDialog untriangulated(list);
    // With (4, -2, 7) and the origin, the minimum takes 0 from the origin in x and z, and -2 from
    // the point in y.
    EXPECT_EQ(untriangulated.minCorner(), Eigen::Vector3d(0, -2, 0));
    EXPECT_EQ(untriangulated.maxCorner(), Eigen::Vector3d(4, 0, 7));
}
