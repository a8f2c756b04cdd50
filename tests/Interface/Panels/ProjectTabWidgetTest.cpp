// The project panel: page titles with counts and enabled pages, and the
// visibility rule across kinds when a row's box is checked.
#include <gtest/gtest.h>

#include <QListView>

#include "Interface/Panels/ElementListModel.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using PanelTest::Project;

QStringList pageTitles(const ProjectTabWidget& panel)
{
    QStringList list;
    for (int i = 0; i < panel.count(); ++i)
        list << panel.itemText(i) + (panel.isItemEnabled(i) ? "" : " -");
    return list;
}

} // namespace

TEST(ProjectTabWidget, TitlesCountTheElementsAndEmptyPagesAreDisabled)
{
    Project p;
    ProjectTabWidget panel(p.document, p.visibility);
    EXPECT_EQ(panel.objectName(), "ProjectTabWidget");
    EXPECT_EQ(pageTitles(panel), QStringList({"Cameras (0 out of 0) -", "Sparse Point Cloud (0) -",
                                          "Dense Point Clouds (0) -", "Meshes (0) -", "Textured Meshes (0) -"}));
    for (int i = 0; i < 7; ++i)
        p.addCamera("photo_" + std::to_string(i), i < 5);
    p.addSparseCloud("Tie points");
    p.addDenseCloud("Dense", true);
    const WorkspaceStereoMeshPtr mesh = p.addMesh("Mesh", true);
    p.addTexturedMesh("Textured");
    EXPECT_EQ(pageTitles(panel), QStringList({"Cameras (5 out of 7)", "Sparse Point Cloud (1)", "Dense Point Clouds (1)",
                                          "Meshes (1)", "Textured Meshes (1)"}));
    EXPECT_EQ(panel.view(ProjectTabWidget::CamerasPage)->model()->rowCount(), 7);

    // The last mesh goes: its page is disabled and stays current.
    panel.setCurrentIndex(ProjectTabWidget::MeshesPage);
    removeStereoMesh(p.document, mesh);
    EXPECT_EQ(panel.itemText(ProjectTabWidget::MeshesPage), "Meshes (0)");
    EXPECT_FALSE(panel.isItemEnabled(ProjectTabWidget::MeshesPage));
    EXPECT_EQ(panel.currentIndex(), ProjectTabWidget::MeshesPage);
}

// Which elements show after a row's box changes, for each kind, state and
// modifier: showing hides the other three kinds of results (not cameras,
// not the other elements of its kind), Shift keeps them, Ctrl shows the
// element alone; hiding touches only the element.
TEST(ProjectTabWidget, VisibilityRuleAcrossKinds)
{
    struct Case {
        const char* element;
        bool visible;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    } cases[] = {
        {"D1", true, Qt::NoModifier, "C D1 D2"},
        {"D1", false, Qt::NoModifier, "C D2 M S T"},
        {"M", true, Qt::ShiftModifier, "C D1 D2 M S T"},
        {"S", true, Qt::ShiftModifier, "C D1 D2 M S T"},
        {"S", true, Qt::NoModifier, "C S"},
        {"T", true, Qt::ControlModifier, "C T"},
        {"T", false, Qt::ControlModifier, "C D1 D2 M S"},
        {"M", true, Qt::ShiftModifier | Qt::ControlModifier, "C M"},
    };
    for (const Case& c : cases) {
        Project p;
        p.addCamera("C", true);
        p.addSparseCloud("S");
        p.addDenseCloud("D1", true);
        p.addDenseCloud("D2", false);
        p.addMesh("M", true);
        p.addTexturedMesh("T");
        p.drawAll();
        const WorkspaceObject element = findObjectByName(p.document, c.element);
        ASSERT_FALSE(element.isNull()) << c.element;
        ProjectTabWidget::applyElementVisibility(p.visibility, p.document, element, c.visible, c.modifiers);
        QStringList shown;
        for (int kind : {int(WorkspaceObject::Camera), int(WorkspaceObject::PointCloud),
                         int(WorkspaceObject::StereoPointCloud), int(WorkspaceObject::StereoMesh),
                         int(WorkspaceObject::StereoTexturedMesh)})
            shown << p.visibility.shownOf(kind);
        shown.sort();
        EXPECT_EQ(shown.join(' ').toStdString(), c.shown)
            << c.element << (c.visible ? " shown" : " hidden") << " modifiers " << int(c.modifiers);
    }
}

// Through the boxes: with Shift a checked mesh shows every selected mesh;
// after any change the page's selection is empty.
TEST(ProjectTabWidget, CheckedRowsFollowTheRuleAndClearTheSelection)
{
    Project p;
    p.addCamera("C", true);
    p.addSparseCloud("S");
    p.addMesh("M1", true);
    p.addMesh("M2", true);
    p.addMesh("M3", true);
    p.drawAll();
    for (const char* name : {"M1", "M2", "M3"})
        p.visibility.setVisible(findObjectByName(p.document, name), false);
    ProjectTabWidget panel(p.document, p.visibility);
    Qt::KeyboardModifiers held = Qt::ShiftModifier;
    panel.setModifierSource([&] { return held; });
    QListView* meshes = panel.view(ProjectTabWidget::MeshesPage);
    QAbstractItemModel* model = meshes->model();
    meshes->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
    meshes->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(p.visibility.shownOf(WorkspaceObject::StereoMesh), QStringList({"M1", "M2", "M3"}));
    EXPECT_EQ(p.visibility.shownOf(WorkspaceObject::PointCloud), QStringList({"S"}));
    EXPECT_EQ(model->data(model->index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(meshes->selectionModel()->selectedIndexes().isEmpty());

    // Without Shift the sparse cloud goes; the camera stays.
    held = Qt::NoModifier;
    ASSERT_TRUE(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(p.visibility.shownOf(WorkspaceObject::PointCloud).isEmpty());
    EXPECT_EQ(p.visibility.shownOf(WorkspaceObject::Camera), QStringList({"C"}));

    // A camera's box changes that camera only.
    QAbstractItemModel* cameras = panel.view(ProjectTabWidget::CamerasPage)->model();
    ASSERT_TRUE(cameras->setData(cameras->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(p.visibility.shownOf(WorkspaceObject::Camera).isEmpty());
    EXPECT_EQ(p.visibility.shownOf(WorkspaceObject::StereoMesh), QStringList({"M1", "M2", "M3"}));
}
