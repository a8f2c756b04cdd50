// The mesh measurements dialog without a screen: the list of elements, the
// boxes with the project's unit, what a volume adds to the project (an
// area adds nothing and leaves the project unmodified), the volume of an
// imported mesh, and a failure that adds nothing and keeps the dialog open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "Interface/Tools/MeshMeasurementsDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/ClosedSurfaceCheck.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "support/ConditionWait.h"
#include "support/LogCapture.h"
#include "support/MeshShapes.h"

using VeskBramor::StereoMesh;

class MeshMeasurementsDialog_ : public ::testing::Test {
protected:
    MeshMeasurementsDialog_() { InterfaceTest::ensureApplication(); }
    ~MeshMeasurementsDialog_() override { document.undoStack()->clear(); }

    // Presses Compute and waits for the box that ends the computation.
    std::vector<std::string> compute(MeshMeasurementsDialog& dialog, int index)
    {
        dialog.findChild<QComboBox*>("elements")->setCurrentIndex(index);
        dialog.findChild<QPushButton*>("compute")->click();
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !prompts.lines.empty(); })) << "no box";
        return prompts.take();
    }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

TEST_F(MeshMeasurementsDialog_, VolumeOfACloudAddsItsMeshAndAreaNeedsNoUnit)
{
    addStereoMesh(document, MeasurementFixtures::measuredBox());
    addStereoPointCloud(document, MeasurementFixtures::measuredCloud(true));
    document.setUnitOfMeasurement("m");

    MeshMeasurementsDialog volume(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    volume.show();
    QComboBox* list = volume.findChild<QComboBox*>("elements");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), "Cloud 1");
    ASSERT_FALSE(volume.findChild<QCheckBox*>("saveVolumeMesh")->isChecked());
    const std::vector<std::string> lines = compute(volume, 1);
    ASSERT_EQ(lines.size(), 1u);
    // The cloud's reconstructed surface is one solid: the volume comes
    // without a warning.
    EXPECT_EQ(lines[0].rfind("info Volume is: 2", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), " m\u00b3");
    EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 2);
    EXPECT_EQ(getStereoMeshes(document, true).back()->getName(), "Cloud 1 volume");
    EXPECT_EQ(volume.result(), QDialog::Accepted);

    document.setUnitOfMeasurement("");
    MeshMeasurementsDialog area(MeshMeasurementsDialog::AreaMode, InterfaceServices(document));
    area.show();
    ASSERT_EQ(area.findChild<QComboBox*>("elements")->count(), 2); // both meshes, no cloud
    EXPECT_EQ(area.findChild<QCheckBox*>("saveVolumeMesh"), nullptr);
    // Measuring an area changes nothing: the project stays unmodified.
    document.setChanged(false);
    EXPECT_EQ(compute(area, 0), (std::vector<std::string>{"info Area is: 52.0000 "}));
    EXPECT_FALSE(document.isChanged());
}

// Two closed boxes apart: one volume of both, and a warning that names the
// parts.
TEST_F(MeshMeasurementsDialog_, AVolumeOfSeparatePartsSaysSo)
{
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape box = VeskTest::box(size.cast<float>(), 24);
    const VeskTest::Shape both = VeskTest::withShiftedCopy(box, Eigen::Vector3f(5, 0, 0));
    addStereoMesh(document, MeasurementFixtures::measuredMesh(both, size, false, size));
    MeshMeasurementsDialog volume(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    volume.show();
    EXPECT_EQ(compute(volume, 0),
              (std::vector<std::string>{"warning Volume is: 48.000000 \nThe surface has 2 separate parts: it does not enclose "
                                        "one solid. The volume is measured on it as it is."}));
}

// Two boxes apart as an import leaves them: the Log gives the volume in
// full with nothing in parentheses, and measuring it again, with its record
// current, changes nothing.
TEST_F(MeshMeasurementsDialog_, TheLogGivesAVolumeInFullAndARepeatIsNoEdit)
{
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(2, 3, 4), 4);
    const VeskTest::Shape both = VeskTest::withShiftedCopy(box, Eigen::Vector3f(5, 0, 0));
    const StereoMesh::IndexVector triangles = both.triangles.cast<std::uint32_t>().reshaped();
    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(VeskCore::Pointer0<StereoMesh>(
                                new StereoMesh(Eigen::MatrixXd(both.vertices.cast<double>()), triangles,
                                               Eigen::MatrixXf(), StereoMesh::ByteMatrix())))));
    std::vector<std::string> logged;
    {
        VeskTest::LogCapture log;
        MeshMeasurementsDialog volume(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
        volume.show();
        compute(volume, 0);
        for (const std::string& line : log.lines())
            if (line.find("Mesh volume is") != std::string::npos)
                logged.push_back(line);
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Mesh volume is 48.000000"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find("("), std::string::npos) << logged[0];
    EXPECT_EQ(document.undoStack()->count(), 1);

    document.setChanged(false);
    MeshMeasurementsDialog again(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    again.show();
    compute(again, 0);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(document.undoStack()->count(), 1);
}

// Meshes as an import leaves them, without cameras or visibility: the
// closed box gives its volume alone, the box with a triangle missing the
// same volume with the warning that says what was closed; with "save"
// the closed surface measured joins the project.
TEST_F(MeshMeasurementsDialog_, AnImportedMeshGivesItsVolume)
{
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(2, 3, 4), 4);
    VeskTest::Shape holed = box;
    holed.triangles.conservativeResize(3, holed.triangles.cols() - 1);
    const VeskTest::Shape* shapes[] = {&box, &holed};
    for (const VeskTest::Shape* shape : shapes) {
        StereoMesh::IndexVector triangles(shape->triangles.size());
        for (Eigen::Index i = 0; i < shape->triangles.size(); ++i)
            triangles(i) = shape->triangles.data()[i];
        VeskCore::Pointer0<StereoMesh> mesh(new StereoMesh(Eigen::MatrixXd(shape->vertices.cast<double>()), triangles,
                                                           Eigen::MatrixXf(), StereoMesh::ByteMatrix()));
        ASSERT_FALSE(mesh->hasVisibility());
        addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    }
    MeshMeasurementsDialog closed(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    closed.show();
    EXPECT_EQ(compute(closed, 0), (std::vector<std::string>{"info Volume is: 24.000000 "}));

    MeshMeasurementsDialog open(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    open.show();
    open.findChild<QCheckBox*>("saveVolumeMesh")->setChecked(true);
    EXPECT_EQ(compute(open, 1),
              (std::vector<std::string>{"warning Volume is: 24.000000 \nThe surface has 3 open edges: it does not enclose "
                                        "one solid. For the volume, 1 hole is closed by a fan from its centre."}));
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 3);
    const VeskCore::Pointer0<StereoMesh> measured = getStereoMeshes(document, true).back()->getStereoMesh();
    EXPECT_TRUE(VeskBramor::ClosedSurfaceCheck::of(measured->vertices(), measured->triangles()).isSolid());
}

// A textured box of 200 x 300 x 400 m, as a loaded model is: both lists
// hold it, the figures come in full in fixed notation, and as a textured
// mesh keeps no volume record the project stays unmodified.
TEST_F(MeshMeasurementsDialog_, ATexturedMeshIsMeasuredInFull)
{
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(200, 300, 400), 4);
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
    textured->mVertices = box.vertices.cast<double>();
    textured->mTriangles = box.triangles.cast<std::uint32_t>().reshaped();
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(textured));
    element->setName("Model");
    addStereoTexturedMesh(document, element);
    document.setUnitOfMeasurement("m");
    document.setChanged(false);

    MeshMeasurementsDialog area(MeshMeasurementsDialog::AreaMode, InterfaceServices(document));
    area.show();
    QComboBox* list = area.findChild<QComboBox*>("elements");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), "Model");
    EXPECT_EQ(compute(area, 0), (std::vector<std::string>{"info Area is: 520000.0000 m\u00b2"}));

    MeshMeasurementsDialog volume(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    volume.show();
    EXPECT_EQ(compute(volume, 0), (std::vector<std::string>{"info Volume is: 24000000.000000 m\u00b3"}));
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(document.undoStack()->count(), 0);
}

TEST_F(MeshMeasurementsDialog_, AVolumeWithoutVisibilityFailsAndAddsNothing)
{
    addStereoPointCloud(document, MeasurementFixtures::measuredCloud(false));
    MeshMeasurementsDialog dialog(MeshMeasurementsDialog::VolumeMode, InterfaceServices(document));
    dialog.show();
    dialog.findChild<QCheckBox*>("saveVolumeMesh")->setChecked(true);
    const std::vector<std::string> lines = compute(dialog, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error Computation failed: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("error Computation failed: ").size()) << "the reason";
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 0);
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_TRUE(dialog.isVisible());
}
