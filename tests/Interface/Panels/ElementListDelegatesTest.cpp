// The sparse point cloud and textured mesh delegates, and the frame every
// element delegate shares: the menus, the inline rename, the double click,
// and each action as one undo step.
#include <gtest/gtest.h>

#include <QCursor>
#include <QLineEdit>
#include <QTest>

#include "Interface/Panels/PointCloudListDelegate.h"
#include "Interface/Panels/PointCloudListModel.h"
#include "Interface/Panels/StereoTexturedMeshListDelegate.h"
#include "Interface/Panels/StereoTexturedMeshListModel.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using PanelTest::entries;
using PanelTest::entry;
using PanelTest::expectOneUndoStep;
using PanelTest::Project;
using SparsePage = PanelTest::Page<PointCloudListModel, PointCloudListDelegate>;
using TexturedPage = PanelTest::Page<StereoTexturedMeshListModel, StereoTexturedMeshListDelegate>;

// Commits the inline editor of the row with the text, as Enter does.
void renameInPlace(QAbstractItemView& view, int row, const QString& text)
{
    const QModelIndex index = view.model()->index(row, 0);
    view.setCurrentIndex(index);
    view.edit(index);
    // The open editor (closed ones wait for their deletion).
    QLineEdit* editor = nullptr;
    for (QLineEdit* line : view.viewport()->findChildren<QLineEdit*>())
        if (line->isVisible())
            editor = line;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), view.model()->data(index, Qt::EditRole).toString().section(" (", 0, 0));
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isVisible());
}

} // namespace

TEST(SparseCloudDelegate, MenuOnARowOnlyWithItsPendingEntriesHidden)
{
    Project p;
    p.addSparseCloud("Tie points");
    p.drawAll();
    SparsePage page(p);
    EXPECT_EQ(page.delegate->createContextMenu(QPoint(5, 190)), nullptr) << "below the last row";
    auto menu = page.menuAt(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), "Rename Visible[x] AdaptBoundingBox ExportCamerasAndPoints Properties");
    // The check mark follows the 3-D view while the menu is open, without
    // acting itself.
    p.visibility.setVisible(WorkspaceObject(p.document.pointClouds()[0]), false);
    EXPECT_EQ(entries(*menu), "Rename Visible[ ] AdaptBoundingBox ExportCamerasAndPoints Properties");
    EXPECT_EQ(p.visibility.calls.size(), 1u);
    page.select({0});
    entry(*menu, "Visible")->trigger();
    EXPECT_EQ(p.visibility.calls.back(), "show Tie points");
}

TEST(SparseCloudDelegate, RenameInPlaceAndFitTheBoxAreUndoSteps)
{
    Project p;
    const WorkspacePointCloudPtr cloud = p.addSparseCloud("Tie points");
    p.addTexturedMesh("Taken");
    SparsePage page(p);
    page.select({0});

    // The current name pushes nothing.
    renameInPlace(page.view, 0, "Tie points");
    EXPECT_EQ(p.document.undoStack()->count(), 0);
    expectOneUndoStep(p, [&] { renameInPlace(page.view, 0, "Cloud"); }, "Rename Point Cloud");
    EXPECT_EQ(cloud->getName(), "Cloud");
    // A taken name is made unique by the document.
    renameInPlace(page.view, 0, "Taken");
    EXPECT_EQ(cloud->getName(), "Taken (2)");

    const WorkspaceBox fitted = p.document.workspaceBox();
    p.document.setWorkspaceBox(WorkspaceBox());
    auto menu = page.menuAt(0);
    entry(*menu, "AdaptBoundingBox")->trigger();
    EXPECT_EQ(p.document.undoStack()->undoText().toStdString(), "Reset BB");
    EXPECT_EQ(p.document.workspaceBox(), fitted);
    p.document.undoStack()->undo();
    EXPECT_EQ(p.document.workspaceBox(), WorkspaceBox());
    p.document.undoStack()->redo();
    EXPECT_EQ(p.document.workspaceBox(), fitted);
}

// A double click within 20 pixels of the left edge opens nothing; further
// right it opens the current element's properties.
TEST(SparseCloudDelegate, DoubleClickOpensThePropertiesRightOfTwentyPixels)
{
    Project p;
    p.addSparseCloud("Tie points");
    SparsePage page(p);
    page.select({0});
    std::vector<std::string> opened;
    page.delegate->setTarget("Properties", [&](const WorkspaceObjectList& elements) {
        opened.push_back(elements.value(0).getObject()->getName());
    });
    const QModelIndex index = page.model.index(0);
    for (int x : {20, 21}) {
        QCursor::setPos(page.view.mapToGlobal(QPoint(x, page.pointOf(0).y())));
        emit page.view.doubleClicked(index);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"Tie points"});
    EXPECT_TRUE(ElementListDelegate::opensPropertiesAt(21));
    EXPECT_FALSE(ElementListDelegate::opensPropertiesAt(20));
}

TEST(TexturedMeshDelegate, MenuHasItsSixEntries)
{
    Project p;
    p.addTexturedMesh("Textured");
    p.drawAll();
    TexturedPage page(p);
    EXPECT_EQ(page.delegate->createContextMenu(QPoint(5, 190)), nullptr);
    page.select({0});
    auto menu = page.menuAt(0);
    EXPECT_EQ(entries(*menu), "Rename Visible[x] MakeCopy Export Remove Properties");
}

// Copies are named " Copy", then " Copy 2", " Copy 3" after the source,
// each its own undo step; one removal is the plain command, several are one
// batch.
TEST(TexturedMeshDelegate, CopyNamesAndRemovalSteps)
{
    Project p;
    p.addTexturedMesh("Model");
    p.addTexturedMesh("Other");
    TexturedPage page(p);
    page.select({0});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "MakeCopy")->trigger(); }, "New Stereo Textured Mesh");
    entry(*page.menuAt(0), "MakeCopy")->trigger();
    entry(*page.menuAt(0), "MakeCopy")->trigger();
    QStringList names;
    for (const auto& mesh : p.document.stereoTexturedMeshes())
        names << QString::fromStdString(mesh->getName());
    EXPECT_EQ(names, QStringList({"Model", "Other", "Model Copy", "Model Copy 2", "Model Copy 3"}));
    EXPECT_EQ(p.document.stereoTexturedMeshes()[2]->getProperties(),
              p.document.stereoTexturedMeshes()[0]->getProperties());

    page.select({0, 1});
    const int before = p.document.undoStack()->count();
    entry(*page.menuAt(0), "MakeCopy")->trigger();
    EXPECT_EQ(p.document.undoStack()->count(), before + 2);

    page.select({6});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(6), "Remove")->trigger(); }, "Remove Mesh");
    page.select({0, 2});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "Remove")->trigger(); }, "Remove Stereo Textured Meshes",
                      PanelTest::UndoCheck::Elements);
    EXPECT_EQ(getNumberOfStereoTexturedMeshes(p.document), 4);
}
