#include "InterfaceCore/Measurements/MeshMeasurement.h"

#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/MeshShapes.h"

using namespace MeasurementFixtures;

TEST(MeshMeasurementTest, VolumesAndAreaOfKnownShapes)
{
    struct Case {
        const char* name;
        MeshMeasurement::Mode mode;
        WorkspaceObject element;
        double expected, tolerance;
    };
    // Closed meshes are measured exactly.
    const Case cases[] = {
        {"box volume", MeshMeasurement::Volume, WorkspaceObject(measuredBox()), 24.0, 1e-12},
        {"box area", MeshMeasurement::Area, WorkspaceObject(measuredBox()), 52.0, 1e-9},
        {"icosphere volume", MeshMeasurement::Volume,
         WorkspaceObject(measuredMesh(VeskTest::icosphere(4), Eigen::Vector3d::Zero(), false, Eigen::Vector3d::Zero())), 4.18879, 0.01},
        {"cloud volume", MeshMeasurement::Volume, WorkspaceObject(measuredCloud(true)), 24.0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(c.mode, c.element);
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        EXPECT_NEAR(outcome.value, c.expected, c.tolerance * c.expected);
        if (c.mode == MeshMeasurement::Volume) {
            ASSERT_TRUE(outcome.volumeMesh);
            EXPECT_GT(outcome.volumeMesh->getNumTriangles(), 0u);
        }
    }
}

// A closed, consistently oriented mesh is its own closed surface; a mesh
// with a hole, a triangle turned over or an edge shared by more than two
// triangles goes through the reconstruction, which rounds the box's sharp
// edges off by about 0.13 %.
TEST(MeshMeasurementTest, ClosedMeshesAreExactOthersAreReconstructed)
{
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape box = VeskTest::box(size.cast<float>(), 24);
    const auto edited = [&](const std::function<void(VeskTest::Shape&)>& edit) {
        VeskTest::Shape s = box;
        edit(s);
        return s;
    };
    const auto dropLast = [](VeskTest::Shape& s) { s.triangles.conservativeResize(3, s.triangles.cols() - 1); };
    const auto flip = [](VeskTest::Shape& s, Eigen::Index t) { std::swap(s.triangles(1, t), s.triangles(2, t)); };
    const struct {
        const char* name;
        VeskTest::Shape shape;
        bool exact;
    } cases[] = {
        {"closed", box, true},
        {"every triangle facing inwards", edited([&](VeskTest::Shape& s) {
             for (Eigen::Index t = 0; t < s.triangles.cols(); ++t)
                 flip(s, t);
         }), true},
        {"a hole", edited(dropLast), false},
        {"one triangle turned over", edited([&](VeskTest::Shape& s) { flip(s, 7); }), false},
        {"a triangle twice", edited([](VeskTest::Shape& s) {
             s.triangles.conservativeResize(3, s.triangles.cols() + 1);
             s.triangles.col(s.triangles.cols() - 1) = s.triangles.col(0);
         }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceStereoMeshPtr element = measuredMesh(c.shape, size / 2, true, size);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        ASSERT_TRUE(outcome.volumeMesh);
        const bool ownSurface = outcome.volumeMesh->triangles() == element->getStereoMesh()->triangles();
        EXPECT_EQ(ownSurface, c.exact);
        EXPECT_NEAR(outcome.value, 24.0, c.exact ? 1e-12 : 0.002 * 24.0);
        // The surface rebuilt around the box's coplanar points is one solid
        // as well: no warning either way.
        EXPECT_EQ(outcome.warning, "");
    }
}

// Closed surfaces that are not one solid are measured as they are, and the
// volume says what they are.
TEST(MeshMeasurementTest, AVolumeOnASurfaceThatIsNotOneSolidSaysSo)
{
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape box = VeskTest::box(size.cast<float>(), 24);
    const struct {
        const char* name;
        VeskTest::Shape shape;
        const char* says;
    } cases[] = {
        {"two boxes apart", VeskTest::withShiftedCopy(box, Eigen::Vector3f(5, 0, 0)), "The surface has 2 separate parts: "},
        {"two boxes through each other", VeskTest::withShiftedCopy(box, Eigen::Vector3f(1, 1, 1)),
         "The surface has 2 separate parts and meets itself in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceStereoMeshPtr element = measuredMesh(c.shape, size, false, size);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        EXPECT_NEAR(outcome.value, 48.0, 1e-9) << "both boxes, as they are";
        EXPECT_EQ(outcome.warning.rfind(c.says, 0), 0u) << outcome.warning;
        EXPECT_NE(outcome.warning.find("The volume is measured on it as it is."), std::string::npos)
            << outcome.warning;
    }
}

TEST(MeshMeasurementTest, ElementsWithoutVisibilityOrGeometryFail)
{
    WorkspaceStereoMeshPtr unseen = measuredBox();
    unseen->getStereoMesh()->clearVisibility();
    const struct {
        const char* name;
        MeshMeasurement::Mode mode;
        WorkspaceObject element;
    } cases[] = {
        {"mesh without visibility", MeshMeasurement::Volume, WorkspaceObject(unseen)},
        {"cloud without visibility", MeshMeasurement::Volume, WorkspaceObject(measuredCloud(false))},
        {"mesh without engine mesh", MeshMeasurement::Volume, WorkspaceObject(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh))},
        {"area of a cloud", MeshMeasurement::Area, WorkspaceObject(measuredCloud(true))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(c.mode, c.element);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.value, -1);
        EXPECT_FALSE(outcome.message.empty());
    }
}

TEST(MeshMeasurementTest, VolumeCommandRecordsTheVolumeAndAddsTheMeshAsAsked)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoMeshPtr mesh = measuredBox();
    const WorkspaceStereoPointCloudPtr cloud = measuredCloud(true);
    const int before = getNumberOfStereoMeshes(document, true);

    // A mesh without "save": only its record, and undo takes it back.
    const MeshMeasurement::Outcome meshOutcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(mesh));
    ASSERT_TRUE(meshOutcome.succeeded());
    document.pushCommand(MeshMeasurement::command(document, WorkspaceObject(mesh), meshOutcome, false, "Mesh 1 volume"));
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), before);
    EXPECT_EQ(mesh->getProperty("VolumeSha"), mesh->computeMeshSha());
    EXPECT_NEAR(std::stod(mesh->getProperty("Volume")), meshOutcome.value, 1e-6);
    document.undoStack()->undo();
    EXPECT_TRUE(mesh->getProperty("Volume").empty());

    // A cloud: its record and always the new mesh, named as given.
    const MeshMeasurement::Outcome cloudOutcome =
        MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(cloud));
    ASSERT_TRUE(cloudOutcome.succeeded());
    document.pushCommand(
        MeshMeasurement::command(document, WorkspaceObject(cloud), cloudOutcome, false, "Cloud 1 volume"));
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), before + 1);
    EXPECT_EQ(getStereoMeshes(document, true).back()->getName(), "Cloud 1 volume");
    EXPECT_EQ(cloud->getProperty("VolumeSha"), MeshMeasurement::positionsSha(cloud->getStereoPointCloud()->positions()));
    EXPECT_EQ(cloud->getProperty("VolumeSha").size(), 64u);
    EXPECT_NEAR(std::stod(cloud->getProperty("Volume")), cloudOutcome.value, 1e-4 * cloudOutcome.value);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), before);
    EXPECT_TRUE(cloud->getProperty("Volume").empty());

    // A failure gives no command.
    EXPECT_EQ(MeshMeasurement::command(document, WorkspaceObject(mesh), MeshMeasurement::Outcome(), true, "x"), nullptr);
}
