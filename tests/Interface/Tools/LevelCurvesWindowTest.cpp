// The contour-lines window from its Tools menu slot on a real screen: its
// starting planes follow the project's box, and OK adds the cone's curves.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QTest>

#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Sections/SectionsDrawingDialog.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ConditionWait.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

class LevelCurvesWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    LevelCurvesWindow_() { showWindow(); }
    ~LevelCurvesWindow_() override { document.cleanup(); }
    // The window from its Tools menu slot, shown; null when it does not open.
    LevelCurvesDialog* openLevelCurves()
    {
        auto* tools = qobject_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
        if (!tools)
            return nullptr;
        tools->showLevelCurvesDialog();
        auto* dialog = window->findChild<LevelCurvesDialog*>();
        return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }
};

// The cone z = 10 - r + lift over r in [0, 10] (30 rings of 128 vertices).
WorkspaceStereoMeshPtr levelCurvesWindowCone(double lift = 0)
{
    const int rings = 30, segments = 128;
    Eigen::MatrixXd v(3, 1 + rings * segments);
    v.col(0) << 0, 0, 10;
    for (int k = 1; k <= rings; ++k)
        for (int s = 0; s < segments; ++s) {
            const double r = 10.0 * k / rings, a = 2 * M_PI * s / segments;
            v.col(1 + (k - 1) * segments + s) << r * std::cos(a), r * std::sin(a), 10 - r;
        }
    std::vector<std::uint32_t> t;
    const auto at = [&](int k, int s) { return static_cast<std::uint32_t>(1 + (k - 1) * segments + s % segments); };
    for (int s = 0; s < segments; ++s)
        t.insert(t.end(), {0u, at(1, s), at(1, s + 1)});
    for (int k = 1; k < rings; ++k)
        for (int s = 0; s < segments; ++s)
            t.insert(t.end(), {at(k, s), at(k + 1, s), at(k + 1, s + 1), at(k, s), at(k + 1, s + 1), at(k, s + 1)});
    VeskBramor::StereoMesh::IndexVector triangles =
        Eigen::Map<VeskBramor::StereoMesh::IndexVector>(t.data(), static_cast<Eigen::Index>(t.size()));
    v.row(2).array() += lift;
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, triangles, {}, nullptr, false, false, false, true))));
    mesh->setName("Cone");
    return mesh;
}

} // namespace

TEST_F(LevelCurvesWindow_, TheSlotOpensTheWindowAndOkAddsTheConesCurves)
{
    addStereoMesh(document, levelCurvesWindowCone());
    const int steps = document.undoStack()->count();
    auto* dialog = openLevelCurves();
    ASSERT_TRUE(dialog) << "no contour-lines window";
    EXPECT_EQ(dialog->windowTitle(), "Contour Lines");
    EXPECT_EQ(dialog->targetBox()->currentText(), "Cone");
    // While it shows, the menu bar and the tool bars that act on the view
    // are off; Help and Export stay.
    EXPECT_FALSE(window->menuBar()->isEnabled());
    for (int id : {MainWindow::FilesToolBarId, MainWindow::EditToolBarId, MainWindow::UtilsToolBarId,
                   MainWindow::ToolsToolBarId, MainWindow::SceneToolBarId, MainWindow::ProjectToolBarId})
        EXPECT_FALSE(window->toolBar(id)->isEnabled()) << id;
    EXPECT_TRUE(window->toolBar(MainWindow::HelpToolBarId)->isEnabled());
    EXPECT_TRUE(window->toolBar(MainWindow::ExportToolBarId)->isEnabled());
    // Right after showing: Step = |Max - Min| / 4, Depth = Step / 4, 5 planes.
    const double range =
        dialog->field(LevelCurvesDialog::Field::Max)->value() - dialog->field(LevelCurvesDialog::Field::Min)->value();
    EXPECT_NEAR(dialog->field(LevelCurvesDialog::Field::Step)->value(), range / 4, 1e-3);
    EXPECT_NEAR(dialog->field(LevelCurvesDialog::Field::Depth)->value(), range / 16, 1e-3);
    EXPECT_EQ(dialog->sectionsBox()->value(), 5);
    InterfaceTest::screenshot(*dialog, "level-curves");

    // Planes at 2, 4, 6 and 8 over the whole cone.
    dialog->field(LevelCurvesDialog::Field::Min)->setValue(2);
    dialog->field(LevelCurvesDialog::Field::Max)->setValue(8);
    dialog->field(LevelCurvesDialog::Field::Step)->setValue(2);
    ASSERT_EQ(dialog->sectionsBox()->value(), 4);
    ASSERT_EQ(dialog->track().size(), 4u);
    const QPointer<LevelCurvesDialog> gone(dialog);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); })) << "not closed";
    EXPECT_TRUE(window->menuBar()->isEnabled());
    EXPECT_TRUE(window->toolBar(MainWindow::SceneToolBarId)->isEnabled());
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    const auto drawings = document.drawingElements();
    ASSERT_EQ(drawings.size(), 4);
    EXPECT_EQ(drawings[0]->getName(), "Level Curve 2");
    EXPECT_EQ(drawings[3]->getName(), "Level Curve 8");
}

// The starting levels of a model between -4.881 and 5.119: a round step
// (2.5 for the four intervals of its 10 up) and its multiples inside.
TEST_F(LevelCurvesWindow_, TheStartingLevelsAreMultiplesOfARoundStep)
{
    addStereoMesh(document, levelCurvesWindowCone(-4.881));
    auto* dialog = openLevelCurves();
    ASSERT_TRUE(dialog) << "no contour-lines window";
    EXPECT_DOUBLE_EQ(dialog->field(LevelCurvesDialog::Field::Step)->value(), 2.5);
    EXPECT_DOUBLE_EQ(dialog->field(LevelCurvesDialog::Field::Min)->value(), -2.5);
    EXPECT_DOUBLE_EQ(dialog->field(LevelCurvesDialog::Field::Max)->value(), 5.0);
    EXPECT_DOUBLE_EQ(dialog->field(LevelCurvesDialog::Field::Depth)->value(), 0.625);
    ASSERT_EQ(dialog->track().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(dialog->track()[i].centre.z(), -2.5 + 2.5 * double(i), 1e-12) << i;
    dialog->reject();
}

// A dense cloud goes with the planes to the sections drawing window: the
// window gets the cloud's slices, OK waits while it is open, and closing it
// without an import keeps the contour-lines window open and adds nothing.
TEST_F(LevelCurvesWindow_, ADenseCloudOpensTheDrawingWindowWithThePlanes)
{
    addSampleElements();
    addStereoMesh(document, levelCurvesWindowCone());
    const int steps = document.undoStack()->count();
    QPointer<LevelCurvesDialog> dialog = openLevelCurves();
    ASSERT_TRUE(dialog);
    const QString cloud = QString::fromStdString(getStereoPointClouds(document, true).front()->getName());
    ASSERT_EQ(dialog->targetBox()->count(), 2) << "the cloud, then the cone";
    EXPECT_EQ(dialog->targetBox()->currentText(), "Cone");
    dialog->targetBox()->setCurrentIndex(dialog->targetBox()->findText(cloud));
    ASSERT_FALSE(dialog->track().empty());

    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QPointer<SectionsDrawingDialog> drawing;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        drawing = window->findChild<SectionsDrawingDialog*>();
        return drawing && drawing->isVisible();
    })) << "no drawing window";
    EXPECT_FALSE(ok->isEnabled());
    ASSERT_EQ(drawing->slicePlanes().size(), dialog->track().size());
    for (std::size_t i = 0; i < dialog->track().size(); ++i)
        EXPECT_LT((drawing->slicePlanes()[i].centre - dialog->track()[i].centre).norm(), 1e-9);

    drawing->reject();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return ok->isEnabled(); }));
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(document.undoStack()->count(), steps);
    dialog->reject();
}

// A textured mesh is listed after the meshes and cut like one: the same
// cone, textured and alone in the project, chosen from the Tools menu,
// gives one curve per plane, named by its height.
TEST_F(LevelCurvesWindow_, ATexturedMeshIsListedAndCut)
{
    const auto cone = levelCurvesWindowCone()->getStereoMesh();
    MobImage<unsigned char> texture(4, 4, 3, 1, 128);
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh(
        Eigen::MatrixXd(cone->vertices()), cone->triangles(), Eigen::MatrixXf::Zero(2, cone->vertices().cols()),
        Eigen::MatrixXf(), texture));
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(textured));
    element->setName("Textured cone");
    addStereoTexturedMesh(document, element);
    // Alone in the project, it enables the entry, which opens the window.
    auto* tools = qobject_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    ASSERT_TRUE(tools);
    QAction* entry = tools->action("LevelCurves");
    ASSERT_TRUE(entry->isEnabled()) << entry->toolTip().toStdString();
    chooseFromMenu(tools, entry);
    auto* dialog = window->findChild<LevelCurvesDialog*>();
    ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog)) << "no contour-lines window";
    InterfaceTest::screenshot(*dialog, "level-curves-textured");
    ASSERT_EQ(dialog->targetBox()->count(), 1);
    EXPECT_EQ(dialog->targetBox()->currentText(), "Textured cone");

    dialog->field(LevelCurvesDialog::Field::Min)->setValue(2);
    dialog->field(LevelCurvesDialog::Field::Max)->setValue(8);
    dialog->field(LevelCurvesDialog::Field::Step)->setValue(3);
    ASSERT_EQ(dialog->track().size(), 3u);
    const QPointer<LevelCurvesDialog> gone(dialog);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); })) << "not closed";
    const auto drawings = document.drawingElements();
    ASSERT_EQ(drawings.size(), 3);
    EXPECT_EQ(drawings[1]->getName(), "Level Curve 5");
}
