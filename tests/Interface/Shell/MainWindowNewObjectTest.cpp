// New Object Via Copy and Via Cut from the Edit tool bar, on a selection a
// selection tool made: the new element, its name, one undo step each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolBar>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Interface/Shell/EditMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Lines = std::vector<std::string>;

// Builds a cloud whose points can be told apart: point 3 lies at (0.3, 0, 1) and has 3 as its
// first colour value. That value is a byte, so it would repeat from 256 points on.
WorkspaceStereoPointCloudPtr denseCloud(const std::string& name, int points)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName(name);
    cloud->positions().resize(3, points);
    cloud->normals().resize(3, points);
    cloud->colors().resize(3, points);
    for (int i = 0; i < points; ++i) {
        cloud->positions().col(i) << 0.1 * i, 0.0, 1.0;
        cloud->normals().col(i) << 0.f, 0.f, 1.f;
        cloud->colors().col(i) << std::uint8_t(i), 0, 0;
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName(name);
    return element;
}

// The first `count` points selected.
VeskCore::Pointer0<Selection> selectFirst(const WorkspaceStereoPointCloudPtr& element, int count)
{
    // One byte per point of the cloud, 1 for selected. The count must not exceed the number of
    // points, as the loop below does not check it.
    std::vector<std::uint8_t> mask(element->getStereoPointCloud()->getNumPoints(), 0);
    for (int i = 0; i < count; ++i)
        mask[static_cast<std::size_t>(i)] = 1;
    return VeskCore::Pointer0<Selection>(new StereoPointCloudSelection(element, mask));
}

// Works through the visible window: a test sets a selection, clicks the real tool bar button and
// then reads the document. New elements come last in the document's list, which is why the tests
// can find them by index.
class NewObject_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    NewObject_()
    {
        showWindow();
    }
    EditMenu& editMenu() { return *static_cast<EditMenu*>(window->menu(MainWindow::EditMenuId)); }
    // The tool bar button, clicked as a user clicks it.
    void click(QAction* action)
    {
        QToolBar* bar = window->toolBar(MainWindow::EditToolBarId);
        QWidget* button = bar->widgetForAction(action);
        // A null button means the action is not on this tool bar. The assertion only leaves this
        // helper, not the calling test, and it needs the void return type.
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << action->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void select(const VeskCore::Pointer0<Selection>& selection) { window->selectionManager().setSelection(selection); }
    int points(const WorkspaceStereoPointCloudPtr& c) { return int(c->getStereoPointCloud()->getNumPoints()); }
    QStringList denseNames()
    {
        QStringList names;
        for (const auto& c : getStereoPointClouds(document, true))
            names << QString::fromStdString(c->getName());
        return names;
    }
};

TEST_F(NewObject_, CopyAndCutOfADenseCloudAreOneUndoStepEach)
{
    const WorkspaceStereoPointCloudPtr site = denseCloud("Site", 30);
    addStereoPointCloud(document, site);
    EXPECT_FALSE(editMenu().newViaCopyAction()->isEnabled()) << "nothing selected";
    // Counted after the setup, so that only the steps made by the clicks are compared.
    const int steps = document.undoStack()->count();

    select(selectFirst(site, 5));
    click(editMenu().newViaCopyAction());
    // The selection outlives the first copy, so a second click copies the same 5 points again and
    // the name gets a number.
    click(editMenu().newViaCopyAction());
    EXPECT_EQ(denseNames(), (QStringList{"Site", "Site Selection", "Site Selection 2"}));
    EXPECT_EQ(points(getStereoPointClouds(document, true)[2]), 5);
    EXPECT_EQ(points(site), 30);
    EXPECT_EQ(document.undoStack()->count(), steps + 2);

    // The cut takes 8 of the 30 points and leaves 22, well above the 10 the source has to keep.
    select(selectFirst(site, 8));
    click(editMenu().newViaCutAction());
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 4);
    // Held on to so that redo can be shown to bring back this very element and not an equal new
    // one.
    const auto cut = getStereoPointClouds(document, true)[3];
    EXPECT_EQ(points(cut), 8);
    EXPECT_EQ(points(site), 22);
    InterfaceTest::screenshot(*window, "new-object-cut");

    document.undoStack()->undo();
    EXPECT_EQ(points(site), 30);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 3);
    document.undoStack()->redo();
    EXPECT_EQ(getStereoPointClouds(document, true)[3].get(), cut.get());
    EXPECT_EQ(points(site), 22);
}

TEST_F(NewObject_, AMultipleSelectionAsksForTheElementByName)
{
    const WorkspaceStereoPointCloudPtr a = denseCloud("A", 20), b = denseCloud("B", 20);
    // B is added and selected before A, yet the question lists A|B, so the choices do not follow
    // the document's order.
    addStereoPointCloud(document, b);
    addStereoPointCloud(document, a);
    auto* both = new MultipleSelection;
    both->add(selectFirst(b, 4));
    both->add(selectFirst(a, 6));
    select(VeskCore::Pointer0<Selection>(both));

    click(editMenu().newViaCopyAction());
    // No answer was set, which counts as cancelling: the question is asked but no element is made.
    EXPECT_EQ(prompts.take(), Lines{"item Item: A|B"});
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 2) << "cancelled";

    prompts.items = {"B"};
    click(editMenu().newViaCopyAction());
    EXPECT_EQ(prompts.take(), Lines{"item Item: A|B"});
    ASSERT_EQ(denseNames(), (QStringList{"B", "A", "B Selection"}));
    // 4 points are B's share of the selection; A's would have been 6.
    EXPECT_EQ(points(getStereoPointClouds(document, true)[2]), 4);

    // One member: used without asking.
    auto* one = new MultipleSelection;
    one->add(selectFirst(a, 3));
    select(VeskCore::Pointer0<Selection>(one));
    click(editMenu().newViaCutAction());
    EXPECT_EQ(prompts.take(), Lines{});
    EXPECT_EQ(denseNames(), (QStringList{"B", "A", "B Selection", "A Selection"}));
    // The cut took 3 of A's 20 points.
    EXPECT_EQ(points(a), 17);
}

TEST_F(NewObject_, AMeshSelectionAndTheRefusals)
{
    // A 4 x 4 vertex grid: the source keeps at least 10 vertices.
    Eigen::MatrixXd corners(3, 16);
    // 9 cells of two triangles with three corners each make 54 indices.
    VeskBramor::StereoMesh::IndexVector faces(54);
    for (int i = 0; i < 16; ++i)
        corners.col(i) << i % 4, i / 4, 0;
    for (int q = 0, k = 0; q < 9; ++q) {
        // The lower left vertex of cell q, in rows of 4 vertices but only 3 cells. Integer
        // division runs first: q = 4 gives 1 + 1 * 4 = 5, and the triangles 5, 6, 10 and 5, 10, 9.
        const std::uint32_t a = static_cast<std::uint32_t>(q % 3 + q / 3 * 4);
        for (std::uint32_t corner : {a, a + 1, a + 5, a, a + 5, a + 4})
            faces(k++) = corner;
    }
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(corners, faces, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    mesh->setName("Hull");
    addStereoMesh(document, mesh);
    std::vector<std::uint8_t> corner(16, 0);
    // Vertices 0, 1 and 5 are exactly the first triangle of cell 0, so the selection holds a whole
    // face. The other 13 vertices satisfy the minimum of 10.
    corner[0] = corner[1] = corner[5] = 1;
    select(VeskCore::Pointer0<Selection>(new StereoMeshSelection(mesh, corner)));
    click(editMenu().newViaCopyAction());
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 2);
    const auto copy = getStereoMeshes(document, true)[1];
    EXPECT_EQ(copy->getName(), "Hull Selection");
    EXPECT_EQ(copy->getStereoMesh()->vertices().cols(), 3);
    EXPECT_EQ(prompts.take(), Lines{});

    // A cloud that would keep fewer than 10 points refuses, for a copy too.
    const WorkspaceStereoPointCloudPtr small = denseCloud("Small", 12);
    addStereoPointCloud(document, small);
    // 12 points less 5 would leave 7, below the minimum, although a copy takes nothing away from
    // the source.
    select(selectFirst(small, 5));
    click(editMenu().newViaCopyAction());
    // The refusal arrives through the question prompt, titled Error, and the document still holds
    // only the small cloud.
    EXPECT_EQ(prompts.take(), Lines{"question Error"});
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 1);
}

} // namespace
