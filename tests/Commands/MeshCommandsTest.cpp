// Commands on meshes: the filter swap, the volume computation and the new
// mesh and textured mesh from a selection.
#include "Workspace/WorkspaceTestSupport.h"

#include "support/TempFolder.h"
#include "Commands/CommandsTestSupport.h"

#include "Workspace/WorkspaceView.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Commands/FilterStereoMeshCommand.h"
#include "Commands/RemoveStereoMeshCommand.h"
#include "Commands/RemoveStereoTexturedMeshCommand.h"
#include "Commands/RenameStereoMeshCommand.h"
#include "Commands/RenameStereoTexturedMeshCommand.h"
#include "Commands/StereoMeshNewObjCommand.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoTexturedMeshNewObjCommand.h"
#include "Commands/StereoTexturedMeshSelection.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include "Workspace/UndoStack.h"

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// Keeps just the titles handed to start, in order, and drops ticks and updates. A test reads an
// empty starts list as proof that a command ran no computation that reports progress.
struct Progress : VeskCore::ProgressBar {
    void start(const char* t, bool, bool) override { starts.push_back(t); }
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> starts;
};

// Turns three view requests into strings in call order, with the object given to showOnly left
// out. The tests in this fixture expect the list to stay empty, because the commands change the
// document and leave display to others.
struct View : WorkspaceView {
    void showOnly(const WorkspaceObject&) override { calls.push_back("showOnly"); }
    void setLightingEnabled(bool on) override { calls.push_back(on ? "lighting on" : "lighting off"); }
    void setShowMeshVolume(bool on) override { calls.push_back(on ? "volume on" : "volume off"); }
    std::vector<std::string> calls;
};

// With loose, extra vertices after the four corners (a cut must leave ten).
VeskCore::Pointer0<VeskBramor::StereoMesh> tetrahedron(int extra = 0)
{
    // Puts all 4 + extra columns at (5, 5, 5) first; the next statement overwrites the first four.
    // With extra = 10 there are 14 vertices, and the last ten belong to no triangle.
    Eigen::MatrixXd v = Eigen::MatrixXd::Constant(3, 4 + extra, 5.0);
    // Eigen's comma initialiser fills row by row, so the twelve numbers are x, y and z rows and
    // the corners are (0,0,0), (1,0,0), (0,1,0) and (0,0,1).
    v.leftCols(4) << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector t(12);
    // Three indices per triangle: 0-2-1, 0-1-3, 0-3-2 and 1-2-3, wound so that the normals point
    // outwards. Every triangle uses three of the four corners, which is what the triangle counts
    // after a cut rest on.
    t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
}

class MeshCommands_ : public ::testing::Test {
protected:
    // Hooks the recorders into the context and gives the document one mesh named "Mesh". The mesh
    // is added directly and not through a command, so a test starts with an empty history.
    MeshCommands_() : dir("meshcommands"), settings(dir.dir().string())
    {
        CommandsTest::application();
        settings.context.setProgress(&progress);
        settings.context.setViewport(&view);
        mesh = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(tetrahedron()));
        mesh->setName("Mesh");
        addStereoMesh(document, mesh);
    }
    ~MeshCommands_() override
    {
        // Runs before the members are destroyed, so that commands still holding the mesh or a
        // pointer to the document are released while both exist.
        document.undoStack()->clear();
    }
    TempFolder dir;
    ScopedSettings settings;
    Progress progress;
    View view;
    // Declared after settings, progress and view, and therefore destroyed before them: the
    // document refers to the context, and the context points at the two recorders.
    WorkspaceDocument document{settings.context};
    WorkspaceStereoMeshPtr mesh;
};

TEST_F(MeshCommands_, FilterSwapsTheSameTwoMeshes)
{
    const auto previous = mesh->getStereoMesh();
    const auto filtered = tetrahedron();
    // Each exchange is one change of the element, announced by the
    // document (which marks the project modified); nothing is renamed and
    // the view is not called.
    std::vector<std::string> seen;
    // Receiver of the three connections. It is declared after seen and so is destroyed first,
    // which ends the connections before the vector that the lambdas write to is gone.
    QObject context;
    QObject::connect(&document, &WorkspaceDocument::elementChanged, &context,
                     [&](const WorkspaceObject& e, WorkspaceDocument::ElementChange what) {
                         EXPECT_TRUE(e.isSameElement(WorkspaceObject(mesh)));
                         seen.push_back(what == WorkspaceDocument::ElementChange::Data ? "changed Data" : "other");
                     });
    QObject::connect(&document, &WorkspaceDocument::changed, &context, [&](bool v) { seen.push_back(v ? "modified" : "saved"); });
    QObject::connect(&document, &WorkspaceDocument::elementRenamed, &context, [&](const WorkspaceObject& e, QString) {
        if (e.isStereoMesh())
            seen.push_back("renamed");
    });
    document.pushCommand(new FilterStereoMeshCommand("Smooth", mesh, filtered, false));
    // Addresses are compared because both meshes hold the same tetrahedron; equal contents would
    // not tell an exchange from no exchange.
    EXPECT_EQ(mesh->getStereoMesh().get(), filtered.get());
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getStereoMesh().get(), previous.get());
    document.undoStack()->redo();
    EXPECT_EQ(mesh->getStereoMesh().get(), filtered.get());
    // Three steps (push, undo, redo) give three pairs. The order inside a pair counts too: the
    // document reports itself modified before it reports the new data.
    EXPECT_EQ(seen, (std::vector<std::string>{"modified", "changed Data", "modified", "changed Data", "modified",
                                                 "changed Data"}));
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(MeshCommands_, VolumeIsSetAndUndoRestoresThePreviousRecord)
{
    // A current volume: redo computes nothing; what is shown is the
    // pusher's business.
    const auto earlier = tetrahedron();
    // The reversed map {3, 2, 1, 0} and the volume 1.0 differ from the values pushed further down,
    // so a restored record cannot be mistaken for the new one.
    mesh->setVolume(earlier, 1.0, {3, 2, 1, 0});
    // Resets the flag that the setup may have raised, so that isChanged after the push is due to
    // the push.
    document.setChanged(false);
    // A null volume mesh means that no result is handed in. As the mesh already has a valid
    // volume, the command has nothing to compute, and no progress title may appear.
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, nullptr, 0.0, {}));
    EXPECT_TRUE(progress.starts.empty());
    EXPECT_TRUE(document.isChanged());
    EXPECT_TRUE(view.calls.empty());
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getSecondaryMesh().get(), earlier.get());
    EXPECT_EQ(mesh->getProperty("Volume"), "1.000000");
    EXPECT_TRUE(mesh->isVolumeValid());
    EXPECT_TRUE(view.calls.empty());

    // A given volume mesh is set as it is; undo brings the earlier back.
    const auto given = tetrahedron();
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, given, 0.25, {0, 1, 2, 3}));
    EXPECT_EQ(mesh->getSecondaryMesh().get(), given.get());
    EXPECT_EQ(mesh->getProperty("Volume"), "0.250000");
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getSecondaryMesh().get(), earlier.get());
    // The vertex map belongs to the record as much as the mesh and the number do; undo has to
    // bring back all three together.
    EXPECT_EQ(mesh->getVolumeVertexMap(), (std::vector<std::int32_t>{3, 2, 1, 0}));

    // Without an earlier record undo leaves none.
    mesh->clearVolume();
    // After clearVolume the state to remember is "no volume". Undo must return to a null secondary
    // mesh and an empty property, not to a volume of zero.
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, given, 0.25, {0, 1, 2, 3}));
    document.undoStack()->undo();
    EXPECT_FALSE(mesh->getSecondaryMesh());
    EXPECT_TRUE(mesh->getProperty("Volume").empty());
}

TEST_F(MeshCommands_, SelectionBecomesANewMeshAndCutIsUndone)
{
    // Replaces the fixture's four-vertex mesh. Cutting three vertices from it would leave one,
    // while 14 - 3 = 11 keeps above the minimum of ten.
    removeStereoMesh(document, mesh);
    mesh = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(tetrahedron(10)));
    mesh->setName("Mesh");
    addStereoMesh(document, mesh);
    // A copy of the matrix, not a reference, since the cut changes the vertices and they are
    // compared with this after undo.
    const Eigen::Matrix3Xd before = mesh->getStereoMesh()->vertices();
    // Builds a new selection on each call, with one mask byte for each of the 14 vertices, so that
    // no two commands share one.
    const auto firstThree = [&] {
        std::vector<std::uint8_t> mask(14, 0);
        mask[0] = mask[1] = mask[2] = 1;
        return VeskCore::Pointer0<Selection>(new StereoMeshSelection(mesh, mask));
    };
    auto* copy = new StereoMeshNewObjCommand(mesh, firstThree(), SelectionNewObjMode::Copy);
    EXPECT_EQ(copy->text(), "Mesh via copy");
    document.pushCommand(copy);
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 2);
    // Read while the command is still on the stack; the raw pointer copy is not used after the
    // history is cleared.
    const WorkspaceStereoMeshPtr created = copy->created();
    EXPECT_EQ(created->getName(), "Mesh Selection");
    EXPECT_EQ(created->getStereoMesh()->getNumVertices(), 3u);
    // Vertices 0, 1 and 2 are joined by one triangle, 0-2-1. The other three need vertex 3, which
    // is not selected, and are left out.
    EXPECT_EQ(created->getStereoMesh()->getNumTriangles(), 1u);
    EXPECT_EQ(mesh->getStereoMesh()->getNumVertices(), 14u);
    document.pushCommand(
        new StereoMeshNewObjCommand(mesh, firstThree(), SelectionNewObjMode::UntitledCopy));
    EXPECT_EQ(getStereoMeshes(document, true).back()->getName(), "Mesh Selection (2)");
    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);
    document.undoStack()->clear();

    view.calls.clear();
    auto* cut = new StereoMeshNewObjCommand(mesh, firstThree(), SelectionNewObjMode::Cut);
    EXPECT_EQ(cut->text(), "Mesh via cut");
    document.pushCommand(cut);
    EXPECT_EQ(mesh->getStereoMesh()->getNumVertices(), 11u);
    // Each of the four triangles has at least two of the vertices 0, 1 and 2, so none outlives the
    // cut, although vertex 3 and the ten loose vertices do.
    EXPECT_EQ(mesh->getStereoMesh()->getNumTriangles(), 0u);
    // Held so that redo can be checked to add this same object again and not a freshly made one.
    const WorkspaceStereoMeshPtr piece = cut->created();
    document.undoStack()->undo();
    // Exact equality in the original column order: the cut vertices must return to their old
    // indices, or the triangles would refer to the wrong corners.
    EXPECT_EQ(mesh->getStereoMesh()->vertices(), before);
    EXPECT_EQ(mesh->getStereoMesh()->getNumTriangles(), 4u);
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);
    document.undoStack()->redo();
    EXPECT_EQ(mesh->getStereoMesh()->getNumVertices(), 11u);
    EXPECT_EQ(getStereoMeshes(document, true).back().get(), piece.get());
    // Nothing is shown or hidden by the command.
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(MeshCommands_, TexturedSelectionKeepsTheSelectedVerticesWithTheirCoordinates)
{
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> engine(new VeskBramor::StereoTexturedMesh);
    // Ten loose vertices after the corners: the cut leaves eleven.
    engine->mVertices = tetrahedron(10)->vertices();
    // Taken from the fixture's small mesh. Its indices run from 0 to 3, so they fit the 14
    // vertices here as well.
    engine->mTriangles = mesh->getStereoMesh()->triangles();
    engine->mNormals = Eigen::MatrixXf::Zero(3, 14);
    engine->mTexCoords = Eigen::MatrixXf::Constant(2, 14, 0.9f);
    // Filled by rows: 0.1 to 0.4 are the first coordinates and 0.5 to 0.8 the second, so vertex 1
    // has (0.2, 0.6). The loose vertices keep 0.9 and stand apart from the corners.
    engine->mTexCoords.leftCols(4) << 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f;
    WorkspaceStereoTexturedMeshPtr textured(new WorkspaceStereoTexturedMesh(engine));
    textured->setName("Textured");
    addStereoTexturedMesh(document, textured);
    // A full copy is needed because the cut edits engine in place.
    const VeskBramor::StereoTexturedMesh original(*engine);

    // Vertex 0 goes: only the triangle of 1, 2 and 3 stays, renumbered.
    std::vector<std::uint8_t> mask(14, 0);
    mask[1] = mask[2] = mask[3] = 1;
    VeskCore::Pointer0<Selection> selection(new StereoTexturedMeshSelection(textured, mask));
    auto* cut = new StereoTexturedMeshNewObjCommand(textured, selection, SelectionNewObjMode::Cut);
    EXPECT_EQ(cut->text(), "Mesh via cut");
    document.pushCommand(cut);
    const auto& piece = *cut->created()->getStereoTexturedMesh();
    EXPECT_EQ(cut->created()->getName(), "Textured Selection");
    EXPECT_EQ(piece.getNumVertices(), 3u);
    ASSERT_EQ(piece.getNumTriangles(), 1u);
    // The old vertices 1, 2 and 3 become 0, 1 and 2, so triangle 1-2-3 turns into 0-1-2. Texture
    // column 0 of the piece is then the old column 1.
    EXPECT_EQ(piece.mTriangles, (VeskBramor::StereoTexturedMesh::IndexColumn(3) << 0, 1, 2).finished());
    EXPECT_EQ(piece.mTexCoords.col(0), original.mTexCoords.col(1));
    EXPECT_EQ(engine->getNumVertices(), 11u);
    document.undoStack()->undo();
    EXPECT_EQ(engine->mVertices, original.mVertices);
    EXPECT_EQ(engine->mTriangles, original.mTriangles);
    EXPECT_EQ(engine->mTexCoords, original.mTexCoords);
    EXPECT_EQ(document.stereoTexturedMeshes().size(), 1);
}

TEST_F(MeshCommands_, RemovalTakesTheControlPointsOnTheMeshAndRenamesMergePerKind)
{
    WorkspaceControlPointPtr onMesh(new WorkspaceControlPoint), elsewhere(new WorkspaceControlPoint);
    onMesh->setName("On mesh");
    onMesh->setRelatedObject(WorkspaceObject(mesh));
    elsewhere->setName("Elsewhere");
    addControlPoint(document, onMesh);
    addControlPoint(document, elsewhere);
    auto* remove = new RemoveStereoMeshCommand(&document, mesh);
    EXPECT_EQ(remove->text(), "Remove Mesh");
    document.pushCommand(remove);
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 0);
    ASSERT_EQ(document.controlPoints().size(), 1);
    EXPECT_EQ(document.controlPoints()[0].get(), elsewhere.get());
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);
    EXPECT_EQ(document.controlPoints().size(), 2);
    // The command hands its control points back on undo. The pointer is still good here because an
    // undone command stays on the stack for redo.
    EXPECT_TRUE(remove->removedControlPoints().isEmpty());
    document.undoStack()->clear();

    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> engine(new VeskBramor::StereoTexturedMesh);
    WorkspaceStereoTexturedMeshPtr textured(new WorkspaceStereoTexturedMesh(engine));
    textured->setName("Textured");
    addStereoTexturedMesh(document, textured);
    document.pushCommand(new RenameStereoMeshCommand(&document, mesh, "First"));
    // Merges with the rename before it, so one undo leads from "Second" straight to "Mesh" without
    // stopping at "First".
    document.pushCommand(new RenameStereoMeshCommand(&document, mesh, "Second"));
    // The same id, another kind: no merge.
    document.pushCommand(new RenameStereoTexturedMeshCommand(&document, textured, "Third"));
    // Three pushes make two entries: the two mesh renames share one, and the textured mesh has its
    // own.
    EXPECT_EQ(document.undoStack()->count(), 2);
    document.undoStack()->undo();
    EXPECT_EQ(textured->getName(), "Textured");
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getName(), "Mesh");

    document.pushCommand(new RemoveStereoTexturedMeshCommand(&document, textured));
    EXPECT_TRUE(document.stereoTexturedMeshes().isEmpty());
    document.undoStack()->undo();
    EXPECT_EQ(document.stereoTexturedMeshes().size(), 1);
}

} // namespace
