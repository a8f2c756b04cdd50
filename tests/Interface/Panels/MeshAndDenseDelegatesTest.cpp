// The mesh and dense point cloud delegates: their menus for each state and
// each action as one undo step.
#include <gtest/gtest.h>

#include <QThread>

#include "Interface/Panels/StereoMeshListDelegate.h"
#include "Interface/Panels/StereoMeshListModel.h"
#include "Interface/Panels/StereoPointCloudListDelegate.h"
#include "Interface/Panels/StereoPointCloudListModel.h"
#include "Interface/Panels/PanelTestSupport.h"

namespace {

using PanelTest::entries;
using PanelTest::entry;
using PanelTest::expectOneUndoStep;
using PanelTest::history;
using PanelTest::Project;
using PanelTest::UndoCheck;
using MeshPage = PanelTest::Page<StereoMeshListModel, StereoMeshListDelegate>;
using DensePage = PanelTest::Page<StereoPointCloudListModel, StereoPointCloudListDelegate>;

// Names in the document's order, so a comparison checks the order of the clouds as well as their
// number.
std::vector<std::string> denseCloudNames(const WorkspaceDocument& document)
{
    std::vector<std::string> names;
    for (const auto& cloud : document.stereoPointClouds())
        names.push_back(cloud->getName());
    return names;
}

} // namespace

// What the mesh menu holds for one or two selected meshes, structured or
// not (the entries whose tools come later are hidden).
TEST(MeshDelegate, MenuForEachSelectionAndStructure)
{
    Project p;
    p.addCamera("photo", true);
    p.addMesh("Seen", true);
    p.addMesh("Loose", false);
    p.drawAll();
    MeshPage page(p);
    // A point below the rows gives no menu.
    EXPECT_EQ(page.delegate->createContextMenu(QPoint(5, 190)), nullptr);
    struct Case {
        // A list refers to an array that lives as long as cases, which is initialised in place. A
        // list copied out of here must not be kept longer.
        std::initializer_list<int> selection;
        // The clicked row is given apart from the selection, because this menu opens without one:
        // the last case selects nothing and clicks row 1. Rename, MakeCopy, Export and Properties
        // appear just in the two cases with a single selected mesh.
        int clicked;
        const char* menu;
    } cases[] = {
        {{0}, 0, "Rename Visible[x] MakeCopy Export ComputeVolume MakeUnstructured Transform ExtractPointCloud Remove Properties"},
        {{1}, 1, "Rename Visible[x] MakeCopy Export ComputeVolume- MakeStructured Transform ExtractPointCloud Remove Properties"},
        {{0, 1}, 0, "Visible[x] ComputeVolume MakeUnstructured Transform ExtractPointCloud Remove"},
        {{}, 1, "Visible[x] ComputeVolume- MakeStructured Transform ExtractPointCloud Remove"},
    };
    for (const Case& c : cases) {
        page.select(c.selection);
        auto menu = page.menuAt(c.clicked);
        ASSERT_NE(menu, nullptr) << c.menu;
        EXPECT_EQ(entries(*menu), c.menu);
    }
    // "Visible" acts on the current mesh only.
    page.select({1, 0});
    // Both meshes are selected and the menu is opened on row 0, yet the call expected is for row
    // 1, the first one handed to select.
    entry(*page.menuAt(0), "Visible")->trigger();
    EXPECT_EQ(p.visibility.calls, std::vector<std::string>{"hide Loose"});
}

// The actions run in turn on one project. Each part either undoes its step or removes what it
// added, because the parts after it address the meshes by row.
TEST(MeshDelegate, EachActionIsOneUndoStep)
{
    Project p;
    p.addCamera("photo", true);
    p.addMesh("Seen", true);
    p.addMesh("Other", true);
    MeshPage page(p);

    page.select({0});
    // The helper leaves the step applied when it returns, so the copy can be read at index 2 right
    // after.
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "MakeCopy")->trigger(); }, "New Mesh");
    EXPECT_EQ(p.document.stereoMeshes()[2]->getName(), "Seen Copy");
    EXPECT_EQ(p.document.stereoMeshes()[2]->getProperties(), p.document.stereoMeshes()[0]->getProperties());

    page.select({2});
    // This takes the copy away again and leaves Seen and Other at rows 0 and 1.
    expectOneUndoStep(p, [&] { entry(*page.menuAt(2), "Remove")->trigger(); }, "Remove Mesh");
    page.select({0, 1});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "Remove")->trigger(); }, "Remove Meshes", UndoCheck::Elements);
    // Brings both meshes back for the parts that follow.
    p.document.undoStack()->undo();

    page.select({0});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "MakeUnstructured")->trigger(); }, "Unstructure Stereo Mesh");
    EXPECT_FALSE(p.document.stereoMeshes()[0]->getStereoMesh()->hasVisibility());
    EXPECT_EQ(page.model.data(page.model.index(0), Qt::DisplayRole).toString().toStdString(),
              p.document.stereoMeshes()[0]->getName() + " (Unstructured)");
    // Gives the mesh its visibility back. ComputeVolume below is meant to run on structured
    // meshes, as the menu marks it differently for an unstructured one.
    p.document.undoStack()->undo();

    page.select({0, 1});
    // Emptied so that the last call read below comes from the volume step and not from an earlier
    // one.
    p.viewport.calls.clear();
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "ComputeVolume")->trigger(); }, "Compute Mesh Volume");
    EXPECT_TRUE(p.document.stereoMeshes()[0]->isVolumeCurrent());
    EXPECT_EQ(p.viewport.calls.back(), "volume on");
}

// Extraction builds its step on the thread pool and pushes it on the GUI
// thread: one step adding a dense cloud per mesh, named after it.
TEST(MeshDelegate, ExtractedCloudsAreOneStepPushedOnTheGuiThread)
{
    Project p;
    p.addCamera("photo", true);
    p.addMesh("Hull", true);
    p.addMesh("Roof", false);
    MeshPage page(p);
    std::vector<bool> onGuiThread;
    // Connected without a receiver object, the lambda runs directly in the thread that emits the
    // signal. That is what makes the comparison meaningful: a queued call would run on the GUI
    // thread whatever thread had added the element.
    QObject::connect(&p.document, &WorkspaceDocument::elementAdded, [&](const WorkspaceObject&) {
        onGuiThread.push_back(QThread::currentThread() == p.document.thread());
    });
    page.select({0, 1});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "ExtractPointCloud")->trigger(); },
                      "Extract stereo point clouds");
    EXPECT_EQ(denseCloudNames(p.document), (std::vector<std::string>{"Hull point cloud", "Roof point cloud"}));
    EXPECT_TRUE(p.document.stereoPointClouds()[0]->getStereoPointCloud()->hasVisibility());
    EXPECT_EQ(p.document.stereoPointClouds()[1]->getStereoPointCloud()->getNumPoints(), 4u);
    // Four entries for two clouds: each was added twice, as happens when a step is done, undone
    // and done again.
    EXPECT_EQ(onGuiThread, (std::vector<bool>{true, true, true, true}));

    page.select({1});
    // The history is read right after the trigger, so the extraction has to be finished and pushed
    // by the time trigger returns. One mesh gives a step with a different text, and as "Roof point
    // cloud" is taken, the new cloud gets the suffix (2).
    entry(*page.menuAt(1), "ExtractPointCloud")->trigger();
    EXPECT_EQ(history(p.document).back(), "New Dense Point Cloud");
    EXPECT_EQ(p.document.stereoPointClouds()[2]->getName(), "Roof point cloud (2)");
}

// Unlike the mesh menu, this one needs a selection and goes by it instead of by the clicked row.
TEST(DenseCloudDelegate, MenuForEachSelectionAndStructure)
{
    Project p;
    p.addCamera("photo", true);
    p.addDenseCloud("Seen", true);
    p.addDenseCloud("Loose", false);
    p.drawAll();
    DensePage page(p);
    // Row 0 exists and is clicked, but with nothing selected there is no menu.
    EXPECT_EQ(page.menuAt(0), nullptr) << "no selection";
    page.select({0});
    EXPECT_EQ(page.delegate->createContextMenu(QPoint(5, 190)), nullptr) << "below the rows";
    // There is no clicked row here, since the loop opens each menu on row 0. In the second case
    // row 1 is selected all the same, and the menu describes that unstructured cloud:
    // MakeStructured is offered and Densify is missing.
    struct Case {
        std::initializer_list<int> selection;
        const char* menu;
    } cases[] = {
        {{0}, "Merge- Rename MakeCopy Visible[x] Remove Transform Export MakeUnstructured Decimate Densify ConfidenceInfo "
              "Properties"},
        {{1}, "Merge- Rename MakeCopy Visible[x] Remove Transform Export MakeStructured Decimate ConfidenceInfo- "
              "Properties"},
        {{0, 1}, "Merge Rename- MakeCopy Visible[x] Remove Export- MakeStructured ConfidenceInfo- Properties-"},
    };
    for (const Case& c : cases) {
        page.select(c.selection);
        auto menu = page.menuAt(0);
        ASSERT_NE(menu, nullptr) << c.menu;
        EXPECT_EQ(entries(*menu), c.menu);
    }
    // "Visible" acts on every selected cloud, wherever the menu was opened.
    page.select({0, 1});
    entry(*page.menuAt(1), "Visible")->trigger();
    EXPECT_EQ(p.visibility.calls, (std::vector<std::string>{"hide Seen", "hide Loose"}));
}

// As in the mesh test, the parts share one project and return it to the clouds "A" and "A Copy"
// before the next part starts. The merge comes last because its result is not undone.
TEST(DenseCloudDelegate, EachActionIsOneUndoStep)
{
    Project p;
    p.addCamera("photo", true);
    p.addDenseCloud("A", true);
    p.addDenseCloud("A Copy", true);
    DensePage page(p);

    // "A Copy" is taken: the copy is "A Copy (2)"; each copy is a step.
    page.select({0});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "MakeCopy")->trigger(); }, "New Dense Point Cloud");
    EXPECT_EQ(denseCloudNames(p.document), (std::vector<std::string>{"A", "A Copy", "A Copy (2)"}));
    EXPECT_EQ(p.document.stereoPointClouds()[2]->getProperties(), p.document.stereoPointClouds()[0]->getProperties());
    page.select({0, 1, 2});
    // The stack's index counts the steps in effect, so three copies made by one trigger must raise
    // it by three. The loop below undoes them one by one, which leaves three clouds.
    const int steps = p.document.undoStack()->index();
    entry(*page.menuAt(0), "MakeCopy")->trigger();
    EXPECT_EQ(p.document.undoStack()->index(), steps + 3);
    for (int i = 0; i < 3; ++i)
        p.document.undoStack()->undo();

    // One cloud still goes as a batch, which takes its child's text.
    page.select({2});
    // Removes "A Copy (2)", so that rows 0 and 1 are again the whole list.
    expectOneUndoStep(p, [&] { entry(*page.menuAt(2), "Remove")->trigger(); }, "Remove Dense Point Cloud");
    page.select({0, 1});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "Remove")->trigger(); }, "Remove Dense Point Clouds",
                      UndoCheck::Elements);
    p.document.undoStack()->undo();

    page.select({0, 1});
    p.viewport.calls.clear();
    // expectOneUndoStep does not fit here, as two selected clouds give two steps. The index is
    // compared instead, and two undos follow.
    const int before = p.document.undoStack()->index();
    entry(*page.menuAt(0), "MakeUnstructured")->trigger();
    EXPECT_EQ(p.document.undoStack()->index(), before + 2) << "one step per cloud";
    EXPECT_FALSE(p.document.stereoPointClouds()[1]->getStereoPointCloud()->hasVisibility());
    // The call list was emptied before the trigger, so this last call belongs to the change of
    // structure.
    EXPECT_EQ(p.viewport.calls.back(), "best");
    p.document.undoStack()->undo();
    p.document.undoStack()->undo();
    page.select({0});
    // With one cloud selected the same entry makes a single step, so the helper can check it.
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "MakeUnstructured")->trigger(); }, "Unstructure Point Cloud");
    p.document.undoStack()->undo();

    page.select({0, 1});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "Merge")->trigger(); }, "Merge Dense Point Clouds",
                      UndoCheck::Elements);
    EXPECT_EQ(denseCloudNames(p.document), std::vector<std::string>{"Merged Dense Point Cloud 1"});
    // The merged cloud takes the place of its two sources and holds the points of both, 5 + 5 =
    // 10.
    EXPECT_EQ(p.document.stereoPointClouds()[0]->getStereoPointCloud()->getNumPoints(), 10u);
}
