// Visibility for imported dense clouds and meshes: from chosen cameras or a
// cloud's own bubble-view cameras, as undoable commands.
#include "InterfaceCore/Measurements/MakeStructured.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "InterfaceCore/Measurements/MeshMeasurement.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/TempFolder.h"

using namespace MeasurementFixtures;

namespace {

// Half of the 2 x 3 x 4 box that starts at the origin. The cameras are placed around this point
// and look at it, so it has to match the size used in the fixtures.
const Eigen::Vector3d kBoxCentre(1, 1.5, 2);

// The outcome pushed as its one step.
void pushAll(WorkspaceDocument& document, MakeStructured::Outcome& outcome)
{
    // All commands of the outcome become one command here, which is why a single undo in the tests
    // takes everything back. A failed assertion leaves only this helper and not the calling test.
    std::unique_ptr<UndoCommand> step = MakeStructured::step(document, outcome);
    ASSERT_TRUE(step);
    document.pushCommand(step.release());
}

} // namespace

// Passes one mesh without visibility and one with it, and follows the first through push, undo and
// redo.
TEST(MakeStructuredTest, MeshesGetVisibilityOnceAndUndoTakesItBack)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoMeshPtr loose = measuredBox();
    // The fixture fills in visibility for every vertex, so it has to be removed to get an
    // unstructured mesh.
    loose->getStereoMesh()->clearVisibility();
    const WorkspaceStereoMeshPtr seen = measuredBox();
    addStereoMesh(document, loose);
    addStereoMesh(document, seen);
    // Kept to compare identity and not content: the push puts another mesh into the element, and
    // undo must bring back this very object.
    const auto before = loose->getStereoMesh();
    // Unstructured, the volume is measured on the mesh's own triangles.
    const MeshMeasurement::Outcome own = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(loose));
    ASSERT_TRUE(own.succeeded()) << own.message;
    EXPECT_NEAR(own.value, 24.0, 1e-9);

    MakeStructured::Options options;
    options.cameras = measurementCameras(kBoxCentre);
    options.seedPoints = 10000;
    MakeStructured::Outcome outcome = MakeStructured::structureMeshes({loose, seen}, options);
    EXPECT_TRUE(outcome.allSucceeded) << outcome.summary.line();
    EXPECT_EQ(outcome.skipped, 1) << "the structured mesh is left alone";
    ASSERT_EQ(outcome.commands.size(), 1u);
    EXPECT_EQ(outcome.commands[0]->text().toStdString(), "Structure Mesh");
    EXPECT_EQ(loose->getStereoMesh(), before) << "nothing changes before the push";
    pushAll(document, outcome);
    ASSERT_TRUE(loose->getStereoMesh()->hasVisibility());
    const MeshMeasurement::Outcome volume = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(loose));
    ASSERT_TRUE(volume.succeeded()) << volume.message;
    // The expected volume is still 2 * 3 * 4 = 24, but the bound is wider than the 1e-9 that holds
    // when the mesh's own triangles are measured.
    EXPECT_NEAR(volume.value, 24.0, 0.05);

    document.undoStack()->undo();
    EXPECT_EQ(loose->getStereoMesh(), before);
    EXPECT_FALSE(loose->getStereoMesh()->hasVisibility());
    document.undoStack()->redo();
    EXPECT_TRUE(loose->getStereoMesh()->hasVisibility());
}

TEST(MakeStructuredTest, WithoutCamerasMeshesFailAndCloudsAreSkipped)
{
    // The recorder must exist before the calls, since it keeps only the lines written during its
    // lifetime.
    InterfaceTest::LogRecorder log;
    const WorkspaceStereoMeshPtr mesh = measuredBox();
    mesh->getStereoMesh()->clearVisibility();
    MakeStructured::Options none;
    // A mesh without cameras counts as a failure, unlike the cloud below, and yields no command,
    // so the element stays as it was.
    MakeStructured::Outcome meshes = MakeStructured::structureMeshes({mesh}, none);
    EXPECT_FALSE(meshes.allSucceeded);
    EXPECT_TRUE(meshes.commands.empty());
    EXPECT_FALSE(mesh->getStereoMesh()->hasVisibility());
    EXPECT_FALSE(meshes.summary.succeeded());

    // A cloud without a camera to use is skipped, which is no failure.
    const WorkspaceStereoPointCloudPtr cloud = measuredCloud(false);
    // The cloud carries 26 cameras of its own, but the options neither supply cameras nor ask for
    // bubble views, so those are not used.
    MakeStructured::Outcome clouds = MakeStructured::structureClouds({cloud}, none);
    EXPECT_TRUE(clouds.allSucceeded);
    EXPECT_TRUE(clouds.commands.empty());
    EXPECT_EQ(clouds.skipped, 1);
    EXPECT_TRUE(log.contains("Make structure failed. "));
}

TEST(MakeStructuredTest, CloudFromWorkspaceCamerasIsOneUndoStep)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoPointCloudPtr cloud = measuredCloud(false);
    addStereoPointCloud(document, cloud);
    auto point = WorkspaceControlPointPtr(new WorkspaceControlPoint);
    // Ties the point to the cloud before structuring, so that the test can see what happens to
    // references when the cloud is replaced.
    point->setWorkspaceObject(WorkspaceObject(cloud));
    addControlPoint(document, point);
    const auto before = cloud->getStereoPointCloud();
    const Eigen::Index total = before->positions().cols();

    MakeStructured::Options options;
    options.cameras = measurementCameras(kBoxCentre);
    options.seedPoints = 10000;
    options.computeNormals = false;
    MakeStructured::Outcome outcome = MakeStructured::structureClouds({cloud}, options);
    ASSERT_TRUE(outcome.allSucceeded) << outcome.summary.line();
    ASSERT_EQ(outcome.commands.size(), 1u);
    EXPECT_EQ(outcome.commands[0]->text().toStdString(), "Structure Point Cloud");
    pushAll(document, outcome);
    const auto after = cloud->getStereoPointCloud();
    ASSERT_TRUE(after->hasVisibility());
    // Structuring divides the points between positions and densification positions. Only their sum
    // can be compared with the old count, and it shows that the number of points has not changed.
    EXPECT_EQ(after->positions().cols() + after->densificationPositions().cols(), total);
    // The push also moves the control point's reference away from the plain cloud. That change
    // belongs to the same step, so the undo below has to restore it together with the cloud.
    EXPECT_TRUE(point->toWorkspaceObject().isMeta());
    document.undoStack()->undo();
    EXPECT_EQ(cloud->getStereoPointCloud(), before);
    EXPECT_EQ(point->toWorkspaceObject(), WorkspaceObject(cloud)) << "undo leaves the control point re-pointed";
}

TEST(MakeStructuredTest, BubbleViewsBringTheirCamerasAndTiePoints)
{
    InterfaceTest::ensureApplication();
    VeskTest::TempFolder folder("bubble");
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoPointCloudPtr cloud = measuredCloud(false);
    auto& cameras = cloud->getStereoPointCloud()->cameras();
    // This is a reference to the cloud's own list, so the assignment and the cut to four cameras
    // change the cloud itself.
    cameras = measurementCameras(kBoxCentre);
    cameras.resize(4);
    const std::string photo = folder.path("pano.png");
    QImage image(640, 480, QImage::Format_RGB888);
    // The picture is one flat colour, so the tie points counted at the end cannot come from
    // matching image detail.
    image.fill(QColor(90, 120, 150));
    ASSERT_TRUE(image.save(QString::fromStdString(photo)));
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        cameras[c]->setName("pano " + std::to_string(c));
        // The last photograph is missing: that camera is left out.
        cameras[c]->setImagePath(c < 3 ? photo : folder.path("missing.jpg"), 640, 480);
        // The neighbours form a ring, 0 to 1, 1 to 2, 2 to 3 and 3 back to 0. Camera 2 therefore
        // points at the one whose photograph is missing, and dropping that camera must not upset
        // the rest.
        cameras[c]->addNeighbor(cameras[(c + 1) % cameras.size()].get());
    }
    addStereoPointCloud(document, cloud);
    // Taken after the cloud is added, so that the later differences show only what the push and
    // the undo do.
    const int camerasBefore = getNumberOfCameras(document, true);

    InterfaceTest::LogRecorder log;
    MakeStructured::Options options;
    options.bubbleViews = true;
    options.seedPoints = 10000;
    options.computeNormals = false;
    MakeStructured::Outcome outcome = MakeStructured::structureClouds({cloud}, options);
    ASSERT_TRUE(outcome.allSucceeded) << outcome.summary.line();
    // The missing photograph leaves a log line but does not make the outcome a failure, because
    // three cameras remain.
    EXPECT_TRUE(log.contains("Could not load bubble view image pano 3")) << ::testing::PrintToString(log.lines());
    ASSERT_EQ(outcome.commands.size(), 1u);
    EXPECT_EQ(outcome.commands[0]->text().toStdString(), "Structure stereo point cloud");
    pushAll(document, outcome);
    ASSERT_TRUE(cloud->getStereoPointCloud()->hasVisibility());
    const auto structuredCameras = cloud->getStereoPointCloud()->getCameras();
    ASSERT_EQ(structuredCameras.size(), 3u);
    // The three usable cameras become cameras of the document as well, and a point cloud with
    // their tie points comes along in the same step.
    EXPECT_EQ(getNumberOfCameras(document, true), camerasBefore + 3);
    ASSERT_EQ(document.getNumberOfPointClouds(), 1);
    // Each camera must have at least 10 tie points of its own; a good total could hide a camera
    // that has none.
    for (const auto& camera : structuredCameras)
        EXPECT_GE(camera->getPoints().size(), 10u) << camera->getName();
    document.undoStack()->undo();
    // One undo has to remove the cameras, the point cloud and the visibility together.
    EXPECT_EQ(getNumberOfCameras(document, true), camerasBefore);
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);
    EXPECT_FALSE(cloud->getStereoPointCloud()->hasVisibility());
}
