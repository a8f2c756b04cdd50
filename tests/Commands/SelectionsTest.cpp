// Selections of several elements, merging and the selection manager.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "Commands/CommandsTestSupport.h"
#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshSelection.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceTestSupport.h"
#include "Workspace/WorkspaceView.h"
#include "support/TempFolder.h"

namespace {

using SelPtr = VeskCore::Pointer0<Selection>;

// Stands in for the engine's cameras: only their addresses are compared.
std::array<int, 3> selCameraStorage;
// The index must be 0, 1 or 2, the size of the storage. The result is an address of an int, so a
// test may compare or sort such pointers but must not follow them.
DozuViD::Camera* selCamera(int i) { return reinterpret_cast<DozuViD::Camera*>(&selCameraStorage[i]); }

// A selection of count items that sees the given cameras and records the
// calls it receives.
class SelRecording : public Selection {
public:
    // The log is borrowed, so it has to outlive the selection's last call. Several selections may
    // share one log, which then shows the order of calls across all of them. A null log turns
    // recording off.
    SelRecording(int count, std::vector<DozuViD::Camera*> cameras, std::vector<std::string>* log = nullptr,
                 bool deletable = true)
        : mCameras(std::move(cameras)), mLog(log), mDeletable(deletable)
    {
        // Every entry is set to 1, so the mask stands for count selected items. This is what makes
        // parts built with 5 and 7 add up to 12 below.
        mMask.assign(static_cast<std::size_t>(count), 1);
    }
    Kind kind() const override { return SparsePointCloud; }
    bool canDelete() const override { return mDeletable; }
    void clear() override { record("clear"); }
    void invert() override { record("invert"); }
    std::vector<DozuViD::Camera*> visibleCameras() const override { return mCameras; }
    // The other selection is ignored and false is returned each time, so a caller that stops only
    // at a successful merge goes on to ask the next part.
    bool merge(const Selection*, bool add) override
    {
        record(add ? "merge add" : "merge subtract");
        return false;
    }

private:
    void record(const char* what)
    {
        if (mLog)
            mLog->push_back(what);
    }
    std::vector<DozuViD::Camera*> mCameras;
    std::vector<std::string>* mLog;
    bool mDeletable;
};

// Builds a unit square from two triangles that share the edge between vertices 0 and 2. It has
// four vertices, which is why the masks used with it have four entries.
VeskCore::Pointer0<VeskBramor::StereoMesh> selQuadMesh()
{
    Eigen::MatrixXd v(3, 4);
    // Eigen fills the matrix row by row: all x values, then all y, then all z. Each column is
    // therefore one vertex: (0,0,0), (1,0,0), (1,1,0) and (0,1,0).
    v << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    VeskBramor::StereoMesh::IndexVector t(6);
    t << 0, 1, 2, 0, 2, 3;
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
}

// Each call creates its own mesh and element. Two elements made here have the same geometry and
// differ only in identity and name, so a refused merge between them cannot be due to their shape.
WorkspaceStereoMeshPtr selMeshElement(const char* name)
{
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(selQuadMesh()));
    mesh->setName(name);
    return mesh;
}

} // namespace

TEST(Selections_, EmptySelectionSelectsNothingAndIgnoresEveryOperation)
{
    EmptySelection empty;
    EXPECT_EQ(empty.kind(), Selection::Empty);
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_FALSE(empty.canDelete());
    empty.clear();
    empty.deleteItems();
    empty.restoreItems();
    empty.invert();
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_TRUE(empty.visibleCameras().empty());
    EmptySelection other;
    EXPECT_FALSE(empty.merge(&other, true));
}

TEST(Selections_, MultipleSelectionSumsCountsAndForwardsToEveryPart)
{
    MultipleSelection none;
    EXPECT_EQ(none.kind(), Selection::Multiple);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_TRUE(none.visibleCameras().empty());

    std::vector<std::string> log;
    // Camera 1 is given to both parts, so joining the two lists without removing duplicates would
    // give four cameras instead of three.
    MultipleSelection both({SelPtr(new SelRecording(5, {selCamera(0), selCamera(1)}, &log)),
                            SelPtr(new SelRecording(7, {selCamera(1), selCamera(2)}, &log))});
    EXPECT_EQ(both.count(), 12u);
    EXPECT_TRUE(both.canDelete());
    both.clear();
    both.invert();
    // Every part is asked to merge even though none does.
    EXPECT_FALSE(both.merge(&none, false));
    // The calls come in groups because each operation reaches both parts before the next one
    // starts. Equal entries do not tell which of the two parts was called first.
    EXPECT_EQ(log, (std::vector<std::string>{"clear", "clear", "invert", "invert", "merge subtract",
                                             "merge subtract"}));

    // A camera that sees both parts is listed once.
    auto cameras = both.visibleCameras();
    // Both lists are sorted by address so that the test does not depend on the order in which the
    // cameras are returned.
    std::sort(cameras.begin(), cameras.end());
    std::vector<DozuViD::Camera*> expected{selCamera(0), selCamera(1), selCamera(2)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cameras, expected);

    // One part that cannot be deleted is enough to block deletion of the whole selection.
    MultipleSelection blocked({SelPtr(new SelRecording(5, {})), SelPtr(new SelRecording(1, {}, nullptr, false))});
    EXPECT_FALSE(blocked.canDelete());
}

TEST(Selections_, MergeFoldsSelectionsOfTheSameElementOnly)
{
    QCoreApplication& app = CommandsTest::application();
    (void)app;
    const WorkspaceStereoMeshPtr mesh = selMeshElement("Mesh");
    const WorkspaceStereoMeshPtr otherMesh = selMeshElement("Other");
    using Mask = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        WorkspaceStereoMeshPtr element;
        Mask otherMask;
        bool add;
        bool merged;
        Mask result;
    };
    // The part starts as {1, 1, 0, 0}. Adding {0, 1, 1, 0} is an entrywise or and gives {1, 1, 1,
    // 0}; subtracting {1, 0, 0, 0} clears the first entry and gives {0, 1, 0, 0}. In the two
    // refused cases the result equals the start, since a refusal must not leave a partial change,
    // even when only the mask length differs.
    const std::vector<Case> cases = {
        {"add on the same mesh", mesh, {0, 1, 1, 0}, true, true, {1, 1, 1, 0}},
        {"subtract on the same mesh", mesh, {1, 0, 0, 0}, false, true, {0, 1, 0, 0}},
        {"another mesh", otherMesh, {0, 1, 1, 0}, true, false, {1, 1, 0, 0}},
        {"another length", mesh, {0, 1, 1}, true, false, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one merge cannot affect the next.
        MultipleSelection multiple({SelPtr(new StereoMeshSelection(mesh, {1, 1, 0, 0}))});
        StereoMeshSelection other(c.element, c.otherMask);
        EXPECT_EQ(multiple.merge(&other, c.add), c.merged);
        EXPECT_EQ(multiple.members().front()->mask(), c.result);
    }

    // A multiple selection is never merged into a part.
    MultipleSelection multiple({SelPtr(new StereoMeshSelection(mesh, {1, 0, 0, 0}))});
    MultipleSelection gesture({SelPtr(new StereoMeshSelection(mesh, {0, 1, 0, 0}))});
    EXPECT_FALSE(multiple.merge(&gesture, true));

    StereoMeshSelection inverted(mesh, {1, 0, 0, 1});
    inverted.invert();
    EXPECT_EQ(inverted.mask(), (Mask{0, 1, 1, 0}));
    EXPECT_EQ(inverted.kind(), Selection::Mesh);
}

TEST(Selections_, ManagerClearsInvertsAndCombinesGestures)
{
    CommandsTest::application();
    const WorkspaceStereoMeshPtr mesh = selMeshElement("Mesh");
    const WorkspaceStereoMeshPtr otherMesh = selMeshElement("Other");
    SelectionManager manager;
    int notified = 0;
    // The counter is never reset, so each expected value below is a running total that depends on
    // all earlier calls.
    manager.addObserver([&] { ++notified; });
    EXPECT_EQ(manager.selection()->kind(), Selection::Empty);

    // Inverting nothing changes nothing but still tells the observers.
    manager.invertSelection();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(manager.selection()->kind(), Selection::Empty);

    const auto gesture = [](const WorkspaceStereoMeshPtr& element, std::vector<std::uint8_t> mask) {
        VeskCore::Pointer0<MultipleSelection> g(new MultipleSelection);
        g->add(SelPtr(new StereoMeshSelection(element, mask)));
        return g;
    };
    // Adding to nothing replaces.
    const auto first = gesture(mesh, {1, 0, 0, 0});
    manager.combine(first, SelectionManager::Mode::Add);
    // The pointers are compared because the manager keeps the very object it was given. That lets
    // the checks below read merged results through first.
    EXPECT_EQ(manager.selection().get(), first.get());
    EXPECT_EQ(notified, 2);

    // Adding on the same element merges in place, without telling anyone.
    manager.combine(gesture(mesh, {0, 0, 1, 0}), SelectionManager::Mode::Add);
    EXPECT_EQ(manager.selection().get(), first.get());
    EXPECT_EQ(first->count(), 2u);
    EXPECT_EQ(notified, 2);
    manager.combine(gesture(mesh, {1, 0, 0, 0}), SelectionManager::Mode::Subtract);
    // The earlier add left {1, 0, 1, 0}, and taking away {1, 0, 0, 0} leaves only the third entry.
    EXPECT_EQ(first->members().front()->mask(), (std::vector<std::uint8_t>{0, 0, 1, 0}));

    // A gesture on elements absent from the current selection replaces it.
    const auto elsewhere = gesture(otherMesh, {0, 1, 0, 0});
    manager.combine(elsewhere, SelectionManager::Mode::Add);
    EXPECT_EQ(manager.selection().get(), elsewhere.get());
    const auto replacing = gesture(otherMesh, {0, 0, 0, 1});
    manager.combine(replacing, SelectionManager::Mode::Replace);
    EXPECT_EQ(manager.selection().get(), replacing.get());
    // One notice came from the inversion and one from each of the three replacements; the two
    // merges in place added none.
    EXPECT_EQ(notified, 4);

    manager.invertSelection();
    EXPECT_EQ(replacing->members().front()->mask(), (std::vector<std::uint8_t>{1, 1, 1, 0}));

    std::vector<std::string> log;
    manager.setSelection(SelPtr(new SelRecording(3, {}, &log)));
    manager.clearSelection();
    EXPECT_EQ(log, std::vector<std::string>{"clear"});
    EXPECT_EQ(manager.selection()->kind(), Selection::Empty);
}

namespace {
// Counts requests to clear the selection instead of acting on them.
struct SelView : WorkspaceView {
    void clearSelection() override { ++cleared; }
    int cleared = 0;
};
} // namespace

TEST(Selections_, DeletingTheCurrentSelectionIsOneUndoStepOrARefusal)
{
    CommandsTest::application();
    VeskTest::TempFolder dir("selectiondelete");
    WorkspaceTest::ScopedSettings settings(dir.dir().string());
    RecordingPrompts prompts;
    SelView view;
    settings.context.setPrompts(&prompts);
    settings.context.setViewport(&view);
    // Declared after the prompts and the view, so it is destroyed while both still exist.
    WorkspaceDocument document(settings.context);
    // A 4 x 4 grid of vertices.
    Eigen::MatrixXd v(3, 16);
    // Nine squares of two triangles with three corners each need 54 indices.
    VeskBramor::StereoMesh::IndexVector t(54);
    for (int i = 0; i < 16; ++i)
        v.col(i) << i % 4, i / 4, 0;
    for (int q = 0, k = 0; q < 9; ++q) {
        // Lower corner of square q, with four vertices to a row. For q = 4 this is 1 + 1 * 4 = 5,
        // and the triangles are 5, 6, 10 and 5, 10, 9.
        const std::uint32_t a = static_cast<std::uint32_t>(q % 3 + q / 3 * 4);
        for (std::uint32_t corner : {a, a + 1, a + 5, a, a + 5, a + 4})
            t(k++) = corner;
    }
    const WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    addStereoMesh(document, mesh);
    SelectionManager manager;

    // Nothing selected: refused with a message, nothing pushed.
    manager.deleteCurrentSelection(document);
    EXPECT_EQ(prompts.lines, std::vector<std::string>{"question Error"});
    EXPECT_EQ(document.undoStack()->count(), 0);

    // All but 9 vertices: refused.
    std::vector<std::uint8_t> mask(16, 1);
    // An entry of 1 marks a vertex to delete. Clearing the first 9 leaves 7 marked, so 9 of 16
    // would remain.
    std::fill(mask.begin(), mask.begin() + 9, 0);
    manager.setSelection(SelPtr(new StereoMeshSelection(mesh, mask)));
    manager.deleteCurrentSelection(document);
    EXPECT_EQ(prompts.lines.size(), 2u);
    EXPECT_EQ(document.undoStack()->count(), 0);

    // All but 10: deleted with their triangles, and back in their places.
    const Eigen::MatrixXd before = mesh->getStereoMesh()->vertices();
    const auto triangles = mesh->getStereoMesh()->getNumTriangles();
    // Unmarking one more vertex leaves 10 to 15 marked and 10 remaining, the smallest remainder
    // shown to be accepted.
    mask[9] = 0;
    manager.setSelection(SelPtr(new StereoMeshSelection(mesh, mask)));
    manager.deleteCurrentSelection(document);
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(mesh->getStereoMesh()->getNumVertices(), 10u);
    EXPECT_EQ(manager.selection()->kind(), Selection::Empty);
    document.undoStack()->undo();
    // The comparison is exact and by position, so undo must put each vertex back in its old
    // column, not just restore the number of vertices.
    EXPECT_TRUE(mesh->getStereoMesh()->vertices() == before);
    EXPECT_EQ(mesh->getStereoMesh()->getNumTriangles(), triangles);
    // The manager and the mesh handle are declared after the document and go first, so the stack
    // is emptied while they still exist.
    document.undoStack()->clear();
}
