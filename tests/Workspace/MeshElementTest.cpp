// The mesh element: its record by version tag, its volume record and its
// place in the project file and the document.
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceSerializer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// loadRecords gets a version tag with the bytes, and the tag decides which fields the reader
// expects, so the record in each block ends where that version's record ends. The objects taken
// from the stream are deleted by the test itself, since getObjectAt hands out a plain pointer.
TEST(MeshRecord, FieldsByTagAndTheSilhouetteFlag)
{
    {
        Bytes old;
        // A 0408 record has no property list after this i32. The load must then leave the
        // properties empty and must not read on for a count that is not there.
        old.head(".WorkspaceStereoMesh", 1, "Mesh").i32(0);
        auto stream = loadRecords("Pelvar_0408", old.data);
        ASSERT_NE(stream, nullptr);
        auto* mesh = dynamic_cast<WorkspaceStereoMesh*>(stream->getObjectAt(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->getProperties().empty());
        EXPECT_FALSE(mesh->getSecondaryMesh());
        // The capture starts after the load, so the warning checked below comes from the query. A
        // mesh without the property counts as made from silhouettes.
        LogCapture log;
        EXPECT_TRUE(mesh->usedShapeFromSilhouette());
        EXPECT_TRUE(log.contains("Warning: field UsedShapeFromSilhouette not found, defaulting to true"));
        delete mesh;
    }
    {
        // From 0410 the properties, from 0422 the volume fields.
        Bytes middle;
        // The text "True" reads as false, while "1" in the next block reads as true. Code that
        // writes this property has to write the digit.
        middle.head(".WorkspaceStereoMesh", 1, "Mesh").i32(0).u32(1).text("UsedShapeFromSilhouette").text("True");
        auto stream = loadRecords("Pelvar_0415", middle.data);
        ASSERT_NE(stream, nullptr);
        auto* mesh = dynamic_cast<WorkspaceStereoMesh*>(stream->getObjectAt(0));
        EXPECT_FALSE(mesh->usedShapeFromSilhouette());
        // The two volume fields take eight bytes here: one i32, and the i32 count of a vertex map
        // that is empty. A map with entries would add to that.
        EXPECT_EQ(mesh->getStreamingSize("Pelvar_0415") + 8, mesh->getStreamingSize("Pelvar_0422"));
        delete mesh;
    }
    Bytes current;
    // Behind the one property come an i32 of 0, the map's count 3 and its three entries. The
    // largest int32 comes back unchanged, so the load neither clamps the entries nor checks them
    // against a vertex count.
    current.head(".WorkspaceStereoMesh", 1, "Mesh").i32(0).u32(1).text("UsedShapeFromSilhouette").text("1")
        .i32(0).i32(3).i32(5).i32(2147483647).i32(0);
    auto stream = loadRecords("Pelvar_0430", current.data);
    ASSERT_NE(stream, nullptr);
    auto* mesh = dynamic_cast<WorkspaceStereoMesh*>(stream->getObjectAt(0));
    EXPECT_TRUE(mesh->usedShapeFromSilhouette());
    EXPECT_EQ(mesh->getVolumeVertexMap(), (std::vector<std::int32_t>{5, 2147483647, 0}));
    delete mesh;

    Bytes lying;
    // The count claims 0x40000000 entries, which at four bytes each would be 4 GiB, and not one
    // byte follows. The whole load must give null, not a mesh with a short or zero-filled map.
    lying.head(".WorkspaceStereoMesh", 1, "Mesh").i32(0).u32(0).i32(0).i32(0x40000000);
    EXPECT_EQ(loadRecords("Pelvar_0430", lying.data), nullptr);
}

VeskCore::Pointer0<VeskBramor::StereoMesh> tetrahedron(const std::string& name, bool withVisibility)
{
    Eigen::MatrixXd v(3, 4);
    // The comma initializer fills row by row, but each vertex is a column: the origin, then the
    // unit points on x, y and z.
    v << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector t(12);
    // Three consecutive indices make a triangle, wound so that its normal points outwards. For 0,
    // 2, 1 the edges (0,1,0) and (1,0,0) give the normal (0,0,-1), away from the vertex at z = 1.
    t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
    mesh->setName(name);
    // One camera and one group listing index 0 are enough for hasVisibility. The camera lives only
    // in the mesh's own list, and the count of orphan cameras in the round trip below depends on
    // that.
    if (withVisibility) {
        mesh->cameraList().emplace_back(new DozuViD::Camera);
        mesh->visibilityGroups() = {{0}};
    }
    return mesh;
}

TEST(MeshVolume, RecordFollowsTheGeometry)
{
    WorkspaceStereoMesh mesh(tetrahedron("Mesh", false));
    mesh.setProperty("Volume", "old");
    // Pushing straight into the list goes past setProperty, so the name Volume is there twice.
    // After setVolume and clearVolume no copy may be left, or a stale volume would show up again.
    mesh.getProperties().push_back({"Volume", "twice"});
    mesh.setVolume(tetrahedron("Closed", false), 2.5, {0, 1, 2, 3});
    // The number is stored as text with six decimals, so a volume read back from the property has
    // lost the digits beyond them.
    EXPECT_EQ(mesh.getProperty("Volume"), "2.500000");
    EXPECT_EQ(mesh.getProperty("VolumeSha").size(), 64u);
    EXPECT_TRUE(mesh.isVolumeValid());
    // The x of the last vertex goes from 0 to 1e-12. Validity compares a fingerprint of the exact
    // coordinates and has no tolerance, so even this step makes the stored volume stale.
    mesh.getStereoMesh()->vertices()(0, 3) += 1e-12;
    EXPECT_FALSE(mesh.isVolumeValid());
    mesh.clearVolume();
    EXPECT_FALSE(ElementPropertyList::has(mesh.getProperties(), "Volume"));
    EXPECT_FALSE(ElementPropertyList::has(mesh.getProperties(), "VolumeSha"));
    EXPECT_FALSE(mesh.getSecondaryMesh());
    EXPECT_TRUE(mesh.getVolumeVertexMap().empty());
    // The fingerprint is SHA-256 of the coordinates alone.
    WorkspaceStereoMesh empty(VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh));
    EXPECT_EQ(empty.computeMeshSha(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class MeshProject_ : public ::testing::Test {
protected:
    MeshProject_() : dir("meshproject"), settings(dir.dir().string()) {}
    TempFolder dir;
    // Members are built in the order they are declared. The settings take the folder's path, so
    // the folder has to come first, and it is also destroyed last.
    ScopedSettings settings;
};

TEST_F(MeshProject_, MeshesRoundTripAndJoinTheDocument)
{
    FakeDocument scene{&settings.context};
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(tetrahedron("Mesh", true), {{"UsedShapeFromSilhouette", "0"}}));
    mesh->setVolume(tetrahedron("Closed", false), 0.1666, {0, 1, 2, 3});
    scene.meshes.append(mesh);
    scene.meshes.append(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(tetrahedron("Model", false))));
    // The saves and the load all take this one pointer, and the test owns the stream they leave in
    // it. It is deleted once, after the last save.
    std::ifstream* stream = nullptr;
    const std::string first = dir.path("first.cvn"), second = dir.path("second.cvn");
    ASSERT_TRUE(WorkspaceAsyncSaver(&scene, QString::fromStdString(first), false, false).save(stream));
    WorkspaceAsyncLoader loader(QString::fromStdString(first), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    WorkspaceSerializer& root = *loader.serializer();
    ASSERT_EQ(root.stereoMeshes().size(), 2);
    const WorkspaceStereoMeshPtr back = root.stereoMeshes()[0];
    EXPECT_TRUE(back->isVolumeValid());
    EXPECT_EQ(back->getSecondaryMesh()->getNumVertices(), 4u);
    EXPECT_EQ(back->getVolumeVertexMap().size(), 4u);
    EXPECT_TRUE(back->getStereoMesh()->hasVisibility());
    // The mesh's camera, held by no camera element, travels as an orphan.
    EXPECT_EQ(root.orphanCameras().size(), 1);
    FakeDocument again{&settings.context};
    again.meshes = root.stereoMeshes();
    ASSERT_TRUE(WorkspaceAsyncSaver(&again, QString::fromStdString(second), false, false).save(stream));
    // Equal bytes show two things at once: the load dropped nothing that the save writes, and a
    // save of the same content gives the same file each time.
    EXPECT_TRUE(readFile(first) == readFile(second));
    delete stream;

    WorkspaceDocument document{settings.context};
    std::vector<std::string> order;
    // Qt ends the connections when the context object dies. It is declared after the list the
    // handlers write to, so it goes first and no handler can reach a dead list.
    QObject context;
    onElementsOfKind(
        document, WorkspaceObject::StereoMesh, &context,
        [&](const WorkspaceObject& m) { order.push_back("added " + m.toStereoMesh()->getName()); },
        [&](const WorkspaceObject& m) { order.push_back("removing " + m.toStereoMesh()->getName()); });
    QObject::connect(&document, &WorkspaceDocument::changed, &context, [&](bool) { order.push_back("changed"); });
    for (const auto& m : root.stereoMeshes())
        addStereoMesh(document, m);
    // A second mesh with a taken name gets the suffix " (2)" when it is added, so lookups by name
    // stay unambiguous.
    WorkspaceStereoMeshPtr twin(new WorkspaceStereoMesh(tetrahedron("Mesh", false)));
    addStereoMesh(document, twin);
    removeStereoMesh(document, twin);
    // An addition reports "changed" before the element's own signal, while a removal reports the
    // element first. A removal handler can therefore still ask the mesh for its name.
    EXPECT_EQ(order, (std::vector<std::string>{"changed", "added Mesh", "changed", "added Model", "changed",
                                               "added Mesh (2)", "removing Mesh (2)", "changed"}));
    // Of the two meshes left, one is counted with this flag off and the other is listed as
    // unstructured.
    EXPECT_EQ(getNumberOfStereoMeshes(document, false), 1);
    EXPECT_EQ(getUnstructuredWorkspaceObjects(document).size(), 1);
    EXPECT_TRUE(findObjectByName(document, "Model").isStereoMesh());
    EXPECT_EQ(WorkspaceObject(back).getPoints().cols(), 4);

    // These are copies, not references, so the transformations below cannot move them along with
    // the meshes.
    const Eigen::Matrix3Xd seen = back->getStereoMesh()->vertices();
    const Eigen::Matrix3Xd model = root.stereoMeshes()[1]->getStereoMesh()->vertices();
    document.transformWorld({1, 2, 3}, {0, 90, 0}, 2.0, true);
    EXPECT_TRUE(root.stereoMeshes()[1]->getStereoMesh()->vertices() == model);
    // The same values with the last flag set undo the call before. The mesh went there and back,
    // so it is compared within 1e-12, while the untouched model above must match exactly.
    document.transformWorld({1, 2, 3}, {0, 90, 0}, 2.0, true, true);
    EXPECT_LT((back->getStereoMesh()->vertices() - seen).cwiseAbs().maxCoeff(), 1e-12);
    document.cleanup();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 0);
}

} // namespace
