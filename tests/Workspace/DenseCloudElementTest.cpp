// The dense point-cloud element: its record, its dense-data block in the
// project file and its place in the document.
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceSerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// A record under tag 0408 ends after the cloud id, so its property list has to come out empty and
// the flag false. From the newer tag on, a count and key/value strings follow the id. The elements
// taken from the stream are raw pointers, and the test deletes each one itself.
TEST(DenseCloudRecord, PropertiesFromTag0410AndTheSilhouetteFlag)
{
    Bytes old;
    old.head(".WorkspaceStereoPointCloud", 1, "Dense").i32(0);
    auto stream = loadRecords("Pelvar_0408", old.data);
    ASSERT_NE(stream, nullptr);
    auto* element = dynamic_cast<WorkspaceStereoPointCloud*>(stream->getObjectAt(0));
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->getProperties().empty());
    EXPECT_FALSE(element->useShapeFromSilhouette());
    delete element;

    struct Case {
        const char* value;
        bool silhouette;
    };
    // Only the exact strings "true" and "1" switch the flag on. The match is case-sensitive, so
    // "True" stays off, as do "yes" and an empty value.
    for (const Case& c : {Case{"true", true}, Case{"1", true}, Case{"True", false}, Case{"yes", false},
                          Case{"0", false}, Case{"false", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        Bytes current;
        // The layout after the head is the cloud id, the number of pairs, then key and value in
        // turn. Id 0 means no cloud, so this record refers to nothing and loads without a second
        // object.
        current.head(".WorkspaceStereoPointCloud", 1, "Dense").i32(0).u32(2).text("UseShapeFromSilhouette")
            .text(c.value).text("Date").text("today");
        stream = loadRecords("Pelvar_0430", current.data);
        ASSERT_NE(stream, nullptr);
        element = dynamic_cast<WorkspaceStereoPointCloud*>(stream->getObjectAt(0));
        EXPECT_EQ(element->useShapeFromSilhouette(), c.silhouette);
        EXPECT_EQ(element->getProperty("Date"), "today");
        EXPECT_EQ(element->getProperty("Missing"), "");
        // The size is checked after the lookup of "Missing", so it also shows that reading an
        // unknown key returns an empty string without adding an entry: two pairs went in and two
        // remain.
        EXPECT_EQ(element->getProperties().size(), 2u);
        delete element;
    }

    // A cloud id that names no object fails the stream (an element that
    // loads anyway keeps a null cloud); a record whose count overruns its
    // bytes fails.
    {
        LogCapture log;
        Bytes dangling;
        // The stream holds one record, so id 7 cannot resolve. The property count of 0 is valid,
        // which leaves the id as the sole cause of the failure.
        dangling.head(".WorkspaceStereoPointCloud", 1, "Dense").i32(7).u32(0);
        stream = loadRecords("Pelvar_0430", dangling.data);
        // Both outcomes are accepted here, a null stream or an element with a null cloud, but the
        // logged message is required in either case.
        if (stream) {
            element = dynamic_cast<WorkspaceStereoPointCloud*>(stream->getObjectAt(0));
            ASSERT_NE(element, nullptr);
            EXPECT_FALSE(element->getStereoPointCloud());
            delete element;
        }
        EXPECT_TRUE(log.contains("a reference points to an object missing from the stream."));
    }
    Bytes lying;
    // The count declares 1,073,741,824 properties with no bytes behind them. The load has to end
    // in a null stream and not in an attempt to read or reserve that many.
    lying.head(".WorkspaceStereoPointCloud", 1, "Dense").i32(0).u32(0x40000000u);
    EXPECT_EQ(loadRecords("Pelvar_0430", lying.data), nullptr);
}

// Fixture that builds one project with both sorts of dense cloud and saves it to a temporary
// folder. The save and load calls of a test share the one stream pointer, and whatever it holds at
// the end is deleted by the fixture.
class DenseProject_ : public ::testing::Test {
protected:
    DenseProject_() : dir("denseproject"), settings(dir.dir().string()) { fs::create_directories(dir.path("work")); }
    // The destructor body runs before the members are destroyed, so the file is closed before the
    // temporary folder object goes away. Deleting a null pointer does nothing, which covers tests
    // that never save.
    ~DenseProject_() override { delete stream; }

    // Cameras and a sparse cloud, a dense cloud seen by the cameras and one
    // without visibility (a model).
    void build(FakeDocument& document)
    {
        buildProject(document, dir.path("work"), 4, 6);
        // The dense cloud and the mesh get the very camera objects held by the camera elements,
        // not copies. The pointer comparisons after loading check that this sharing is restored.
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
        for (const auto& c : document.cameras)
            cameras.push_back(c->getCamera());
        document.dense.append(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(
            makeDenseCloud("Dense Point Cloud", 20, 9, cameras), {{"UseShapeFromSilhouette", "1"}})));
        // No cameras are passed, so this cloud has no visibility. The tests rely on it being
        // second in the list and being named "Model".
        document.dense.append(
            WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(makeDenseCloud("Model", 5, 2))));
        // A mesh seen by the cameras completes the project.
        Eigen::MatrixXd v(3, 4);
        // The comma initializer fills row by row while each column is a vertex, so the four points
        // are (0,0,0), (1,0,0), (0,1,0) and (0,0,1).
        v << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
        VeskBramor::StereoMesh::IndexVector t(12);
        // A flat list with three indices per triangle: 0-2-1, 0-1-3, 0-3-2 and 1-2-3 are the four
        // faces of the tetrahedron.
        t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        mesh->setName("Mesh");
        mesh->cameraList() = cameras;
        mesh->visibilityGroups() = {{0, 1}};
        document.meshes.append(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
        textured->setName("Textured Mesh");
        textured->mVertices = v;
        document.textured.append(WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(textured)));
    }
    // Each call uses a fresh saver, and the checksum choice has to be made before save() runs.
    // Only the result's ok flag is returned, so tests that need the reason of a failure capture
    // the log.
    bool save(FakeDocument& document, const std::string& path, bool checksums = true)
    {
        WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), false, false);
        saver.setWritesChecksums(checksums);
        return saver.save(stream).ok;
    }

    // Members are built in declaration order and settings takes its path from dir, so dir has to
    // stay above it.
    TempFolder dir;
    ScopedSettings settings;
    std::ifstream* stream = nullptr;
};

TEST_F(DenseProject_, DenseBlocksRoundTripToTheSameBytes)
{
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    FakeDocument document{&settings.context};
    build(document);
    for (const auto& c : document.clouds)
        c->getPointCloud()->computeMeanPointRadius();
    const std::string first = dir.path("first.cvn"), second = dir.path("second.cvn");
    ASSERT_TRUE(save(document, first));
    const std::string bytes = readFile(first);
    std::uint64_t count = 0;
    std::memcpy(&count, bytes.data() + 12, 8);
    // This is an ASSERT because the loop below reads four block records; with fewer, it would
    // interpret other bytes as kinds.
    ASSERT_EQ(count, 4u); // descriptors, then one block per dense cloud, then the checksums
    // Block records start at byte 60 and take 18 bytes each, beginning with a 2-byte kind. The
    // fourth kind is therefore read at 60 + 3 * 18 = 114. memcpy is used since such offsets need
    // not be aligned.
    std::uint16_t kinds[4];
    for (int i = 0; i < 4; ++i)
        std::memcpy(&kinds[i], bytes.data() + 60 + 18 * i, 2);
    EXPECT_EQ(kinds[0], 1);
    EXPECT_EQ(kinds[1], 0);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(kinds[3], 2);

    WorkspaceAsyncLoader loader(QString::fromStdString(first), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    ASSERT_NE(loader.serializer(), nullptr);
    EXPECT_TRUE(loader.isLatestFormat());
    // root refers into the loader, so the loader has to stay alive until the last use of root in
    // the resave below.
    WorkspaceSerializer& root = *loader.serializer();
    ASSERT_EQ(root.stereoPointClouds().size(), 2);
    const auto cloud = root.stereoPointClouds()[0]->getStereoPointCloud();
    const auto original = document.dense[0]->getStereoPointCloud();
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->getNumPoints(), 20u);
    EXPECT_EQ(cloud->getNumDensificationPoints(), 9u);
    // The block keeps densification positions as floats about the centre.
    EXPECT_LT((cloud->densificationPositions().toMatrix() - original->densificationPositions().toMatrix()).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_EQ(cloud->densificationParents(), original->densificationParents());
    EXPECT_TRUE(cloud->hasVisibility());
    EXPECT_TRUE(root.stereoPointClouds()[0]->useShapeFromSilhouette());
    EXPECT_EQ(root.stereoPointClouds()[1]->getStereoPointCloud()->getNumDensificationPoints(), 2u);
    ASSERT_EQ(root.stereoMeshes().size(), 1);
    // The raw pointers are compared, so an equal copy of the camera would not pass: the loaded
    // mesh must point to the same engine camera as the camera element.
    EXPECT_EQ(root.stereoMeshes()[0]->getStereoMesh()->cameras()[1].get(), root.cameras()[1]->getCamera().get());
    ASSERT_EQ(root.stereoTexturedMeshes().size(), 1);
    EXPECT_EQ(root.stereoTexturedMeshes()[0]->getName(), "Textured Mesh");
    // The dense cloud's cameras are the camera elements' engine cameras.
    EXPECT_EQ(cloud->cameras()[1].get(), root.cameras()[1]->getCamera().get());

    // From the loaded project on, save, load and save give the same bytes.
    auto resave = [&](WorkspaceSerializer& from, const std::string& path) {
        // The loaded lists and view state are handed to a new document, which is then saved. A new
        // kind of element needs its own line here to take part in the byte comparison.
        FakeDocument back{&settings.context};
        back.cameras = from.cameras();
        back.clouds = from.pointClouds();
        back.dense = from.stereoPointClouds();
        back.meshes = from.stereoMeshes();
        back.textured = from.stereoTexturedMeshes();
        back.points = from.controlPoints();
        back.distanceList = from.distances();
        back.drawings = from.drawingElements();
        back.setWorkspaceBox(from.getBoundingBox());
        from.getRenderingReferenceSystem(back.translation, back.scale, back.rotation);
        back.keyPoints = from.cameraKeyPoints();
        return save(back, path);
    };
    ASSERT_TRUE(resave(root, second));
    WorkspaceAsyncLoader again(QString::fromStdString(second), false, settings.context);
    ASSERT_TRUE(again.load(stream));
    const std::string third = dir.path("third.cvn");
    ASSERT_TRUE(resave(*again.serializer(), third));
    // The second and third files are compared, not the first, because the first was written from
    // the built document and not from a loaded one. Comparing inside EXPECT_TRUE keeps a mismatch
    // from printing two binary files.
    EXPECT_TRUE(readFile(second) == readFile(third));
}

TEST_F(DenseProject_, DenseFailuresFailTheLoadOrTheSave)
{
    FakeDocument document{&settings.context};
    build(document);
    // A name of 127 characters fits a block record; 128 fail the save and
    // leave no file.
    document.dense[1]->setName(std::string(127, 'n'));
    EXPECT_TRUE(save(document, dir.path("long.cvn")));
    // One byte over the limit. The save has to return false, say why in the log and leave nothing
    // at the target path.
    document.dense[1]->setName(std::string(128, 'n'));
    {
        LogCapture log;
        EXPECT_FALSE(save(document, dir.path("longer.cvn")));
        EXPECT_TRUE(log.contains("could not save a dense cloud whose name is longer than 127 bytes"));
    }
    EXPECT_FALSE(fs::exists(dir.path("longer.cvn")));

    // Damaged dense data fails the load instead of dropping the points: by
    // the checksums, naming the cloud, and without them by the reader.
    document.dense[1]->setName("Model");
    // The same damage is loaded twice. Without checksums the reader itself has to refuse the block
    // and reports a general message; with them the damage is found by block, so the message can
    // name 'Model'.
    for (const bool checksums : {false, true}) {
        const std::string path = dir.path("p.cvn");
        ASSERT_TRUE(save(document, path, checksums));
        std::string bytes = readFile(path);
        std::uint64_t offset = 0;
        // Record 2 belongs to the second dense cloud, since record 0 holds the descriptors. Its
        // 8-byte offset follows the 2-byte kind, so it is read at 60 + 36 + 2 = 98.
        std::memcpy(&offset, bytes.data() + 60 + 18 * 2 + 2, 8);
        std::uint64_t layout = 77;
        std::memcpy(&bytes[offset + 128], &layout, 8);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(dir.path("bad.cvn"), std::ios::binary | std::ios::trunc) << bytes;
        LogCapture log;
        WorkspaceAsyncLoader loader(QString::fromStdString(dir.path("bad.cvn")), false, settings.context);
        EXPECT_FALSE(loader.load(stream));
        EXPECT_TRUE(log.contains(checksums ? "the dense point cloud 'Model' is damaged." : "File can be corrupted."))
            << log.text();
    }
}

TEST_F(DenseProject_, DocumentListsNamesAndTransformsDenseClouds)
{
    FakeDocument scene{&settings.context};
    build(scene);
    WorkspaceDocument document{settings.context};
    std::vector<std::string> order;
    // The receiver for the connections. It is declared after order and so destroyed before it,
    // which disconnects the lambdas before the vector they write to is gone.
    QObject context;
    onElementsOfKind(
        document, WorkspaceObject::StereoPointCloud, &context,
        [&](const WorkspaceObject& c) { order.push_back("added " + c.toStereoPointCloud()->getName()); },
        [&](const WorkspaceObject& c) { order.push_back("removing " + c.toStereoPointCloud()->getName()); });
    QObject::connect(&document, &WorkspaceDocument::elementRenamed, &context, [&](const WorkspaceObject& c, QString old) {
        if (c.isStereoPointCloud())
            order.push_back("renamed " + c.toStereoPointCloud()->getName() + " <- " + old.toStdString());
    });
    QObject::connect(&document, &WorkspaceDocument::changed, &context, [&](bool) { order.push_back("changed"); });
    for (const auto& c : scene.cameras)
        addCamera(document, c);
    // Adding the cameras has already logged entries, so the log is emptied to let the expected
    // list start with the first dense cloud.
    order.clear();
    addStereoPointCloud(document, scene.dense[0]);
    addStereoPointCloud(document, scene.dense[1]);
    // The name "Model" is already taken, so adding this cloud turns it into "Model (2)". It has no
    // cameras and counts as unstructured.
    WorkspaceStereoPointCloudPtr twin(new WorkspaceStereoPointCloud(makeDenseCloud("Model", 4, 0)));
    addStereoPointCloud(document, twin);
    renameStereoPointCloud(document, twin, "Dense Point Cloud");
    // "changed" comes before the matching "added" or "renamed" entry. The rename reports "Model
    // (2)" as the old name, the one in use and not the one requested, and the taken new name gets
    // its own "(2)".
    EXPECT_EQ(order, (std::vector<std::string>{"changed", "added Dense Point Cloud", "changed", "added Model",
                                               "changed", "added Model (2)", "changed",
                                               "renamed Dense Point Cloud (2) <- Model (2)"}));
    EXPECT_EQ(twin->getStereoPointCloud()->getName(), "Dense Point Cloud (2)");
    EXPECT_EQ(scene.dense[0]->getStereoPointCloud()->getSettings(), settings.context.settings());

    // With true all three clouds count; with false just the one with visibility does. The other
    // two, "Model" and its twin, are the unstructured objects.
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 3);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, false), 1);
    EXPECT_EQ(getUnstructuredWorkspaceObjects(document).size(), 2);
    EXPECT_TRUE(findObjectByName(document, "Model").isStereoPointCloud());
    EXPECT_FALSE(findObjectByName(document, "Model").isStructured());
    EXPECT_TRUE(WorkspaceObject(scene.dense[0]).isStructured());
    // One column per point: the 20 main points are returned, without the 9 densification points.
    EXPECT_EQ(WorkspaceObject(scene.dense[0]).getPoints().cols(), 20);

    // With visibility only, the model stays; forward then back restores.
    const Eigen::Matrix3Xd seen = scene.dense[0]->getStereoPointCloud()->positions();
    const Eigen::Matrix3Xd model = scene.dense[1]->getStereoPointCloud()->positions();
    const std::vector<double> t{1, -2, 0.5}, angles{10, 20, -30};
    // The fourth argument limits the transform to objects with visibility. The model is skipped
    // entirely, so it can be compared for exact equality.
    document.transformWorld(t, angles, 2.0, true);
    EXPECT_TRUE(scene.dense[1]->getStereoPointCloud()->positions() == model);
    EXPECT_GT((scene.dense[0]->getStereoPointCloud()->positions() - seen).norm(), 1.0);
    // The fifth argument applies the inverse of the same parameters. Rounding in the two passes is
    // why a tolerance is used here.
    document.transformWorld(t, angles, 2.0, true, true);
    EXPECT_LT((scene.dense[0]->getStereoPointCloud()->positions() - seen).cwiseAbs().maxCoeff(), 1e-12);

    order.clear();
    removeStereoPointCloud(document, twin);
    // On removal the notice comes before "changed", the reverse of adding, and the handler can
    // still read the element's name.
    EXPECT_EQ(order, (std::vector<std::string>{"removing Dense Point Cloud (2)", "changed"}));
    EXPECT_FALSE(document.isNameUsed("Dense Point Cloud (2)"));
    document.cleanup();
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 0);
}

} // namespace
