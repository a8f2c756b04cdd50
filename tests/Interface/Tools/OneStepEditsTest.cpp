// Every edit is one command that only applies: each case below is one undo
// step, and undo and redo give back the project's file bytes as they were
// before and after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>

#include "Commands/StereoMeshNewObjCommand.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudNewObjCommand.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

std::vector<std::uint8_t> firstOf(std::size_t size, std::size_t count)
{
    std::vector<std::uint8_t> mask(size, 0);
    for (std::size_t i = 0; i < count && i < size; ++i)
        mask[i] = 1;
    return mask;
}

} // namespace

TEST(OneStepEdits, EachEditIsOneStepAndUndoRedoGiveBackTheBytes)
{
    InterfaceTest::ensureApplication();
    struct Case {
        const char* name;
        // Adds what the edit works on and gives the edit.
        std::function<std::function<void()>(PanelTest::Project&)> prepare;
    };
    const std::vector<Case> cases = {
        {"volume after projection of a mesh, its mesh saved",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoMeshPtr box = MeasurementFixtures::measuredBox();
             addStereoMesh(p.document, box);
             return [&p, box] {
                 VolumePlaneProjectionDialog dialog{InterfaceServices(p.document)};
                 dialog.show();
                 dialog.objectBox()->setCurrentIndex(dialog.objectBox()->findText(QString::fromStdString(box->getName())));
                 dialog.saveVolumeMeshBox()->setChecked(true);
                 const Eigen::Vector3d at = dialog.positionWidget()->value();
                 dialog.positionWidget()->setValue(at.x(), at.y(), 1);
                 dialog.accept();
             };
         }},
        {"new dense cloud via cut",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoPointCloudPtr cloud = p.addDenseCloud("Dense", false);
             return [&p, cloud] {
                 const auto engine = cloud->getStereoPointCloud();
                 VeskCore::Pointer0<Selection> selection(new StereoPointCloudSelection(
                     cloud, firstOf(engine->getNumPoints() + engine->getNumDensificationPoints(), 3)));
                 p.document.pushCommand(new StereoPointCloudNewObjCommand(cloud, selection, SelectionNewObjMode::Cut));
             };
         }},
        {"new mesh via copy",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoMeshPtr mesh = p.addMesh("Mesh", false);
             return [&p, mesh] {
                 VeskCore::Pointer0<Selection> selection(
                     new StereoMeshSelection(mesh, firstOf(mesh->getStereoMesh()->getNumVertices(), 3)));
                 p.document.pushCommand(new StereoMeshNewObjCommand(mesh, selection, SelectionNewObjMode::Copy));
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelTest::Project project;
        const std::function<void()> edit = c.prepare(project);
        project.document.undoStack()->clear();
        const std::string before = project.bytes();
        edit();
        ASSERT_EQ(project.document.undoStack()->count(), 1);
        const std::string after = project.bytes();
        EXPECT_NE(before, after) << "the edit changed nothing";
        project.document.undoStack()->undo();
        EXPECT_EQ(project.bytes(), before);
        project.document.undoStack()->redo();
        EXPECT_EQ(project.bytes(), after);
        project.document.undoStack()->undo();
        EXPECT_EQ(project.bytes(), before);
    }
}
