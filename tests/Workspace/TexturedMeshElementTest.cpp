// The textured-mesh element: its record, and its place in the project file
// and the document's world transformation.
#include "WorkspaceTestSupport.h"

#include "support/TempFolder.h"

#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceSerializer.h"

#include <gtest/gtest.h>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// Feeds hand-built records to the loader under two format tags. Under the older tag the record
// ends before any property list, so the loader must not look for one; under the newer tag a count
// and that many key and value pairs follow.
TEST(TexturedMeshRecord, PropertiesFromTag0410)
{
    Bytes old;
    old.head(".WorkspaceStereoTexturedMesh", 1, "Textured").i32(0);
    auto stream = loadRecords("Pelvar_0408", old.data);
    ASSERT_NE(stream, nullptr);
    auto* element = dynamic_cast<WorkspaceStereoTexturedMesh*>(stream->getObjectAt(0));
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->getProperties().empty());
    // The test deletes the element it took from the stream, here and again after the second load.
    delete element;
    Bytes current;
    // The count of 3 covers the pairs A with an empty value, B with x and A with y; a repeated key
    // is kept, and so is the order.
    current.head(".WorkspaceStereoTexturedMesh", 1, "Textured").i32(0).u32(3).text("A").text("").text("B")
        .text("x").text("A").text("y");
    stream = loadRecords("Pelvar_0430", current.data);
    ASSERT_NE(stream, nullptr);
    element = dynamic_cast<WorkspaceStereoTexturedMesh*>(stream->getObjectAt(0));
    // Only the first A changes; the second keeps its y.
    element->setProperty("A", "first");
    EXPECT_EQ(element->getProperties(),
              (ElementProperties{{"A", "first"}, {"B", "x"}, {"A", "y"}}));
    delete element;
}

TEST(TexturedMeshProject, RoundTripsAndMovesWithTheWorld)
{
    TempFolder dir("texturedproject");
    ScopedSettings settings(dir.dir().string());
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
    mesh->setName("Textured");
    mesh->mVertices = Eigen::MatrixXd::Random(3, 5);
    mesh->mNormals = Eigen::MatrixXf::Zero(3, 5);
    // All normals become (0, 0, 1), the axis of the later turn, so that turn must leave them as
    // they are.
    mesh->mNormals.row(2).setOnes();
    FakeDocument scene{&settings.context};
    scene.textured.append(WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(mesh, {{"Date", "today"}})));
    std::ifstream* stream = nullptr;
    const std::string first = dir.path("first.cvn"), second = dir.path("second.cvn");
    ASSERT_TRUE(WorkspaceAsyncSaver(&scene, QString::fromStdString(first), false, false).save(stream));
    WorkspaceAsyncLoader loader(QString::fromStdString(first), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    ASSERT_EQ(loader.serializer()->stereoTexturedMeshes().size(), 1);
    const WorkspaceStereoTexturedMeshPtr back = loader.serializer()->stereoTexturedMeshes()[0];
    EXPECT_EQ(back->getProperty("Date"), "today");
    ASSERT_TRUE(back->getStereoTexturedMesh());
    EXPECT_TRUE(back->getStereoTexturedMesh()->mVertices.isApprox(mesh->mVertices));
    // Saving what was just loaded must give the same bytes, which also catches saved fields that
    // the checks above do not look at.
    FakeDocument again{&settings.context};
    again.textured = loader.serializer()->stereoTexturedMeshes();
    ASSERT_TRUE(WorkspaceAsyncSaver(&again, QString::fromStdString(second), false, false).save(stream));
    EXPECT_TRUE(readFile(first) == readFile(second));
    delete stream;

    WorkspaceDocument document{settings.context};
    addStereoTexturedMesh(document, scene.textured[0]);
    EXPECT_FALSE(isEmpty(document));
    EXPECT_TRUE(findObjectByName(document, "Textured").isStereoTexturedMesh());
    // A copy, since the document's element shares this mesh and the transformation changes it in
    // place.
    const Eigen::MatrixXd before = mesh->mVertices;
    // Always moved, with visibility only too.
    document.transformWorld({1, 0, 0}, {0, 0, 90}, 1.0, true);
    EXPECT_NEAR(mesh->mNormals(2, 0), 1.0f, 1e-6f);
    EXPECT_GT((mesh->mVertices - before).norm(), 0.5);
    // The last argument asks for the inverse, so the same values bring the vertices back, up to
    // rounding.
    document.transformWorld({1, 0, 0}, {0, 0, 90}, 1.0, true, true);
    EXPECT_LT((mesh->mVertices - before).cwiseAbs().maxCoeff(), 1e-12);
    document.cleanup();
    EXPECT_EQ(getNumberOfStereoTexturedMeshes(document), 0);
}

} // namespace
